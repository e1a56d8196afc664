#!/usr/bin/env bash
# Prints the simulated band's lines (simulate/band.txt) for FT8 messages, with the 79
# channel symbols WSJT-X's ft8sim encodes each message into:
#
#   scripts/ft8-symbols.sh DIAL_KHZ DBFS AUDIO_HZ "MESSAGE" [DBFS AUDIO_HZ "MESSAGE" ...]
#   scripts/ft8-symbols.sh 14074 -84 480 "CQ K1ABC FN42"
#
# Needs ft8sim (Debian's wsjtx package). It writes a WAV file for each message, which is
# made in a temporary folder and thrown away: the band keeps the symbols, not the audio.
set -euo pipefail
if [ $# -lt 4 ] || [ $((($# - 1) % 3)) -ne 0 ]; then
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
fi
command -v ft8sim >/dev/null || { echo "ft8sim is missing: sudo apt-get install wsjtx" >&2; exit 1; }
dial=$1
shift
work=$(mktemp -d -t varnox-ft8.XXXXXX)
trap 'rm -rf "$work"' EXIT
while [ $# -gt 0 ]; do
    level=$1 audio=$2 message=$3
    shift 3
    symbols=$(cd "$work" && ft8sim "$message" 1500 0 0 0 1 -10 | grep -A1 '^Channel symbols' | tail -1 | tr -d ' \r')
    decoded=$(cd "$work" && ft8sim "$message" 1500 0 0 0 1 -10 | sed -n 's/^ *Decoded message: \(.*\) i3\.n3.*/\1/p' | sed 's/ *$//')
    if [ ${#symbols} -ne 79 ] || [ "$decoded" != "$message" ]; then
        echo "ft8sim does not encode '$message' as it stands (it reads '$decoded')" >&2
        exit 1
    fi
    printf '%-8sFT8  %4s  %4s  %s  %s\n' "$dial" "$level" "$audio" "$symbols" "$message"
done
