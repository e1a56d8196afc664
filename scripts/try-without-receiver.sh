#!/usr/bin/env bash
# Runs VarnoxSDR without a receiver: an emulated FTDI adapter is preloaded below libftdi1,
# and every stream the program sends is printed here, decoded, one line per I2C
# transaction, as it goes out. Arguments go to VarnoxSDR, e.g. --frequency 7050000;
# --listen --simulate-band hears a simulated band that follows the tuning.
# VARNOX_USBEMU_SERIALS=A,B emulates several adapters (then try --adapter B).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
varnox_require_packages "${VARNOX_BUILD_PACKAGES[@]}" "${VARNOX_RUN_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target VarnoxSDR varnox_usbemu wire_monitor -j"$(nproc)" >/dev/null

log=$(mktemp -t varnox-wire.XXXXXX)
monitor=
cleanup() {
    [ -n "$monitor" ] && kill "$monitor" 2>/dev/null
    rm -f "$log"
}
trap cleanup EXIT
./build/tests/monitor/wire_monitor "$log" &
monitor=$!

echo "VarnoxSDR on an emulated adapter; each line: stream, adapter, input and attenuator, device, bytes."
LD_PRELOAD="$PWD/build/tests/usb_emulator/libvarnox_usbemu.so" VARNOX_USBEMU_LOG="$log" \
    ./build/app/VarnoxSDR "$@" || status=$?
sleep 0.2  # the last lines of the log
exit "${status:-0}"
