#!/usr/bin/env bash
# What listening costs in memory: VarnoxSDR with the Listen window open and hearing a
# synthetic I/Q file, against VarnoxSDR alone.
#
#   scripts/measure-listen-memory.sh BUILD_DIR [RUNS] [SECONDS] [RATE]
#
# BUILD_DIR is a build with the tests (for the emulated adapter) and tools (for the I/Q
# file). The script starts its own Xvfb and its own PulseAudio server (a null sink takes the
# audio; nothing of a desktop's sound is touched) and writes a 20 s file at RATE samples a
# second (default 96000) with scripts/make-demo-iq.sh. Then, RUNS times (default 5) in
# turns:
#   alone      VarnoxSDR on the emulated adapter
#   listening  the same with --listen --iq-file FILE
# each left running for SECONDS (default 5) before VmHWM (peak) and VmRSS (now) are read
# from /proc and it is ended. The project's target: listening at most 20 MB (20480 kB)
# above the program alone, in both. Every process the script starts is ended by its own id.
set -euo pipefail
source "$(dirname "$0")/measure-common.sh"

usage() {
    echo "usage: $0 BUILD_DIR [RUNS] [SECONDS] [RATE]" >&2
    exit 2
}
[[ $# -ge 1 && $# -le 4 ]] || usage
build=$(cd "$1" && pwd)
runs=${2:-5}
seconds=${3:-5}
rate=${4:-96000}
[[ $runs =~ ^[1-9][0-9]*$ && $seconds =~ ^[1-9][0-9]*$ ]] || usage
[[ $rate == 48000 || $rate == 96000 || $rate == 192000 ]] || usage

program=$build/app/VarnoxSDR
emulator=$build/tests/usb_emulator/libvarnox_usbemu.so
for f in "$program" "$emulator" "$build/tools/varnox_make_demo_iq"; do
    [[ -e $f ]] || { echo "$0: missing $f (build the program, the tests and the tools)" >&2; exit 1; }
done
for tool in Xvfb pulseaudio pactl; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d /tmp/varnox-listen-memory.XXXXXX)
xvfb_pid=
pulse_pid=
program_pid=

stop() {  # pid: TERM, a few seconds' grace, then KILL
    local pid=$1
    [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    local rc=$?
    trap - EXIT INT TERM HUP
    stop "$program_pid"
    stop "$pulse_pid"
    stop "$xvfb_pid"
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

start_private_xvfb "$work"

# The sound server: its own socket, home and runtime folder; one null sink for the audio.
mkdir -m 700 "$work/runtime" "$work/pulse"
cat >"$work/server.pa" <<EOF
load-module module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=audio format=float32le rate=48000 channels=1
EOF
HOME=$work/pulse XDG_RUNTIME_DIR=$work/pulse XDG_CONFIG_HOME=$work/pulse/config \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --realtime=no --high-priority=no \
    --use-pid-file=no --log-level=error -F "$work/server.pa" >"$work/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 100); do
    [[ -S $work/pulse/native ]] && break
    kill -0 "$pulse_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -S $work/pulse/native ]] || { echo "$0: pulseaudio did not start:" >&2; cat "$work/pulse.log" >&2; exit 1; }

VARNOX_BUILD_DIR=$build "$(dirname "$0")/make-demo-iq.sh" "$work/band.wav" "$rate" 20 >/dev/null

mkdir "$work/config" "$work/data"
run_env=(env -u WAYLAND_DISPLAY -u SESSION_MANAGER -u QT_QPA_PLATFORM -u VARNOX_USBEMU_FAULT
         -u VARNOX_USBEMU_CONTROL -u DBUS_SESSION_BUS_ADDRESS
         DISPLAY=":$display" XDG_RUNTIME_DIR="$work/runtime" HOME="$work"
         XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
         PULSE_SERVER="unix:$work/pulse/native"
         LD_PRELOAD="$emulator" VARNOX_USBEMU_LOG="$work/usb.log")

field() {  # pid name: the value in kB
    awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"
}

measure() {  # name args...
    local name=$1 hwm rss playing
    shift
    "${run_env[@]}" "$program" "$@" >"$work/program.log" 2>&1 &
    program_pid=$!
    sleep "$seconds"
    if ! kill -0 "$program_pid" 2>/dev/null; then
        echo "$0: $name ended early:" >&2
        cat "$work/program.log" >&2
        exit 1
    fi
    hwm=$(field "$program_pid" VmHWM)
    rss=$(field "$program_pid" VmRSS)
    # Listening means audio going to the sound server all along.
    playing=$(PULSE_SERVER="unix:$work/pulse/native" pactl list short sink-inputs | wc -l)
    if [[ $name == listening && $playing -eq 0 ]]; then
        echo "$0: the program was not playing to the sound server:" >&2
        cat "$work/program.log" >&2
        exit 1
    fi
    stop "$program_pid"
    program_pid=
    echo "$name vmhwm_kb=$hwm vmrss_kb=$rss" | tee -a "$work/results"
}

echo "Xvfb on :$display; $runs runs each after $seconds s; I/Q at $rate samples a second;" \
    "$(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
: >"$work/results"
for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
        measure alone
        measure listening --listen --iq-file "$work/band.wav"
    else
        measure listening --listen --iq-file "$work/band.wav"
        measure alone
    fi
done


echo
printf '%-16s %10s %10s %10s\n' "median, $runs runs" alone listening more
for f in vmhwm_kb vmrss_kb; do
    a=$(median "$work/results" alone "$f" %.0f)
    l=$(median "$work/results" listening "$f" %.0f)
    printf '%-16s %10s %10s %10s\n' "$f" "$a" "$l" "$((l - a))"
done
echo
for f in vmhwm_kb vmrss_kb; do
    a=$(median "$work/results" alone "$f" %.0f)
    l=$(median "$work/results" listening "$f" %.0f)
    awk -v f="$f" -v d="$((l - a))" 'BEGIN {
        printf "%-9s listening adds %.1f MB (target 20 MB: %s)\n", f, d / 1024, d <= 20480 ? "met" : "missed"
    }'
done
