#!/usr/bin/env bash
# The rig-control server under load, beside hamlib's rigctld with its dummy rig.
#
#   scripts/measure-rig-server.sh BUILD_DIR [FLOOD_SECONDS] [CHURN_SECONDS]
#
# Starts its own Xvfb, VarnoxSDR --rigctl on the emulated adapter and `rigctld -m 1`, each
# on a free loopback port, and runs BUILD_DIR/bench/varnox_rig_load against both:
#   pair   "f\nm\n" in one write, 200 times: the round trip of the three answer lines
#   probe  one client floods 64 KiB blocks of "f\n" (reading its answers) for
#          FLOOD_SECONDS (default 20) while a second asks "f" every 10 ms; then, the flood
#          still going, SIGTERM and the time until the process has gone
#   churn  32 clients connecting, sending and leaving every way they can for
#          CHURN_SECONDS (default 60); the resident memory before, at its peak, at the end
#          and 3 s later
# All traffic stays on 127.0.0.1, every step is bounded in time, and every process the
# script starts is ended by its own id on the way out. Needs Xvfb and libhamlib-utils.
set -euo pipefail
source "$(dirname "$0")/measure-common.sh"

usage() {
    echo "usage: $0 BUILD_DIR [FLOOD_SECONDS] [CHURN_SECONDS]" >&2
    exit 2
}
[[ $# -ge 1 && $# -le 3 ]] || usage
build=$(cd "$1" && pwd)
flood_s=${2:-20}
churn_s=${3:-60}
[[ $flood_s =~ ^[1-9][0-9]*$ && $churn_s =~ ^[1-9][0-9]*$ ]] || usage

# VARNOX_PROGRAM measures another build of the program (an earlier one, to compare).
program=${VARNOX_PROGRAM:-$build/app/VarnoxSDR}
load=$build/bench/varnox_rig_load
emulator=$build/tests/usb_emulator/libvarnox_usbemu.so
for f in "$program" "$load" "$emulator"; do
    [[ -e $f ]] || { echo "$0: missing $f (build the tests and benchmarks)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "$0: Xvfb is not installed" >&2; exit 1; }
command -v rigctld >/dev/null || { echo "$0: rigctld is not installed (libhamlib-utils)" >&2; exit 1; }

work=$(mktemp -d /tmp/varnox-rigload.XXXXXX)
pids=()

cleanup() {
    local rc=$?
    trap - EXIT INT TERM HUP
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    sleep 0.5
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for_port() {  # port pid
    for _ in $(seq 100); do
        if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $1), 0.2).close()" 2>/dev/null; then
            return 0
        fi
        kill -0 "$2" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

start_private_xvfb "$work"
pids+=("$xvfb_pid")
mkdir -m 700 "$work/runtime" "$work/home"

start_varnox() {  # sets varnox_pid and varnox_port
    varnox_port=$(free_port)
    env -u WAYLAND_DISPLAY -u SESSION_MANAGER -u QT_QPA_PLATFORM DISPLAY=":$display" \
        XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" LD_PRELOAD="$emulator" \
        "$program" --rigctl "127.0.0.1:$varnox_port" >>"$work/varnox.log" 2>&1 &
    varnox_pid=$!
    pids+=("$varnox_pid")
    wait_for_port "$varnox_port" "$varnox_pid" || { echo "$0: VarnoxSDR did not listen" >&2; exit 1; }
}

start_rigctld() {  # sets rigctld_pid and rigctld_port
    rigctld_port=$(free_port)
    rigctld -m 1 -T 127.0.0.1 -t "$rigctld_port" >>"$work/rigctld.log" 2>&1 &
    rigctld_pid=$!
    pids+=("$rigctld_pid")
    wait_for_port "$rigctld_port" "$rigctld_pid" || { echo "$0: rigctld did not listen" >&2; exit 1; }
}

echo "$(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1);" \
    "$(rigctld --version | head -1)"

start_varnox
start_rigctld
echo "== two lines in one write (f and m), 200 round trips"
echo "VarnoxSDR $("$load" pair "$varnox_port" 200)"
echo "rigctld   $("$load" pair "$rigctld_port" 200)"

echo "== probe every 10 ms while one client floods, ${flood_s} s, then SIGTERM"
echo "VarnoxSDR $("$load" probe "$varnox_port" "$flood_s" 1 "$varnox_pid")"
echo "rigctld   $("$load" probe "$rigctld_port" "$flood_s" 1 "$rigctld_pid")"

# Fresh processes for the churn.
start_varnox
start_rigctld
echo "== churn: 32 clients for ${churn_s} s"
echo "VarnoxSDR $("$load" churn "$varnox_port" "$churn_s" 32 "$varnox_pid")"
echo "rigctld   $("$load" churn "$rigctld_port" "$churn_s" 32 "$rigctld_pid")"
if ! kill -0 "$rigctld_pid" 2>/dev/null; then
    echo "rigctld did not live through the churn: $(tail -1 "$work/rigctld.log")"
fi
