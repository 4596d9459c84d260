#!/usr/bin/env bash
# Builds and runs the libFuzzer target of the analytics reply readers
# (tests/fuzz/wire_fuzz.cpp).
#
#   tests/fuzz/run-wire-fuzz.sh [seconds] [extra libFuzzer flags...]
#
# Needs clang with libFuzzer (Debian's clang). Opt-in: not part of the
# default build or of CI. The codec and package sources are compiled by
# clang with the fuzzer, ASan and UBSan instrumentation; the libraries under
# them come uninstrumented from a GCC build folder, KELVARS_BUILD (default
# build-fuzz-gcc, configured and built here when missing), which also holds
# the generated collector key header. Seeds are encodings made by the test
# binary of that build. Findings land in KELVARS_FUZZ_OUT (default
# build-wire-fuzz).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
build=${KELVARS_BUILD:-$root/build-fuzz-gcc}
out=${KELVARS_FUZZ_OUT:-$root/build-wire-fuzz}
jobs=${KELVARS_JOBS:-4}

source "$root/tests/fuzz/gcc-libs.sh"
build_gcc_libs pellix_wire_test

mkdir -p "$out/corpus" "$out/seeds" "$out/artifacts"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" -I"$build/report/wire/generated" \
  "$root/tests/fuzz/wire_fuzz.cpp" "$root"/report/wire/*.cpp \
  "${gcc_libs[@]}" -lssl -lcrypto -lz -lfmt -lsqlite3 -lcurl -lpthread -o "$out/wire_fuzz"

KELVARS_WIRE_SEEDS="$out/seeds" "$build/tests/report/wire/pellix_wire_test" --gtest_filter='WireFuzzSmoke.*' >/dev/null

cd "$out"
exec ./wire_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$out/artifacts/" "$@" "$out/corpus" "$out/seeds"
