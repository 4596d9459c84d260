#!/usr/bin/env bash
# Builds and runs the libFuzzer target of the extended controls' random
# skins (tests/ui/ext/skin_fuzz_test.cpp, the same body the suite runs from
# seeds; here the input bytes make every choice):
#
#   tests/ui/ext/run-skin-fuzz.sh [seconds] [extra libFuzzer flags...]
#
# Needs clang with libFuzzer (Debian's clang). Opt-in: not part of the
# default build or of CI. The whole UI stack is compiled by clang with the
# fuzzer's coverage, ASan and UBSan in a build folder of its own,
# KELVARS_BUILD (default build-skin-fuzz; configured with KELVARS_LIBFUZZER
# when missing). Seeds are a few byte strings of each family. The run stops
# after the given seconds (default 60); findings land in the output folder,
# KELVARS_FUZZ_OUT (default build-skin-fuzz/out).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
seconds=${1:-60}
shift || true
build=${KELVARS_BUILD:-$root/build-skin-fuzz}
out=${KELVARS_FUZZ_OUT:-$build/out}
jobs=${KELVARS_JOBS:-4}

if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DKELVARS_LIBFUZZER=ON -DKELVARS_TESTS=ON "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target ui_ext_skin_libfuzzer -j"$jobs" >/dev/null

mkdir -p "$out/corpus" "$out/seeds" "$out/artifacts"
# Seeds: the first byte picks the number of families, the next each
# family's kind (list, tree, combo, extended list, menu, plain box).
for family in 0 1 2 3 4 5; do
  printf "\\x03\\x0$family\\x05\\x02\\x07\\x01\\x03\\x04\\x00\\x02\\x06\\x01" >"$out/seeds/family$family"
done

cd "$out"
exec "$build/tests/ui/ext/ui_ext_skin_libfuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
  -max_len=4096 -artifact_prefix="$out/artifacts/" "$@" "$out/corpus" "$out/seeds"
