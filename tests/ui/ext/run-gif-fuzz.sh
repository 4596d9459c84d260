#!/usr/bin/env bash
# Builds and runs the libFuzzer target of the animated image's GIF decoding
# (tests/ui/ext/gif_fuzz.cpp: the block scan and the frame decoder):
#
#   tests/ui/ext/run-gif-fuzz.sh [seconds] [extra libFuzzer flags...]
#
# Needs clang with libFuzzer (Debian's clang). Opt-in: not part of the
# default build or of CI. The scan, the decoder and the image library's
# decoder itself are compiled with the fuzzer, ASan and UBSan
# instrumentation. Seeds are GIF files made as the tests make them. The run
# stops after the given seconds (default 60); findings land in the output
# folder, KELVARS_FUZZ_OUT (default build-gif-fuzz).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
seconds=${1:-60}
shift || true
out=${KELVARS_FUZZ_OUT:-$root/build-gif-fuzz}
mkdir -p "$out/corpus" "$out/seeds" "$out/artifacts"

stb_impl="$out/stb_image_impl.c"
printf '#define STB_IMAGE_IMPLEMENTATION\n#include <stb/stb_image.h>\n' >"$stb_impl"
clang -g -O1 -fsanitize=fuzzer-no-link,address,undefined -c "$stb_impl" -o "$out/stb_image_impl.o"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DKELVARS_LIBFUZZER -I"$root" \
  "$root/tests/ui/ext/gif_fuzz.cpp" "$root/ui/ext/gif/gif_decode.cpp" "$root/ui/ext/gif/gif_scan.cpp" \
  "$out/stb_image_impl.o" -o "$out/ui_gif_fuzz"

# Seeds: the fixtures of the tests, whole and damaged.
cat >"$out/seeds.cpp" <<'CPP'
#include <cstdio>
#include <string>
#include "tests/ui/ext/gif_fixture.h"
int main(int, char** argv) {
  using ui_test::MakeGif;
  const std::vector<std::vector<unsigned char>> seeds = {
      MakeGif(4, 3, {{0, 10}, {1, 0}, {2, 5}}), MakeGif(3, 2, {{0, 7}, {1, std::nullopt}, {2, 3}}),
      MakeGif(3, 2, {{0, 4}, {1, 20, 2}, {2, 3}}), MakeGif(3, 2, {{0, 4}, {1, 6, 6}}),
      MakeGif(5, 4, {{0, 10}, {1, 0}, {2, 5}}, false), MakeGif(1, 1, {{3, 1}})};
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const std::string name = std::string(argv[1]) + "/seed" + std::to_string(i) + ".gif";
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
      std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
      std::fclose(f);
    }
  }
}
CPP
clang++ -std=c++20 -O1 -I"$root" "$out/seeds.cpp" "$root/tests/ui/ext/gif_fixture.cpp" -o "$out/gif_seeds"
"$out/gif_seeds" "$out/seeds"

cd "$out"
exec ./ui_gif_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$out/artifacts/" "$@" "$out/corpus" "$out/seeds"
