#!/bin/sh
# The README's picture of the panorama: the simulated band swept whole at 192 kHz, a few
# times so the waterfall shows, on Qt's offscreen platform with a sound server of its own.
#   scripts/make-panorama-picture.sh [BUILD_DIR]
set -eu
build=${1:-build}
cmake --build "$build" --target varnox_panorama_sweep_run
QT_QPA_PLATFORM=offscreen "$build/bench/varnox_panorama_sweep_run" --sweeps 6 --picture docs/panorama.png
