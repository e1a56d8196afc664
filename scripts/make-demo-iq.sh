#!/usr/bin/env bash
# Writes a synthetic I/Q recording to try listening without a receiver:
#
#   scripts/make-demo-iq.sh [FILE.wav] [RATE] [SECONDS] [float]
#   VarnoxSDR --iq-file demo-iq.wav
#
# Defaults: demo-iq.wav, 96000 samples a second, 20 seconds, 16-bit (7.7 MB). Stereo, left
# = I, right = Q; the program plays it in real time and loops it. The signals, in Hz from
# the centre of the band (the local oscillator; the program starts with the display
# offset at +15 kHz, right on the first one):
#
#   +15000 Hz  AM   -20 dBFS  a 1 kHz tone, 60 % deep
#   -25000 Hz  AM   -26 dBFS  a two-tone chime, 400 and 800 Hz, a second each
#    +5000 Hz  USB  -30 dBFS  a voice-like signal (suppressed carrier at +5000 Hz)
#    -7000 Hz  LSB  -36 dBFS  the same kind of voice on the lower side band
#   +35000 Hz  AM   -40 dBFS  the voice-like signal as a weak AM station
#   -12000 Hz  CW   -44 dBFS  "CQ DE VARNOX" in Morse at 18 words a minute
#
# over a noise floor of about -84 dBFS in each 47 Hz bin of the spectrum. At 48000 samples a second the
# stations at -25000 and +35000 Hz do not fit and are left out. The levels are carrier
# levels (AM, CW) and voice peaks (SSB); the voice is not speech, but a buzz with moving
# formants in syllables, which is what a listener tunes SSB by.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-demo-iq.wav}
rate=${2:-96000}
seconds=${3:-20}
format=${4:-}
build=${VARNOX_BUILD_DIR:-build}
if [ ! -x "$build/tools/varnox_make_demo_iq" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target varnox_make_demo_iq -j"$(nproc)" >/dev/null
fi
"$build/tools/varnox_make_demo_iq" "$out" "$rate" "$seconds" $format
echo "Wrote $out"
