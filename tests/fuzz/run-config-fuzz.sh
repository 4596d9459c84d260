#!/usr/bin/env bash
# Builds and runs the libFuzzer target of the configuration readers
# (tests/fuzz/config_fuzz.cpp): the parameter block reader, the parameter
# JSON merge and conversion, and the command-line option parser.
#
#   tests/fuzz/run-config-fuzz.sh [seconds] [extra libFuzzer flags...]
#
# Needs clang with libFuzzer (Debian's clang). Opt-in: not part of the
# default build or of CI. The target's own sources are compiled by clang with
# the fuzzer, ASan and UBSan instrumentation; the helpers it calls from the
# os and platform libraries (UTF-8 conversion, MD5) come uninstrumented from
# a GCC build folder, KELVARS_BUILD (default build-fuzz-gcc, configured and
# built here when missing). Seeds are made with the stamping tool of that
# build. The run stops after the given seconds (default 60); findings land in
# the output folder, KELVARS_FUZZ_OUT (default build-config-fuzz).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
build=${KELVARS_BUILD:-$root/build-fuzz-gcc}
out=${KELVARS_FUZZ_OUT:-$root/build-config-fuzz}
jobs=${KELVARS_JOBS:-4}

source "$root/tests/fuzz/gcc-libs.sh"
build_gcc_libs kelvars_stamp

mkdir -p "$out/corpus" "$out/seeds" "$out/artifacts"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" \
  "$root/tests/fuzz/config_fuzz.cpp" \
  "$root/global_config/param_block.cpp" \
  "$root/global_config/cmdline_parser.cpp" \
  "$root/global_config/config_options.cpp" \
  "$root/global_config/install_params.cpp" \
  "${gcc_libs[@]}" -lfmt -lcurl -lssl -lcrypto -lz -lsqlite3 -lpthread -o "$out/config_fuzz"

# Seeds: a stamped program tail, a merge pair and an option line.
stamp=$(find "$build/tools" -name kelvars-stamp -type f | head -n1)
printf 'MZ program body' >"$out/seeds/program"
"$stamp" "$out/seeds/program" "$out/seeds/stamped" \
  --json '{"channel_id":5,"report_info":{"a":1},"carousel_image_url":["u"],"client_pseudo_protocol":"kelvars://x?rid=1"}' \
  --pad 3
{ printf '\001'; cat "$out/seeds/stamped"; } >"$out/seeds/block"
printf '\002{"channel_id":5,"report_info":{"a":1,"b":2}}\000{"report_info":{"b":3},"install_mode":true}' >"$out/seeds/merge"
printf '\000--mode=2\000--force-channel\000123\000--download-directory=\000-m\000--from-source={}' >"$out/seeds/options"
rm -f "$out/seeds/program" "$out/seeds/stamped"

cd "$out"
exec ./config_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -artifact_prefix="$out/artifacts/" "$@" "$out/corpus" "$out/seeds"
