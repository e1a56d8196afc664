#!/usr/bin/env bash
# Opens the Stations window in the real program against the emulated adapter, with a small
# made-up schedule, one memory and a recording planned for tomorrow, types a frequency, and
# saves a picture of the window.
# Usage: scripts/stations-screenshot.sh BUILD_DIR out.png
set -euo pipefail
build=$1
out=$2
home=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=
cleanup() { [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null; kill "$xvfb" 2>/dev/null || true; rm -rf "$home"; }
trap cleanup EXIT
export DISPLAY=$display XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_DATA_DIRS=$home/none
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

mkdir -p "$XDG_DATA_HOME/VarnoxSDR/schedules"
header='kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;'
cat > "$XDG_DATA_HOME/VarnoxSDR/schedules/sked-example.csv" <<CSV
$header
9410;0000-2400;;G;Coastline Radio;E;Eu;s;1;;
9415;0000-2400;Mo-Fr;E;R.Nacional de España;S;Eu;n;1;;
9405;0000-2400;irr;CAN;Voice of the Hills;E;NAm;;1;;
9420;0000-2400;Sa,Su;AUS;Radio Pacific Rim;E;Pac;;1;2910;2803
CSV
printf '%s\n%s\n' "$header" "9412;0000-2400;;;Evening net;;;;;;;" > "$XDG_DATA_HOME/VarnoxSDR/memories.csv"
tomorrow=$(date -u -d tomorrow +%Y-%m-%d)
cat > "$XDG_DATA_HOME/VarnoxSDR/recordings.csv" <<CSV
Start (UTC);End (UTC);kHz;Mode;Record;Format;Station
${tomorrow}T19:00:00Z;${tomorrow}T20:00:00Z;9410;AM;audio;flac;Coastline Radio
CSV

LD_PRELOAD="$build/tests/usb_emulator/libvarnox_usbemu.so" "$build/app/VarnoxSDR" --stations &
app=$!
win=
for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name '^Stations$' 2>/dev/null | head -n1) && [ -n "$win" ] && break
    sleep 0.1
done
xdotool windowmove --sync "$win" 0 0
xdotool windowfocus --sync "$win"
xdotool type --delay 10 "9412"
xdotool key Return
sleep 0.5
import -window "$win" "$out"
echo "saved $out"
