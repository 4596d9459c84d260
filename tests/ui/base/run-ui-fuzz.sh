#!/usr/bin/env bash
# Builds and runs a libFuzzer target of the UI library's skin readers:
#
#   tests/ui/base/run-ui-fuzz.sh zip|markup [seconds] [extra libFuzzer flags...]
#
# zip: the skin zip reader (tests/ui/base/zip_fuzz.cpp); markup: the markup
# parser (tests/ui/base/markup_fuzz.cpp). Needs clang with libFuzzer (Debian's
# clang). Opt-in: not part of the default build or of CI. The UI library's
# first folder (ui/base, where both readers live) is compiled by clang with
# the fuzzer, ASan and UBSan instrumentation; the os libraries come
# uninstrumented from a GCC build folder, KELVARS_BUILD (default
# build-fuzz-gcc, configured and built here when missing). The run stops
# after the given seconds (default 60); findings land in the output folder,
# KELVARS_FUZZ_OUT (default build-ui-fuzz-<target>).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
target=${1:?usage: run-ui-fuzz.sh zip|markup [seconds]}
shift
seconds=${1:-60}
shift || true
case "$target" in
  zip) source_file=zip_fuzz.cpp ;;
  markup) source_file=markup_fuzz.cpp ;;
  *) echo "unknown target $target" >&2; exit 2 ;;
esac
build=${KELVARS_BUILD:-$root/build-fuzz-gcc}
out=${KELVARS_FUZZ_OUT:-$root/build-ui-fuzz-$target}
jobs=${KELVARS_JOBS:-3}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
# The os libraries that ui/base links, built by building it.
cmake --build "$build" --target kelvars_ui_base -j"$jobs" >/dev/null
os_libs=("$build"/os/*/libkelvars_os_*.a)

mkdir -p "$out/corpus" "$out/seeds" "$out/artifacts"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DKELVARS_LIBFUZZER -I"$root" \
  "$root/tests/ui/base/$source_file" "$root"/ui/base/*.cpp \
  -Wl,--start-group "${os_libs[@]}" -Wl,--end-group -lfmt -lsqlite3 -lcurl -lssl -lcrypto -lz -lpthread \
  -o "$out/ui_${target}_fuzz"
clang++ -std=c++20 -O1 -I"$root" "$root/tests/ui/base/fuzz_seeds.cpp" "$root/tests/ui/base/fuzz_inputs.cpp" \
  "$root/tests/ui/support/zip_builder.cpp" -lz -o "$out/fuzz_seeds"
"$out/fuzz_seeds" "$target" "$out/seeds"

cd "$out"
exec "./ui_${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -artifact_prefix="$out/artifacts/" "$@" "$out/corpus" "$out/seeds"
