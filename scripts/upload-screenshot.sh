#!/usr/bin/env bash
# Runs one "upload RAM" in the real program against the emulated adapter, choosing the
# image through the real file dialog, and saves a picture of the window mid-upload.
# Usage: scripts/upload-screenshot.sh BUILD_DIR image.bin out.png
set -euo pipefail
build=$1
image=$(realpath "$2")
out=$3
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=
cleanup() { [ -n "$app" ] && kill "$app" 2>/dev/null; kill "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

LD_PRELOAD="$build/tests/usb_emulator/libvarnox_usbemu.so" "$build/app/VarnoxSDR" &
app=$!
win=
for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name '^Varnox SDR Tuning$' 2>/dev/null | head -n1) && [ -n "$win" ] && break
    sleep 0.1
done
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 160 + 50)) $((Y + 8 + 12)) click 1   # "upload RAM"
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1 && break; sleep 0.1; done
xdotool key ctrl+a
xdotool type --delay 10 "$image"
xdotool key Return
sleep 1.6   # about half of the sixteen 200 ms page writes
import -window "$win" "$out"
echo "saved $out"
