#!/bin/sh
# Fuzzes the WAV reader for a while, starting from the committed seeds:
#   fuzz-wav-reader.sh FUZZER CORPUS [SECONDS]
# New inputs go to a scratch folder, never into the corpus. An input that breaks the
# reader is copied to the working folder and printed in hex; add it to the corpus once
# the reader is fixed. No allocation may exceed 64 MB: nothing in a header decides one.
set -eu
fuzzer=$1
corpus=$2
seconds=${3:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/new"
if "$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=64 \
        -artifact_prefix="$work/" -print_final_stats=1 "$work/new" "$corpus" >"$work/log" 2>&1; then
    tail -n 12 "$work/log"
    exit 0
fi
cat "$work/log"
for input in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$work"/malloc-limit-*; do
    [ -e "$input" ] || continue
    cp "$input" .
    echo "kept $(pwd)/$(basename "$input"):"
    od -A d -t x1 "$input" | head -n 40
done
exit 1
