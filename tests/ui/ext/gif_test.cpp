// The animated image: frames and delays decoded from GIF files made here
// (delays 10, 0 and 5 give 100, 100 and 50 ms), damaged files (control
// extensions missing or too short, files cut at every length, canvases too
// large) decoded without reading outside their bytes, and the control on a
// headless window under the virtual clock: each frame on screen for its own
// delay, hiding, a new image, a single frame, autosize, and no input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/file/host_path.h"
#include "tests/support/test_machine.h"
#include "tests/ui/ext/gif_fixture.h"
#include "tests/ui/support/pm_fixture.h"
#include "tests/ui/support/png_fixture.h"
#include "ui/ext/gif/gif_anim.h"
#include "ui/ext/gif/gif_decode.h"
#include "ui/ext/gif/gif_image.h"
#include "ui/ext/gif/gif_scan.h"

// The fuzz target's entry (gif_fuzz.cpp).
int FuzzGifFrames(const std::uint8_t* data, std::size_t size);

namespace {

using namespace DuiLib;
using ui_test::GifFrameSpec;
using ui_test::MakeGif;

std::vector<int> Delays(const CGifImage& image) {
  std::vector<int> out;
  for (std::size_t i = 0; i < image.FrameCount(); ++i) out.push_back(image.DelayMs(i));
  return out;
}

std::unique_ptr<CGifImage> Decode(const std::vector<unsigned char>& bytes) {
  return CGifImage::Decode(bytes.data(), bytes.size());
}

TEST(GifImageTest, FramesAndTheirDelays) {
  const auto gif = MakeGif(4, 3, {{0, 10}, {1, 0}, {2, 5}});
  const auto image = Decode(gif);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 4);
  EXPECT_EQ(image->Height(), 3);
  EXPECT_EQ(Delays(*image), (std::vector<int>{100, 100, 50}));
  EXPECT_EQ(image->DelayMs(3), 100);  // outside the frames
  EXPECT_EQ(image->Frame(3), nullptr);
}

TEST(GifImageTest, DamagedControlExtensionsGiveEachFrameItsOwnDelay) {
  struct Case {
    const char* what;
    std::vector<GifFrameSpec> frames;
    std::vector<int> delays;
  };
  const Case cases[] = {
      // A frame without an extension does not inherit the delay before it.
      {"missing", {{0, 7}, {1, std::nullopt}, {2, 3}}, {70, 100, 30}},
      {"none at all", {{0, std::nullopt}, {1, std::nullopt}}, {100, 100}},
      // Too short to hold a delay, or of a size it never has: the decoder
      // stops at it, the frames before it stay.
      {"short", {{0, 4}, {1, 20, 2}, {2, 3}}, {40}},
      {"long", {{0, 4}, {1, 6, 6}, {2, 3}}, {40}},
  };
  for (const Case& c : cases) {
    const auto image = Decode(MakeGif(3, 2, c.frames));
    ASSERT_NE(image, nullptr) << c.what;
    EXPECT_EQ(Delays(*image), c.delays) << c.what;
  }
}

TEST(GifImageTest, RestoringThePreviousFrameIsDecodedAsRestoringTheBackground) {
  // The decoder reads the frame before from memory it has let go when a
  // frame asks for disposal method 3; such frames are decoded with method 2.
  const auto gif = MakeGif(4, 4, {{0, 5, 4, 3}, {1, 5, 4, 3}, {2, 5, 4, 3}, {3, 5, 4, 3}, {0, 5, 4, 3}});
  const auto scan = ScanGif(gif.data(), gif.size());
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->restore_previous_at.size(), 5u);
  const auto pixels = DecodeGifPixels(gif.data(), gif.size());
  ASSERT_TRUE(pixels);
  ASSERT_EQ(pixels->FrameCount(), 5u);
  EXPECT_EQ(pixels->Frame(3)[0], 255);  // white: the fourth frame's own colour
  EXPECT_EQ(pixels->Frame(1)[1], 255);  // green
}

TEST(GifImageTest, FilesCutAtEveryLengthStayInsideTheirBytes) {
  const auto gif = MakeGif(5, 4, {{0, 10}, {1, 0}, {2, 5}}, false);
  for (std::size_t n = 0; n <= gif.size(); ++n) {
    // Each prefix in a buffer of its own size, so that ASan sees any read
    // past it.
    const std::vector<unsigned char> cut(gif.begin(), gif.begin() + static_cast<long>(n));
    const auto scan = ScanGif(cut.data(), cut.size());
    const auto image = CGifImage::Decode(cut.data(), cut.size());
    if (scan) {
      EXPECT_LE(scan->delays_cs.size(), 3u) << n;
    }
    if (image) {
      EXPECT_LE(image->FrameCount(), 3u) << n;
    }
  }
  EXPECT_EQ(Decode(gif)->FrameCount(), 3u);  // no trailer: the frames still count
}

// The fuzz target's entry over the made files and their damaged forms.
TEST(GifImageTest, FuzzEntryTakesTheMadeFiles) {
  for (const auto& gif : {MakeGif(4, 3, {{0, 10}, {1, 0}, {2, 5}}), MakeGif(3, 2, {{0, 4}, {1, 20, 2}, {2, 3}}),
                          MakeGif(2, 2, {{0, 1, 4, 3}, {1, 1, 4, 3}, {2, 1, 4, 3}}, false)}) {
    EXPECT_EQ(FuzzGifFrames(gif.data(), gif.size()), 0);
    EXPECT_EQ(FuzzGifFrames(gif.data(), gif.size() / 2), 0);
  }
}

TEST(GifImageTest, RefusedData) {
  EXPECT_EQ(CGifImage::Decode(nullptr, 0), nullptr);
  const std::vector<unsigned char> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e', '!', '!'};
  EXPECT_EQ(Decode(text), nullptr);
  // A canvas whose frames would take more than the allowed memory is
  // refused before any pixel is decoded.
  auto huge = MakeGif(1, 1, {{0, 1}, {1, 1}, {2, 1}});
  huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;  // 65535 x 65535
  EXPECT_EQ(Decode(huge), nullptr);
  auto big = MakeGif(1, 1, {{0, 1}, {1, 1}});
  big[6] = big[8] = 0x00;
  big[7] = big[9] = 0x10;  // 4096 x 4096 x 2 frames: 128 MiB
  EXPECT_EQ(Decode(big), nullptr);
  // Not a GIF: one frame from the image decoder.
  const auto png = ui_test::SolidPng(6, 2, 0x00FF00FF);
  const auto single = Decode(png);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->FrameCount(), 1u);
  EXPECT_EQ(single->Width(), 6);
}

// A GIF control over a 40 x 20 headless window; the images are files under
// a temporary folder, named by their Windows paths.
class GifAnimTest : public ui_test::PaintManagerTest {
 protected:
  std::wstring Write(const char* name, const std::vector<unsigned char>& bytes) {
    const std::filesystem::path p = dir_.path() / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return os::FromHostPath(p);
  }
  void Open(const std::wstring& image, std::vector<std::pair<const wchar_t*, const wchar_t*>> attributes = {}) {
    MakeWindow(40, 20);
    gif_ = new CGifAnimUI;
    gif_->SetAttribute(L"bkimage", image.c_str());
    for (const auto& [name, value] : attributes) gif_->SetAttribute(name, value);
    pm_.AttachDialog(gif_);
    Pump();
  }
  // The colour at the window's centre.
  std::string Shown() {
    const os::gui::PresentedImage* image = driver_.backend().Presented(hwnd_);
    if (!image) return "none";
    const std::size_t at = static_cast<std::size_t>(10 * image->width + 20) * 4;
    const std::uint32_t pixel = image->pixels[at] | image->pixels[at + 1] << 8 | image->pixels[at + 2] << 16;
    return gui_test::Hex(pixel | 0xFF000000);
  }
  testing_support::TempDir dir_;
  CGifAnimUI* gif_ = nullptr;
};

TEST_F(GifAnimTest, EachFrameStaysForItsOwnDelay) {
  Open(Write("a.gif", MakeGif(4, 2, {{0, 10}, {1, 0}, {2, 5}})));
  ASSERT_EQ(gif_->GetFrameCount(), 3u);
  EXPECT_TRUE(gif_->IsPlaying());
  // Time line of 100 + 100 + 50 ms, repeating: (ms into it, frame, colour).
  struct Step {
    int advance;
    std::size_t frame;
    const char* colour;
  };
  const Step steps[] = {{0, 0, "FFFF0000"},   {99, 0, "FFFF0000"}, {1, 1, "FF00FF00"}, {99, 1, "FF00FF00"},
                        {1, 2, "FF0000FF"},   {49, 2, "FF0000FF"}, {1, 0, "FFFF0000"}, {100, 1, "FF00FF00"},
                        {100, 2, "FF0000FF"}, {50, 0, "FFFF0000"}};
  int at = 0;
  for (const Step& s : steps) {
    driver_.Advance(static_cast<std::uint64_t>(s.advance));
    Pump();
    at += s.advance;
    EXPECT_EQ(gif_->GetCurrentFrame(), s.frame) << at << " ms";
    EXPECT_EQ(Shown(), s.colour) << at << " ms";
  }
}

TEST_F(GifAnimTest, HidingStopsAndResetsShowingPlaysFromTheStart) {
  Open(Write("a.gif", MakeGif(4, 2, {{0, 10}, {1, 10}, {2, 10}})));
  driver_.Advance(150);
  ASSERT_EQ(gif_->GetCurrentFrame(), 1u);
  gif_->SetVisible(false);
  EXPECT_FALSE(gif_->IsPlaying());
  EXPECT_EQ(gif_->GetCurrentFrame(), 0u);
  driver_.Advance(300);
  EXPECT_EQ(gif_->GetCurrentFrame(), 0u);
  gif_->SetVisible(true);
  EXPECT_TRUE(gif_->IsPlaying());
  driver_.Advance(100);
  EXPECT_EQ(gif_->GetCurrentFrame(), 1u);
}

TEST_F(GifAnimTest, NewImageStopsTheOldAndLoadsAtThePaint) {
  const std::wstring first = Write("a.gif", MakeGif(4, 2, {{0, 10}, {1, 10}}));
  const std::wstring second = Write("b.gif", MakeGif(4, 2, {{3, 10}, {2, 10}, {1, 10}}));
  Open(first);
  driver_.Advance(100);
  gif_->SetBkImage(first.c_str());  // the same name: nothing
  EXPECT_EQ(gif_->GetCurrentFrame(), 1u);
  gif_->SetBkImage(second.c_str());
  EXPECT_FALSE(gif_->IsPlaying());
  EXPECT_EQ(gif_->GetFrameCount(), 0u);
  Pump();  // the paint loads it and autoplay starts it
  EXPECT_EQ(gif_->GetFrameCount(), 3u);
  EXPECT_TRUE(gif_->IsPlaying());
  EXPECT_EQ(Shown(), "FFFFFFFF");
}

TEST_F(GifAnimTest, SingleFrameNeverAnimatesAndAutosizeTakesTheImageSize) {
  Open(Write("one.gif", MakeGif(12, 4, {{2, 10}})), {{L"autosize", L"true"}});
  EXPECT_EQ(gif_->GetFrameCount(), 1u);
  EXPECT_FALSE(gif_->IsPlaying());
  EXPECT_EQ(gif_->GetFixedWidth(), 12);
  EXPECT_EQ(gif_->GetFixedHeight(), 4);
  EXPECT_FALSE(pm_.KillTimer(gif_, CGifAnimUI::kFrameTimer));
}

TEST_F(GifAnimTest, NoAutoplayAndNoInput) {
  Open(Write("a.gif", MakeGif(4, 2, {{0, 10}, {1, 10}})), {{L"autoplay", L"false"}});
  EXPECT_FALSE(gif_->IsPlaying());
  EXPECT_EQ(gif_->GetControlFlags(), 0u);
  driver_.Click(X(20), Y(10));
  driver_.Key(0x41);
  driver_.Wheel(X(20), Y(10), 120);
  Pump();
  EXPECT_FALSE(gif_->IsPlaying());
  EXPECT_EQ(gif_->GetCurrentFrame(), 0u);
  gif_->PlayGif();
  EXPECT_TRUE(gif_->IsPlaying());
}

TEST_F(GifAnimTest, MissingImageDrawsNothing) {
  Open(L"C:\\no\\such.gif");
  EXPECT_EQ(gif_->GetFrameCount(), 0u);
  EXPECT_FALSE(gif_->IsPlaying());
}

}  // namespace
