#!/usr/bin/env bash
# The README's picture of decoding: the real program listening to the simulated band's FT8
# on 14074 kHz with its audio for other programs on, and WSJT-X beside it taking that audio
# and its rig through --rigctl, on a private X server with a sound server of its own. The
# picture is taken once WSJT-X has decoded two cycles. Needs ImageMagick besides what the
# tests need.
#   scripts/make-decoding-picture.sh [BUILD_DIR] [OUT.png]
set -euo pipefail
build=${1:-build}
out=${2:-docs/decoding.png}
cmake --build "$build" --target VarnoxSDR varnox_usbemu >/dev/null
home=$(mktemp -d)
display=:$((90 + RANDOM % 100))
port=$((20000 + RANDOM % 20000))
rig=varnox-picture-$$
pids=()
cleanup() {
    # WSJT-X closes on the window manager's request, and only then ends its decoder and
    # frees the shared memory it holds with it; the others are ended by their ids.
    if [ -n "${wsjtx:-}" ]; then
        [ -n "${main:-}" ] && wmctrl -i -c "$main" 2>/dev/null
        for _ in $(seq 200); do kill -0 "$wsjtx" 2>/dev/null || break; sleep 0.1; done
        if kill -0 "$wsjtx" 2>/dev/null; then
            pkill -P "$wsjtx" 2>/dev/null
            kill "$wsjtx" 2>/dev/null
            ipcs -m -p | awk -v pid="$wsjtx" '$3 == pid { print $1 }' | xargs -r -n1 ipcrm -m
        fi
        wait "$wsjtx" 2>/dev/null || true
    fi
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$home"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1780x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_DATA_DIRS=$home/none
# WSJT-X keeps its lock file and its decoder's files in TMPDIR.
export XDG_RUNTIME_DIR=$home/runtime PULSE_SERVER=unix:$home/native TMPDIR=$home
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
cat > "$home/server.pa" <<PA
load-module module-native-protocol-unix socket=$home/native auth-anonymous=1
load-module module-null-sink sink_name=speakers format=float32le rate=48000 channels=1
PA
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no -F "$home/server.pa" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink speakers
XDG_DATA_DIRS=/usr/share openbox --sm-disable >"$home/openbox.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

# As the README sets FT8 up: USB, a passband of 3000 Hz, the AGC off, and the audio for
# other programs ticked.
mkdir -p "$XDG_CONFIG_HOME/VarnoxSDR"
printf '[Listen]\nmode=USB\npassband=3000\nagc=false\ngain=20\nprogramOutputs\\audio=true\n' \
    > "$XDG_CONFIG_HOME/VarnoxSDR/VarnoxSDR.conf"
LD_PRELOAD="$build/tests/usb_emulator/libvarnox_usbemu.so" \
    "$build/app/VarnoxSDR" --listen --simulate-band --frequency 14074000 --rigctl "$port" >"$home/varnox.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl list short sources 2>/dev/null | grep -q varnoxsdr_audio.monitor && break; sleep 0.1; done

# WSJT-X as the README sets it up: its input the monitor of "VarnoxSDR audio", its rig
# "Hamlib NET rigctl" on the program's port, PTT by VOX. FT8 is decoded over the range
# its Wide Graph shows: 200 to 2800 Hz at four bins a pixel.
cat > "$XDG_CONFIG_HOME/WSJT-X - $rig.ini" <<INI
[Configuration]
Rig=Hamlib NET rigctl
CATNetworkPort=127.0.0.1:$port
PTTMethod=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1eTransceiverFactory::PTTMethod\\0\\0\\0\\0\\xfPTT_method_VOX\\0)
SoundInName=varnoxsdr_audio.monitor
AudioInputChannel=Mono
SoundOutName=speakers
AudioOutputChannel=Mono
MyCall=K1ABC
MyGrid=FN42

[Common]
Mode=FT8
TxFreq=1500

[WideGraph]
BinsPerPixel=4
StartFreq=200
INI
wsjtx --rig-name="$rig" >"$home/wsjtx.out" 2>&1 &
wsjtx=$!

window() {
    local id=
    for _ in $(seq 200); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) && [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || { echo "no window $1" >&2; exit 1; }
    echo "$id"
}
listen=$(window '^Listen$')
main=$(window "^WSJT-X - $rig +v")
graph=$(window "^WSJT-X - $rig - Wide Graph")
# The Listen window on the left with WSJT-X's waterfall below it, WSJT-X on the right.
place() { wmctrl -i -r "$1" -e "0,$2,$3,$4,$5"; }
place "$listen" 0 24 -1 -1
place "$graph" 0 620 880 260
place "$main" 890 24 -1 -1
wmctrl -i -a "$listen"

# Two cycles decoded (ALL.TXT has a line for each message), and a moment for the window.
all="$XDG_DATA_HOME/WSJT-X - $rig/ALL.TXT"
for _ in $(seq 600); do
    [ -f "$all" ] && [ "$(cut -c1-13 "$all" | sort -u | wc -l)" -ge 2 ] && break
    sleep 0.1
done
[ -f "$all" ] || { echo "WSJT-X decoded nothing" >&2; cat "$home/wsjtx.out" >&2; exit 1; }
sleep 1
mkdir -p "$(dirname "$out")"
# In 256 colours, a third of the size, and the same to the eye.
import -window root "$home/screen.png"
convert "$home/screen.png" +dither -colors 256 "PNG8:$out"
echo "saved $out"
