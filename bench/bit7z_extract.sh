#!/bin/sh
# Opt-in benchmark: our archive extractor against "7z x" on the same archive.
# Both run as processes of their own after a sync, in alternating order, over
# several rounds; the medians and their ratio are printed with the load average.
# Usage: bench/bit7z_extract.sh [size in MB, default 500] [small files in one folder, default 0] [rounds, default 4]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-bench}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARS_BENCH=ON -DKELVARS_TESTS=OFF >/dev/null
cmake --build "$build" --target bit7z_extract_bench -j3 >/dev/null
"$build/bench/bit7z/bit7z_extract_bench" "${1:-500}" "${2:-0}" "${3:-4}"
