#!/usr/bin/env bash
# What listening costs in CPU, the whole program: VarnoxSDR with --listen hearing a private
# sound server's capture source, beside a capture-only floor and, where installed, Gqrx on
# the same I/Q, each in turn on the same two cores.
#
#   scripts/measure-listen-cpu.sh BUILD_DIR [ROUNDS] [SECONDS] [WARMUP]
#
# BUILD_DIR is a build with the tests (for the emulated adapter) and tools (for the I/Q).
# Defaults: 3 rounds, 30 s measured after a 10 s warm-up. Settings from the environment:
#   RATES="48000 96000 192000"   the I/Q rates
#   PROGRAMS="varnox before floor gqrx"  what is measured (gqrx only when installed, before
#                                only when VARNOX_BEFORE is set)
#   VARNOX_BEFORE=BUILD_DIR      another build of VarnoxSDR, measured as "before" beside it
#   CORES=2,3                    the two cores every measured program is pinned to (taskset);
#                                the sound server, the feeder and Xvfb run on the others
#   SIZE=900x560                 the Listen window's size (and Gqrx's); 1920x1080 is
#                                a full-HD screen maximised; "hidden" leaves VarnoxSDR's
#                                Listen window unmapped, as when minimised
#   THREADS=1                    also print each thread's CPU and wake-ups a second
#   DURING="perf record -p \$MEASURED_PID ..."  a command run while each program is measured
#                                ($MEASURED and $RATE say which), a profiler say; it is waited for
#
# The script starts its own Xvfb (a 1920x1080 screen, no window manager) and its own
# PulseAudio server: a null sink "iq" at each rate in turn takes the I/Q (a synthetic band,
# scripts/make-demo-iq.sh: AM at +15 kHz, where VarnoxSDR's dial starts), played in a loop
# by pacat; its monitor is the server's default input. A null sink "audio" takes the sound.
#   varnox  VarnoxSDR --listen on the emulated adapter, AM at +15 kHz (its start), from the
#           default input at the rate, spectrum and waterfall drawn at 25 frames a second
#   floor   parec from the same source to /dev/null, 10 ms fragments (what the program asked
#           of the server before this benchmark): the least any listener pays to get the I/Q
#   gqrx    Gqrx fed by parec through a FIFO (a file source, as it takes I/Q without a
#           device of its own), AM 6 kHz at +15 kHz, its FFT at 25 frames a second; the
#           figure is Gqrx's process alone, its parec costs about the floor on top
# CPU is utime+stime of the whole process (all threads, /proc/PID/stat) over SECONDS after
# WARMUP, in % of one core; the programs alternate within each round, in a rotating order,
# and the table gives medians. Every process the script starts is ended by its own id.
set -euo pipefail
source "$(dirname "$0")/measure-common.sh"

usage() {
    echo "usage: $0 BUILD_DIR [ROUNDS] [SECONDS] [WARMUP]" >&2
    exit 2
}
[[ $# -ge 1 && $# -le 4 ]] || usage
build=$(cd "$1" && pwd)
rounds=${2:-3}
seconds=${3:-30}
warmup=${4:-10}
[[ $rounds =~ ^[1-9][0-9]*$ && $seconds =~ ^[1-9][0-9]*$ && $warmup =~ ^[0-9]+$ ]] || usage
rates=${RATES:-48000 96000 192000}
size=${SIZE:-900x560}
[[ $size == hidden || $size =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || { echo "$0: SIZE is WIDTHxHEIGHT or hidden" >&2; exit 2; }
for rate in $rates; do
    [[ $rate == 48000 || $rate == 96000 || $rate == 192000 ]] || { echo "$0: rates are 48000, 96000, 192000" >&2; exit 2; }
done
if [[ -n ${CORES:-} ]]; then
    cores=$CORES
elif (($(nproc) >= 4)); then
    cores="$(($(nproc) - 2)),$(($(nproc) - 1))"
else
    cores=0,1
fi
others=$(awk -v n="$(nproc)" -v c=",$cores," 'BEGIN {
        s = ""; for (i = 0; i < n; i++) if (index(c, "," i ",") == 0) s = s (s == "" ? "" : ",") i
        print s == "" ? "0-" n - 1 : s }')

program=$build/app/VarnoxSDR
emulator=$build/tests/usb_emulator/libvarnox_usbemu.so
for f in "$program" "$emulator" "$build/tools/varnox_make_demo_iq"; do
    [[ -e $f ]] || { echo "$0: missing $f (build the program, the tests and the tools)" >&2; exit 1; }
done
for tool in Xvfb pulseaudio pactl pacat parec python3 taskset xdotool; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is not installed (scripts/deps.sh lists it)" >&2; exit 1; }
done
before=
if [[ -n ${VARNOX_BEFORE:-} ]]; then
    before=$(cd "$VARNOX_BEFORE" && pwd)/app/VarnoxSDR
    [[ -x $before ]] || { echo "$0: no $before" >&2; exit 1; }
fi
programs=()
for p in ${PROGRAMS:-varnox before floor gqrx}; do
    case $p in
    varnox | floor) programs+=("$p") ;;
    before) [[ -n $before ]] && programs+=(before) ;;
    gqrx) command -v gqrx >/dev/null && programs+=(gqrx) ;;
    *) echo "$0: unknown program $p" >&2; exit 2 ;;
    esac
done

work=$(mktemp -d /tmp/varnox-listen-cpu.XXXXXX)
xvfb_pid=
pulse_pid=
feeder_pid=
measured_pid=
helper_pid=
clk=$(getconf CLK_TCK)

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

stop_feeder() {  # the feeding loop is a process group of its own (cat and pacat)
    [[ -n $feeder_pid ]] || return 0
    kill -TERM -- "-$feeder_pid" 2>/dev/null || true
    wait "$feeder_pid" 2>/dev/null || true
    feeder_pid=
}

cleanup() {
    local rc=$?
    trap - EXIT INT TERM HUP
    stop "$measured_pid"
    stop "$helper_pid"
    stop_feeder
    stop "$pulse_pid"
    stop "$xvfb_pid"
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP


XVFB_SCREEN=1920x1080x24 start_private_xvfb "$work"

mkdir -m 700 "$work/pulse"
cat >"$work/server.pa" <<EOF
load-module module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=audio format=float32le rate=48000 channels=1
set-default-sink audio
EOF
pulse_env=(env HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" XDG_CONFIG_HOME="$work/pulse/config"
           PULSE_SERVER="unix:$work/pulse/native")
"${pulse_env[@]}" taskset -c "$others" pulseaudio -n --daemonize=no --exit-idle-time=-1 --realtime=no \
    --high-priority=no --use-pid-file=no --log-level=error -F "$work/server.pa" >"$work/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 100); do
    [[ -S $work/pulse/native ]] && break
    kill -0 "$pulse_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -S $work/pulse/native ]] || { echo "$0: pulseaudio did not start:" >&2; cat "$work/pulse.log" >&2; exit 1; }
pactl_() { "${pulse_env[@]}" pactl "$@"; }

# The I/Q at one rate: 20 s of the synthetic band as raw float, played in a loop into the
# null sink "iq", whose monitor is the default input.
iq_module=
feed() {  # rate
    local rate=$1
    stop_feeder
    [[ -n $iq_module ]] && pactl_ unload-module "$iq_module"
    iq_module=$(pactl_ load-module module-null-sink sink_name=iq format=float32le rate="$rate" channels=2)
    pactl_ set-default-source iq.monitor
    if [[ ! -e $work/band-$rate.raw ]]; then
        VARNOX_BUILD_DIR=$build "$(dirname "$0")/make-demo-iq.sh" "$work/band-$rate.wav" "$rate" 20 float >/dev/null
        python3 - "$work/band-$rate.wav" "$work/band-$rate.raw" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 12  # the samples of the data chunk, after RIFF's chunks before it
while data[at:at + 4] != b"data":
    at += 8 + struct.unpack("<I", data[at + 4:at + 8])[0]
size = struct.unpack("<I", data[at + 4:at + 8])[0]
open(sys.argv[2], "wb").write(data[at + 8:at + 8 + size])
PY
        rm "$work/band-$rate.wav"
    fi
    setsid bash -c 'while :; do cat "$1"; done | "${@:2}"' feeder "$work/band-$rate.raw" \
        "${pulse_env[@]}" taskset -c "$others" pacat --playback --raw -d iq --format=float32le \
        --rate="$rate" --channels=2 --latency-msec=250 >"$work/feeder.log" 2>&1 &
    feeder_pid=$!
    sleep 1
}

ticks() {  # pid: utime+stime of the whole process, in clock ticks (fields 14 and 15)
    sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

threads_snapshot() {  # pid file: tid, time run (ns), times scheduled, name
    local pid=$1 t
    for t in /proc/"$pid"/task/*; do
        [[ -r $t/schedstat ]] || continue
        printf '%s %s %s\n' "${t##*/}" "$(awk '{ print $1, $3 }' "$t/schedstat" 2>/dev/null)" \
            "$(tr ' ' '_' <"$t/comm" 2>/dev/null)"
    done >"$2"
}

threads_report() {  # before after seconds: each thread, by name and id, the busiest first
    awk -v s="$3" 'NR == FNR { run[$1] = $2; n[$1] = $3; next }
        { printf "      %-16s %8s %6.2f %%  %7.1f wake-ups/s\n", $4, $1, ($2 - run[$1]) / 1e7 / s, ($3 - n[$1]) / s }' \
        "$1" "$2" | sort -k3 -rn
}

window_of() {  # pid name: the first mapped window of that process with that name in its title
    local id
    for _ in $(seq 100); do
        id=$(DISPLAY=:$display xdotool search --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -1) || true
        [[ -n $id ]] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

size_window() {  # window id
    [[ $size == hidden ]] && return 0
    local w=${size%x*} h=${size#*x}
    DISPLAY=:$display xdotool windowmove "$1" 0 0 windowsize "$1" "$w" "$h"
}

varnox_env=(env -u WAYLAND_DISPLAY -u SESSION_MANAGER -u QT_QPA_PLATFORM -u VARNOX_USBEMU_FAULT
            -u VARNOX_USBEMU_CONTROL -u DBUS_SESSION_BUS_ADDRESS
            DISPLAY=":$display" XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
            XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
            PULSE_SERVER="unix:$work/pulse/native" LD_PRELOAD="$emulator" VARNOX_USBEMU_LOG=/dev/null)

start_varnox() {  # binary rate
    rm -rf "$work/home" "$work/runtime"
    mkdir -p "$work/home/config/VarnoxSDR" "$work/home/data" "$work/runtime"
    chmod 700 "$work/runtime"
    printf '[Listen]\nrate=%s\n' "$2" >"$work/home/config/VarnoxSDR/VarnoxSDR.conf"
    taskset -c "$cores" "${varnox_env[@]}" "$1" --listen >"$work/program.log" 2>&1 &
    measured_pid=$!
    local window
    window=$(window_of "$measured_pid" '^Listen$') || { echo "$0: no Listen window:" >&2; cat "$work/program.log" >&2; exit 1; }
    if [[ $size == hidden ]]; then
        DISPLAY=:$display xdotool windowunmap "$window"
    else
        size_window "$window"
    fi
}

start_floor() {  # rate
    taskset -c "$cores" "${pulse_env[@]}" parec -d iq.monitor --raw --format=float32le --rate="$1" --channels=2 \
        --latency-msec="${FLOOR_MS:-10}" >/dev/null 2>"$work/program.log" &
    measured_pid=$!
}

gqrx_port=
start_gqrx() {  # rate
    local rate=$1
    rm -rf "$work/gqrx" && mkdir -p "$work/gqrx/.config/gqrx"
    mkfifo "$work/gqrx/iq.fifo"
    gqrx_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat >"$work/gqrx/.config/gqrx/listen.conf" <<EOF
[General]
configversion=2
crashed=false

[input]
device="file=$work/gqrx/iq.fifo,rate=$rate,repeat=false,throttle=false"
sample_rate=$rate
frequency=6060000
dc_cancel=true

[receiver]
demod=2
offset=15000
filter_low_cut=-3000
filter_high_cut=3000

[fft]
fft_rate=25

[remote_control]
enabled=true
allowed_hosts=127.0.0.1
port=$gqrx_port
EOF
    # parec waits for Gqrx to open the FIFO; its own cost is about the floor's.
    "${pulse_env[@]}" taskset -c "$others" parec -d iq.monitor --raw --format=float32le --rate="$rate" \
        --channels=2 --latency-msec=10 >"$work/gqrx/iq.fifo" 2>/dev/null &
    helper_pid=$!
    taskset -c "$cores" env -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS DISPLAY=":$display" HOME="$work/gqrx" \
        XDG_RUNTIME_DIR="$work/pulse" PULSE_SERVER="unix:$work/pulse/native" \
        gqrx -c listen.conf >"$work/program.log" 2>&1 &
    measured_pid=$!
    local window
    window=$(window_of "$measured_pid" 'Gqrx') || { echo "$0: no Gqrx window:" >&2; cat "$work/program.log" >&2; exit 1; }
    size_window "$window"
    # DSP on, AM 6 kHz, through its remote control.
    python3 - "$gqrx_port" <<'EOF' || { echo "$0: Gqrx's remote control did not answer" >&2; cat "$work/program.log" >&2; exit 1; }
import socket, sys, time
for _ in range(100):
    try:
        c = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5)
        break
    except OSError:
        time.sleep(0.1)
else:
    sys.exit(1)
f = c.makefile("r")
for line in ("U DSP 1", "M AM 6000"):
    c.sendall((line + "\n").encode())
    if f.readline().strip() != "RPRT 0":
        sys.exit(1)
EOF
}

listening() {  # pid: its capture and its output are on the server
    local pids
    pids=$(pactl_ list source-outputs | awk '/application.process.id/ { gsub("\"", "", $3); print $3 }')
    grep -qx "$1" <<<"$pids"
}

measure() {  # name rate
    local name=$1 rate=$2 t0 t1 hwm capture=$1
    case $name in
    varnox) start_varnox "$program" "$rate" ;;
    before) start_varnox "$before" "$rate" ;;
    floor) start_floor "$rate" ;;
    gqrx) start_gqrx "$rate"; capture=helper ;;
    esac
    sleep "$warmup"
    kill -0 "$measured_pid" 2>/dev/null || { echo "$0: $name ended early:" >&2; cat "$work/program.log" >&2; exit 1; }
    if [[ $capture != helper ]] && ! listening "$measured_pid"; then
        echo "$0: $name does not capture from the sound server:" >&2
        pactl_ list source-outputs >&2
        cat "$work/program.log" >&2
        exit 1
    fi
    t0=$(ticks "$measured_pid")
    [[ -n ${THREADS:-} ]] && threads_snapshot "$measured_pid" "$work/threads.0"
    if [[ -n ${DURING:-} ]]; then
        MEASURED_PID=$measured_pid MEASURED=$name RATE=$rate bash -c "$DURING" &
        during_pid=$!
    fi
    sleep "$seconds"
    [[ -n ${DURING:-} ]] && wait "$during_pid"
    t1=$(ticks "$measured_pid")
    [[ -n ${THREADS:-} ]] && threads_snapshot "$measured_pid" "$work/threads.1"
    hwm=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$measured_pid/status")
    stop "$measured_pid"
    measured_pid=
    stop "$helper_pid"
    helper_pid=
    awk -v n="$name" -v r="$rate" -v d=$((t1 - t0)) -v c="$clk" -v s="$seconds" -v m="$hwm" \
        'BEGIN { printf "%s rate=%s cpu=%.2f hwm_mb=%.1f\n", n "@" r, r, 100 * d / c / s, m / 1024 }' |
        tee -a "$work/results"
    if [[ -n ${THREADS:-} ]]; then
        threads_report "$work/threads.0" "$work/threads.1" "$seconds"
    fi
}

echo "Xvfb :$display, window $size; measured on cores $cores (the server, the feeder and Xvfb on $others);" \
    "$rounds rounds of ${seconds} s after ${warmup} s; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)," \
    "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
: >"$work/results"
for rate in $rates; do
    feed "$rate"
    for ((round = 0; round < rounds; round++)); do
        n=${#programs[@]}
        for ((k = 0; k < n; k++)); do
            measure "${programs[(k + round) % n]}" "$rate"
        done
    done
done

echo
printf '%-10s' "median, % of one core ($rounds rounds)"
echo
printf '%-10s' program
for rate in $rates; do printf '%10s' "$((rate / 1000)) kHz"; done
printf '%12s\n' "VmHWM MB"
for p in "${programs[@]}"; do
    printf '%-10s' "$p"
    for rate in $rates; do printf '%10s' "$(median "$work/results" "$p@$rate" cpu %.2f)"; done
    printf '%12s\n' "$(median "$work/results" "$p@${rates##* }" hwm_mb %.1f)"
done
