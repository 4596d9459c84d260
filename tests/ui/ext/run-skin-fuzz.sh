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
# Seeds: the first byte picks the number of families, the next the first
# family's kind (list, tree, combo, extended list, menu, plain box); the
# rest, fixed pseudo-random bytes, make the other choices of a whole round.
python3 - "$out/seeds" <<'PY'
import random, sys
for family in range(6):
    rng = random.Random(family)
    with open(f"{sys.argv[1]}/family{family}", "wb") as f:
        f.write(bytes([3, family]) + bytes(rng.randrange(256) for _ in range(510)))
PY

# fontconfig's process-wide caches, made on the first text drawn and freed
# only at exit, are not the code under test's.
printf 'leak:libfontconfig\n' >"$out/lsan.supp"
export LSAN_OPTIONS="suppressions=$out/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

cd "$out"
exec "$build/tests/ui/ext/ui_ext_skin_libfuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
  -max_len=4096 -len_control=0 -artifact_prefix="$out/artifacts/" "$@" "$out/corpus" "$out/seeds"
