#!/usr/bin/env bash
# Start-up time and peak memory of VarnoxSDR beside an empty Qt Widgets window.
#
#   scripts/measure-startup.sh BUILD_DIR [RUNS]
#
# BUILD_DIR is a build with the tests and benchmarks (the defaults). The script starts its
# own Xvfb (no TCP; Xvfb picks a free display number and reports it once it is ready), then
# runs, RUNS times each (default 15) after one discarded run of each to warm the caches:
#   VarnoxSDR  the program
#   minimal    an empty Qt Widgets window of the same size (bench/minimal_window.cpp)
#   labelled   the same window with one line of text, for reading the difference
# in turns whose order rotates every round, so that each comes first equally often. All run
# with the emulated adapter preloaded (VarnoxSDR tunes at start as it would on a real
# adapter) and with the same environment. The project's target: VarnoxSDR within 1.1 times
# the labelled window (any window that shows text pays for the fonts) in the time until the
# window is mapped and in peak memory; the last lines say whether that is met.
#
# Each run goes through BUILD_DIR/bench/varnox_window_watch, which launches the program,
# takes the X events of its window as they arrive and prints
#   map_ms    launch to the window mapped (what xdotool --onlyvisible would report)
#   paint_ms  launch to the first drawing into the mapped window
#   vmhwm_kb  the program's VmHWM from /proc, read right after that drawing
#   cpu_ms    CPU time of all the program's threads when the window was mapped, which
#             depends far less on other work on the machine than the times from launch
# and then ends the program. Every wait is bounded, and every process the script starts
# (Xvfb, the watcher, the program under test) is ended by its own id on the way out.
set -euo pipefail
source "$(dirname "$0")/measure-common.sh"

usage() {
    echo "usage: $0 BUILD_DIR [RUNS]" >&2
    exit 2
}
[[ $# -ge 1 && $# -le 2 ]] || usage
build=$(cd "$1" && pwd)
runs=${2:-15}
[[ $runs =~ ^[1-9][0-9]*$ ]] || usage

program=$build/app/VarnoxSDR
minimal=$build/bench/varnox_minimal_window
watch=$build/bench/varnox_window_watch
emulator=$build/tests/usb_emulator/libvarnox_usbemu.so
for f in "$program" "$minimal" "$watch" "$emulator"; do
    [[ -e $f ]] || { echo "$0: missing $f (build the tests and benchmarks)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "$0: Xvfb is not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/varnox-startup.XXXXXX)
xvfb_pid=
run_pid=

cleanup() {
    local rc=$?
    trap - EXIT INT TERM HUP
    # timeout passes the TERM on to the watcher, which ends the program it started.
    if [[ -n $run_pid ]] && kill -0 "$run_pid" 2>/dev/null; then
        kill -TERM "$run_pid" 2>/dev/null || true
        wait "$run_pid" 2>/dev/null || true
    fi
    if [[ -n $xvfb_pid ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill -TERM "$xvfb_pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

start_private_xvfb "$work"

mkdir -m 700 "$work/runtime"
# The same environment for both programs; nothing from a desktop session leaks in.
run_env=(env -u WAYLAND_DISPLAY -u SESSION_MANAGER -u QT_QPA_PLATFORM -u LD_PRELOAD
         -u VARNOX_USBEMU_LOG -u VARNOX_USBEMU_FAULT -u VARNOX_USBEMU_CONTROL
         DISPLAY=":$display" XDG_RUNTIME_DIR="$work/runtime")

# Runs one program once: measure NAME keep|discard COMMAND...; a kept line
# "NAME map_ms=.. paint_ms=.. vmhwm_kb=.." goes to the results.
measure() {
    local name=$1 keep=$2 line
    shift 2
    "${run_env[@]}" timeout -k 3 30 "$watch" --timeout 20 --preload "$emulator" -- "$@" \
        >"$work/out" 2>"$work/err" &
    run_pid=$!
    if ! wait "$run_pid"; then
        run_pid=
        echo "$0: $name did not show its window:" >&2
        cat "$work/err" >&2
        exit 1
    fi
    run_pid=
    line="$name $(<"$work/out")"
    if [[ $keep == keep ]]; then
        echo "$line"
        echo "$line" >>"$work/results"
    fi
}

run_one() {  # index keep|discard
    case $1 in
        0) measure VarnoxSDR "$2" "$program" ;;
        1) measure minimal "$2" "$minimal" ;;
        2) measure labelled "$2" "$minimal" --label ;;
    esac
}

echo "Xvfb on :$display; $runs runs each, order rotating; $(nproc) cores," \
    "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
: >"$work/results"
for k in 0 1 2; do
    run_one "$k" discard
done
for ((i = 0; i < runs; i++)); do
    for j in 0 1 2; do
        run_one $(((i + j) % 3)) keep
    done
done


echo
printf '%-18s %10s %10s %10s %10s %12s\n' "median, $runs runs" VarnoxSDR minimal labelled \
    "/minimal" "/labelled"
for field in map_ms paint_ms vmhwm_kb cpu_ms; do
    a=$(median "$work/results" VarnoxSDR "$field" %.2f)
    b=$(median "$work/results" minimal "$field" %.2f)
    c=$(median "$work/results" labelled "$field" %.2f)
    printf '%-18s %10s %10s %10s %10s %12s\n' "$field" "$a" "$b" "$c" \
        "$(awk -v a="$a" -v b="$b" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')" \
        "$(awk -v a="$a" -v b="$c" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')"
done

echo
for field in map_ms vmhwm_kb cpu_ms; do
    a=$(median "$work/results" VarnoxSDR "$field" %.2f)
    c=$(median "$work/results" labelled "$field" %.2f)
    awk -v f="$field" -v a="$a" -v c="$c" 'BEGIN {
        r = (c > 0) ? a / c : 0
        printf "%-9s VarnoxSDR %s, one-label window %s: %.2f times", f, a, c, r
        if (f == "cpu_ms") print " (no target; the work behind map_ms)"
        else printf " (target 1.10: %s)\n", (r > 0 && r <= 1.10) ? "met" : "missed"
    }'
done
