#!/usr/bin/env bash
# Builds and runs the libFuzzer target of the readers of incoming IPC
# packets and message bodies (tests/fuzz/ipc_body_fuzz.cpp).
#
#   tests/fuzz/run-ipc-fuzz.sh [seconds] [extra libFuzzer flags...]
#
# Needs clang with libFuzzer (Debian's clang). Opt-in: not part of the
# default build or of CI. The readers' sources (the message bodies, the
# packet, the JSON member rules) are compiled by clang with the fuzzer, ASan
# and UBSan instrumentation, UBSan's float-to-integer cast check included;
# the libraries under them come uninstrumented from a GCC build folder,
# KELVARS_BUILD (default build-fuzz-gcc, configured and built here when
# missing). Seeds are a valid body of each message and a whole packet.
# Findings land in KELVARS_FUZZ_OUT (default build-ipc-fuzz).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
build=${KELVARS_BUILD:-$root/build-fuzz-gcc}
out=${KELVARS_FUZZ_OUT:-$root/build-ipc-fuzz}
jobs=${KELVARS_JOBS:-4}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
os_libs=(kelvars_os_base kelvars_os_file kelvars_os_kernel kelvars_os_registry kelvars_os_net kelvars_os_shell
  kelvars_os_probes)
cmake --build "$build" --target kelvars_platform "${os_libs[@]}" -j"$jobs" >/dev/null

mkdir -p "$out/corpus" "$out/seeds" "$out/artifacts"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined,float-cast-overflow -fno-sanitize-recover=all \
  -I"$root" \
  "$root/tests/fuzz/ipc_body_fuzz.cpp" "$root/impl/install/ipc_messages.cpp" "$root/common/data/service_json.cpp" \
  "$root/ipc/packet/ipc_packet.cpp" "$root/ipc/packet/client_type.cpp" \
  -Wl,--start-group "$build/platform/libkelvars_platform.a" $(find "$build/os" -name 'libkelvars_os_*.a') \
  -Wl,--end-group -lfmt -lcurl -lssl -lcrypto -lz -lsqlite3 -lpthread -o "$out/ipc_body_fuzz"

# Seeds: the first byte chooses the reader (see ipc_body_fuzz.cpp).
printf '\000{"app_id":"a","state":"s","progress":"1","completed_size":"1","total_size":"2","download_speed":"0","is_installing_engine":false,"app_type":2,"engine_name":"e"}' >"$out/seeds/app_state"
printf '\001{"code":1.9,"app_id":"a","source":"Sarnu"}' >"$out/seeds/ctrl"
printf '\002{"app_id":"a","pseudo_protocol":"kelvars://client/windowActive","show":true}' >"$out/seeds/params"
printf '\003{"channel_id":2000}' >"$out/seeds/query"
printf '\020{"from":20001,"to":10008,"msg_id":50002,"data":{"code":2},"uac":true,"send_time_us":1}' >"$out/seeds/packet"

cd "$out"
exec ./ipc_body_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -artifact_prefix="$out/artifacts/" "$@" "$out/corpus" "$out/seeds"
