#!/usr/bin/env bash
# Starts the real program on a private X server with no adapter attached, dismisses the
# start-up error boxes with the keyboard, and saves a picture of the window.
# Usage: scripts/screenshot.sh path/to/VarnoxSDR out.png
set -euo pipefail
program=$1
out=$2
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() { kill "$app" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$program" &
app=$!
# Each failing adapter call of the first tuning shows a box; Return presses its OK.
for _ in $(seq 100); do
    if win=$(xdotool search --name '^Varnox SDR Tuning$' 2>/dev/null | head -n1) && [ -n "$win" ] \
        && xdotool search --onlyvisible --name '^Varnox SDR Tuning$' >/dev/null 2>&1; then
        break
    fi
    if box=$(xdotool search --onlyvisible --name '^Fehler$' 2>/dev/null | head -n1) && [ -n "$box" ]; then
        # No window manager here: give the box the focus, then press its default button.
        xdotool windowfocus --sync "$box" 2>/dev/null || true
        xdotool key Return 2>/dev/null || true
    fi
    sleep 0.2
done
sleep 0.5
import -window "$win" "$out"
echo "saved $out"
