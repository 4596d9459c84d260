// GIF files made in the test: a four-colour global table (red, green, blue,
// white), one-colour frames, and the blocks a test wants damaged.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace ui_test {

struct GifFrameSpec {
  int colour = 0;               // index into red, green, blue, white
  std::optional<int> delay_cs;  // none: no graphic control extension
  int control_length = 4;       // the extension's declared block size
  int disposal = 0;             // the extension's disposal method
};

std::vector<unsigned char> MakeGif(int width, int height, const std::vector<GifFrameSpec>& frames, bool trailer = true);

}  // namespace ui_test
