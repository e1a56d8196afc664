#!/usr/bin/env bash
# Opens the Listen window in the real program against the emulated adapter, on the
# synthetic band of scripts/make-demo-iq.sh with a sound server of its own, and saves a
# picture of the window.
# Usage: scripts/listen-screenshot.sh BUILD_DIR out.png
set -euo pipefail
build=$1
out=$2
home=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=
pulse=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
    [ -n "$pulse" ] && kill "$pulse" 2>/dev/null && wait "$pulse" 2>/dev/null
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
export DISPLAY=$display HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_DATA_DIRS=$home/none
export XDG_RUNTIME_DIR=$home/runtime PULSE_SERVER=unix:$home/native
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
cat > "$home/server.pa" <<PA
load-module module-native-protocol-unix socket=$home/native auth-anonymous=1
load-module module-null-sink sink_name=audio format=float32le rate=48000 channels=1
PA
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no -F "$home/server.pa" >/dev/null 2>&1 &
pulse=$!
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && pactl info >/dev/null 2>&1 && break; sleep 0.1; done
VARNOX_BUILD_DIR=$build "$(dirname "$0")/make-demo-iq.sh" "$home/demo-iq.wav" 96000 10 >/dev/null
# As a listener left it: the mirror correction on, and a second receiver on the voice in
# USB 5 kHz above the local oscillator, beside the first on the AM station.
mkdir -p "$XDG_CONFIG_HOME/VarnoxSDR"
cat > "$XDG_CONFIG_HOME/VarnoxSDR/VarnoxSDR.conf" <<CONF
[Listen]
rate=96000
mirror=automatic
receivers\\2\\dial=6065000
receivers\\2\\mode=USB
receivers\\2\\passband=2400
receivers\\2\\mirror=automatic
CONF

LD_PRELOAD="$build/tests/usb_emulator/libvarnox_usbemu.so" "$build/app/VarnoxSDR" --listen --iq-file "$home/demo-iq.wav" &
app=$!
win=
for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name '^Listen$' 2>/dev/null | head -n1) && [ -n "$win" ] && break
    sleep 0.1
done
xdotool windowmove --sync "$win" 0 0
xdotool windowfocus --sync "$win"
sleep 6  # the waterfall fills and the list of signals comes
if command -v import >/dev/null; then import -window "$win" "$out"; else convert "x:$win" "$out"; fi
echo "saved $out"
