// Fuzz target of the animated image's GIF decoding: the block scan, its
// memory bound and the frame decoder over the same bytes, as the control
// runs them; every byte of the frames both saw is read. Built as a
// libFuzzer target by run-gif-fuzz.sh (KELVARS_LIBFUZZER) and run over the
// made and damaged files of gif_test.cpp.
#include <cstddef>
#include <cstdint>

#include "ui/ext/gif/gif_decode.h"

int FuzzGifFrames(const std::uint8_t* data, std::size_t size) {
  const auto gif = DuiLib::DecodeGifPixels(data, size);
  if (!gif) return 0;
  unsigned sum = 0;
  for (std::uint8_t byte : gif->rgba) sum += byte;
  for (int delay : gif->delays_cs) sum += static_cast<unsigned>(delay);
  return sum == 0xFFFFFFFFu ? 1 : 0;
}

#ifdef KELVARS_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzGifFrames(data, size);
  return 0;
}
#endif
