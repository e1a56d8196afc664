#!/usr/bin/env bash
# Orca itself reads the real program, on a private X server and session bus, driven from the
# keyboard: what it speaks is taken from its debug log ("SPEECH OUTPUT: ..."), whether or not
# a speech synthesiser is there to say it.
#
#   orca_e2e.sh PROGRAM USB_EMULATOR_LIBRARY
#
# Heard, in order: a typed "abc" as "Not a frequency in kHz"; a typed 9420 with the frequency
# the receiver went to; Return on the band button "0.8 to 3.2 MHz" in the main window as
# "checked".
set -euo pipefail
program=$1
emulator=$2

scratch=$(mktemp -d -t varnox-orca.XXXXXX)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
export XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset XAUTHORITY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

# A free display, chosen by the server.
exec 3<> "$scratch/display"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$scratch/display")
openbox >/dev/null 2>&1 &
pids+=($!)

dbus-daemon --session --nofork --address="unix:path=$scratch/bus" >/dev/null 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/bus
for _ in $(seq 100); do [ -S "$scratch/bus" ] && break; sleep 0.1; done
gsettings set org.gnome.desktop.a11y.applications screen-reader-enabled true 2>/dev/null || true
# Speech through speech-dispatcher's dummy module, no sound device: started here, so that
# Orca finds it instead of trying to spawn one with the user's sound settings.
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<CONF
AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
CONF
# (--spawn exits non-zero even when the server it forked is up: its pid file tells.)
speech-dispatcher --spawn --timeout 0 >"$scratch/speechd.out" 2>&1 || true
speechd_pid=$XDG_RUNTIME_DIR/speech-dispatcher/pid/speech-dispatcher.pid
for _ in $(seq 50); do [ -s "$speechd_pid" ] && break; sleep 0.1; done
[ -s "$speechd_pid" ] || { cat "$scratch/speechd.out" >&2; exit 1; }
pids+=("$(cat "$speechd_pid")")
log=$scratch/orca.log
orca --replace --debug-file="$log" >"$scratch/orca.out" 2>&1 &
pids+=($!)

# Waits for a line of speech matching the pattern. Orca writes its debug log through a
# buffer that only fills as it has more to say: when nothing comes, a Shift key (which
# moves nothing) every second gives it a few lines more and pushes out what it has said.
spoken() { grep -F "SPEECH OUTPUT: " "$log" 2>/dev/null | sed 's/.*SPEECH OUTPUT: //'; }
heard() {
    local pattern=$1 seconds=${2:-20}
    for i in $(seq $((seconds * 10))); do
        spoken | grep -qE "$pattern" && return 0
        [ $((i % 10)) -eq 0 ] && xdotool key shift
        sleep 0.1
    done
    echo "not heard: $pattern" >&2
    spoken | tail -40 >&2
    return 1
}
heard "^'Screen reader on" 60

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LD_PRELOAD="$emulator" VARNOX_USBEMU_LOG="$scratch/usb.log" \
    "$program" --stations >"$scratch/program.log" 2>&1 &
pids+=($!)
heard "^'Frequency \(kHz\) text" 30

xdotool type --delay 50 abc
xdotool key Return
heard "^'notification Not a frequency in kHz\.'"

xdotool type --delay 50 9420
xdotool key Return
heard "^'notification Tuned to [0-9]+ kHz(, the nearest to 9420 kHz)?\.'"

xdotool search --name '^Varnox SDR Tuning$' windowactivate --sync
heard "^'Upload image file to clock generator EEPROM push button"
# Tab from the first button: the tuning bar, "upload RAM", then the band buttons; the third
# is 0.8...3.2 MHz.
for _ in 1 2 3 4 5; do xdotool key Tab; sleep 0.5; done
heard "^'Band 0.8 to 3.2 MHz check box not checked"
xdotool key Return
heard "^'checked'"
echo "Orca heard: the Stations error, the tuned frequency and the band as checked"
