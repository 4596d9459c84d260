// Marked-up text through real pixels: each case is compared with the same
// runs drawn one by one with TextOutW in the fonts, colours and positions
// that the tags call for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/gui/raster/objects.h"
#include "os/gui/text/fonts.h"
#include "os/gui/text/text_out.h"
#include "tests/os/gui/support/pixel_test.h"
#include "tests/support/test_machine.h"
#include "tests/ui/support/png_fixture.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace {

using DuiLib::CPaintManagerUI;
using DuiLib::CRenderEngine;
using DuiLib::CUIString;
using gui_test::Dib;
using gui_test::Hex;

constexpr wchar_t kFace[] = L"Microsoft YaHei";
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// The position of the first pixel that differs, or "" when none does.
std::string FirstDifference(const Dib& a, const Dib& b) {
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.At(x, y) != b.At(x, y)) {
        return std::to_string(x) + "," + std::to_string(y) + ": " + Hex(a.At(x, y)) + " vs " + Hex(b.At(x, y));
      }
    }
  }
  return "";
}

int Count(const Dib& dib, std::uint32_t pixel) {
  int n = 0;
  for (int y = 0; y < dib.height(); ++y) {
    for (int x = 0; x < dib.width(); ++x) n += dib.At(x, y) == pixel;
  }
  return n;
}

os::TEXTMETRICW Metrics(os::HDC dc, os::HFONT font) {
  os::HGDIOBJ old = os::SelectObject(dc, font);
  os::TEXTMETRICW tm{};
  os::GetTextMetricsW(dc, &tm);
  os::SelectObject(dc, old);
  return tm;
}

int Width(os::HDC dc, os::HFONT font, const std::wstring& text) {
  os::HGDIOBJ old = os::SelectObject(dc, font);
  os::SIZE size{};
  os::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  os::SelectObject(dc, old);
  return size.cx;
}

// One run of the expected drawing.
struct TextRun {
  std::wstring text;
  int font = 0;  // index into the fixture's fonts
  std::uint32_t colour = 0xFF000000;
  int x = -1;  // -1: right after the previous run
  bool selected = false;
};

class RenderHtmlTest : public gui_test::PixelTest {
 protected:
  // Fonts 0 plain, 1 bold, 2 underlined, 3 italic (all of one face and
  // size), 4 a larger size of the face, 5 bold under another name of it.
  void SetUp() override {
    fonts_ = {pm_.AddFont(0, kFace, 14, false, false, false), pm_.AddFont(1, kFace, 14, true, false, false),
              pm_.AddFont(2, kFace, 14, false, true, false),  pm_.AddFont(3, kFace, 14, false, false, true),
              pm_.AddFont(4, kFace, 22, false, false, false), pm_.AddFont(5, L"微软雅黑", 14, true, false, false)};
  }

  // Draws the runs on one line whose height is the tallest of their fonts,
  // each text's bottom on the line's bottom.
  void DrawRuns(const Dib& dib, const std::vector<TextRun>& runs, int top = 0) {
    int height = 0;
    for (const TextRun& r : runs) {
      const os::TEXTMETRICW tm = Metrics(dib.dc(), fonts_[r.font]);
      height = std::max<int>(height, tm.tmHeight + tm.tmExternalLeading);
    }
    os::SetBkColor(dib.dc(), os::RGB(0xBA, 0xE4, 0xFF));
    int x = 0;
    for (const TextRun& r : runs) {
      if (r.x >= 0) x = r.x;
      const os::TEXTMETRICW tm = Metrics(dib.dc(), fonts_[r.font]);
      os::HGDIOBJ old = os::SelectObject(dib.dc(), fonts_[r.font]);
      os::SetBkMode(dib.dc(), r.selected ? os::OPAQUE : os::TRANSPARENT);
      os::SetTextColor(dib.dc(), os::RGB((r.colour >> 16) & 0xFF, (r.colour >> 8) & 0xFF, r.colour & 0xFF));
      os::TextOutW(dib.dc(), x, top + height - tm.tmHeight - tm.tmExternalLeading, r.text.c_str(),
                   static_cast<int>(r.text.size()));
      os::SelectObject(dib.dc(), old);
      x += Width(dib.dc(), fonts_[r.font], r.text);
    }
  }

  int LineHeight(int font = 0) {
    Dib probe(1, 1);
    const os::TEXTMETRICW tm = Metrics(probe.dc(), fonts_[font]);
    return tm.tmHeight + tm.tmExternalLeading;
  }
  int TextWidth(const std::wstring& text, int font = 0) {
    Dib probe(1, 1);
    return Width(probe.dc(), fonts_[font], text);
  }

  os::RECT Measure(const wchar_t* text, os::RECT rect, unsigned style) {
    Dib probe(1, 1);
    int links = 0;
    CRenderEngine::DrawHtmlText(probe.dc(), &pm_, rect, text, 0xFF000000, nullptr, nullptr, links, 0,
                                style | os::DT_CALCRECT);
    return rect;
  }

  CPaintManagerUI pm_;
  std::vector<os::HFONT> fonts_;
};

TEST_F(RenderHtmlTest, TagsGiveTheRunsTheirFontColourAndPlace) {
  const std::uint32_t red = 0xFFFF0000;
  struct Case {
    const wchar_t* markup;
    std::vector<TextRun> runs;
  } const cases[] = {
      {L"<b>bold</b> plain", {{L"bold", 1}, {L" ", 0}, {L"plain", 0}}},
      {L"{b}bold{/b}", {{L"bold", 1}}},
      {L"{c #FF0000}red{/c}x", {{L"red", 0, red}, {L"x", 0}}},
      {L"<c FF0000>red</c>x", {{L"red", 0, red}, {L"x", 0}}},
      {L"a<3 b", {{L"a", 0}, {L"<3 b", 0}}},
      {L"<{>x<}>{<}{>}", {{L"{", 0}, {L"x", 0}, {L"}", 0}, {L"<", 0}, {L">", 0}}},
      {L"<u>under</u>-<f 4>big</f>", {{L"under", 2}, {L"-", 0}, {L"big", 4}}},
      {L"<f 微软雅黑 14 BOLD>fb</f>z", {{L"fb", 5}, {L"z", 0}}},
      {L"<f 1>f1</f>z", {{L"f1", 1}, {L"z", 0}}},
      {L"<x 30>moved", {{L"moved", 0, 0xFF000000, 30}}},
      {L"<r><b>raw{c 1}</r>!", {{L"<b>raw{c 1}", 0}, {L"!", 0}}},
      {L"<q>ignored</q>", {{L"ignored", 0}}},
      // Every closing tag pops what its opening pushed, also when the font
      // already had the style.
      {L"<b><b>x</b>y</b>z", {{L"x", 1}, {L"y", 1}, {L"z", 0}}},
      {L"<s>sel</s>n", {{L"sel", 0, 0xFF000000, -1, true}, {L"n", 0}}},
      {L"end <i>it", {{L"end ", 0}, {L"it", 3}}},
      {L"</b>stray", {{L"stray", 0}}},
  };
  for (const Case& c : cases) {
    const std::string name(c.markup, c.markup + std::wcslen(c.markup));
    SCOPED_TRACE(name);
    Dib html(200, 40, true, kWhite);
    Dib expected(200, 40, true, kWhite);
    Watch(html, "html");
    Watch(expected, "expected");
    os::RECT rect{0, 0, 200, 40};
    int links = 0;
    CRenderEngine::DrawHtmlText(html.dc(), &pm_, rect, c.markup, 0xFF000000, nullptr, nullptr, links, 0,
                                os::DT_SINGLELINE);
    DrawRuns(expected, c.runs);
    EXPECT_EQ(FirstDifference(html, expected), "");
  }
  // The variants found were the registered ones: no new font was made.
  EXPECT_EQ(pm_.FindFont(kFace, 14, true, true, false), nullptr);
}

TEST_F(RenderHtmlTest, NewFontVariantsTakeFreeIdsAndReplaceNoFont) {
  os::HFONT taken = pm_.AddFont(0x4000, kFace, 9, false, false, false);
  Dib dib(200, 40, true, kWhite);
  os::RECT rect{0, 0, 200, 40};
  int links = 0;
  CRenderEngine::DrawHtmlText(dib.dc(), &pm_, rect, L"<f 4><b><i>x</i></b></f>", 0, nullptr, nullptr, links, 0, 0);
  EXPECT_EQ(pm_.GetFont(0x4000), taken);
  EXPECT_EQ(pm_.GetFont(0), fonts_[0]);
  EXPECT_NE(pm_.FindFont(kFace, 22, true, false, false), nullptr);
  EXPECT_NE(pm_.FindFont(kFace, 22, true, false, true), nullptr);
}

TEST_F(RenderHtmlTest, LinksFillTheirSlotsAcrossLinesAndHoverChangesTheColour) {
  const int h = LineHeight();
  const int go = TextWidth(L"go", 2);
  os::RECT rects[2] = {};
  CUIString targets[2];
  {
    Dib dib(200, 40, true, kWhite);
    os::RECT rect{0, 0, 200, 40};
    int count = 2;
    CRenderEngine::DrawHtmlText(dib.dc(), &pm_, rect, L"<a target>go</a>", 0, rects, targets, count, 0, 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(std::wstring(targets[0].GetData()), L"target");
    EXPECT_EQ(rects[0].left, 0);
    EXPECT_EQ(rects[0].top, 0);
    EXPECT_EQ(rects[0].right, go);
    EXPECT_EQ(rects[0].bottom, h);
    // The text colour 0 draws the link in the default link colour, underlined.
    Dib expected(200, 40, true, kWhite);
    DrawRuns(expected, {{L"go", 2, pm_.GetDefaultLinkFontColor()}});
    EXPECT_EQ(FirstDifference(dib, expected), "");
  }
  {
    pm_.SetMousePos({go / 2, h / 2});
    Dib dib(200, 40, true, kWhite);
    Watch(dib, "hover");
    os::RECT rect{0, 0, 200, 40};
    int count = 2;
    CRenderEngine::DrawHtmlText(dib.dc(), &pm_, rect, L"<a other>x</a><a target>go</a>", 0, rects, targets, count, 0,
                                0);
    Dib expected(200, 40, true, kWhite);
    DrawRuns(expected, {{L"x", 2, pm_.GetDefaultLinkFontColor()}, {L"go", 2, pm_.GetDefaultLinkHoverFontColor()}});
    EXPECT_EQ(FirstDifference(dib, expected), "");
    EXPECT_EQ(count, 2);
  }
  pm_.SetMousePos({-1, -1});
  // A link that wraps fills two slots with the same target, one per line.
  const int width = TextWidth(L"aaa bbb ");
  os::RECT slots[3] = {};
  CUIString names[3];
  Dib dib(width, 3 * h, true, kWhite);
  os::RECT rect{0, 0, width, 3 * h};
  int count = 3;
  CRenderEngine::DrawHtmlText(dib.dc(), &pm_, rect, L"aaa <a t>bbb ccc</a> d", 0xFF000000, slots, names, count, 0,
                              os::DT_WORDBREAK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(std::wstring(names[0].GetData()), L"t");
  EXPECT_EQ(std::wstring(names[1].GetData()), L"t");
  EXPECT_EQ(slots[0].left, TextWidth(L"aaa "));
  EXPECT_EQ(slots[0].top, 0);
  EXPECT_EQ(slots[0].bottom, h);
  EXPECT_EQ(slots[1].left, 0);
  EXPECT_EQ(slots[1].top, h);
  EXPECT_EQ(slots[1].right, TextWidth(L"ccc", 2));
  EXPECT_EQ(slots[1].bottom, 2 * h);
  // With one slot the continuation gets no rect; nothing else changes.
  int one = 1;
  os::RECT single[1] = {};
  CUIString single_name[1];
  CRenderEngine::DrawHtmlText(dib.dc(), &pm_, rect, L"aaa <a t>bbb ccc</a> d", 0xFF000000, single, single_name, one, 0,
                              os::DT_WORDBREAK);
  EXPECT_EQ(one, 1);
  EXPECT_EQ(single[0].right, slots[0].right);
}

TEST_F(RenderHtmlTest, LineBreaksWrappingAndEllipsis) {
  const int h = LineHeight();
  // Word break: the blank stays on the first line.
  const int hello = TextWidth(L"hello ");
  const os::RECT wrapped = Measure(L"hello me", {0, 0, hello + 3, 200}, os::DT_WORDBREAK);
  EXPECT_EQ(wrapped.bottom, 2 * h);
  EXPECT_EQ(wrapped.right, hello);
  {
    Dib html(hello + 3, 2 * h, true, kWhite);
    Dib expected(hello + 3, 2 * h, true, kWhite);
    Watch(html, "wrapped");
    os::RECT rect{0, 0, hello + 3, 2 * h};
    int links = 0;
    CRenderEngine::DrawHtmlText(html.dc(), &pm_, rect, L"hello me", 0xFF000000, nullptr, nullptr, links, 0,
                                os::DT_WORDBREAK);
    DrawRuns(expected, {{L"hello ", 0}});
    DrawRuns(expected, {{L"me", 0}}, h);
    EXPECT_EQ(FirstDifference(html, expected), "");
  }
  // A run at the left edge keeps the character that crosses the edge; one
  // further right gives it to the next line.
  const int aa = TextWidth(L"aa");
  EXPECT_EQ(Measure(L"aaaaaa", {0, 0, aa + 1, 200}, 0).bottom, 2 * h);
  EXPECT_EQ(Measure(L"<x 1>aaaaaa", {0, 0, aa + 1, 200}, 0).bottom, 3 * h);
  // <n> breaks unless single-line; <p 6> raises each of its lines by 6.
  EXPECT_EQ(Measure(L"a<n>b", {0, 0, 100, 200}, 0).bottom, 2 * h);
  EXPECT_EQ(Measure(L"a<n>b", {0, 0, 100, 200}, os::DT_SINGLELINE).bottom, h);
  EXPECT_EQ(Measure(L"a\nb", {0, 0, 100, 200}, 0).bottom, 2 * h);
  // (The closing tag is read at the start of the third line, which so
  // begins with the extra height.)
  EXPECT_EQ(Measure(L"<p 6>a<n>b</p>c", {0, 0, 100, 200}, 0).bottom, 3 * (h + 6));
  EXPECT_EQ(Measure(L"a<y 40>b", {0, 0, 100, 200}, 0).bottom, 40);
  // Ellipsis: two more characters go before the one that overflows.
  const std::wstring text = L"abcdefghijklmnop";
  const int limit = TextWidth(L"abcdefgh") + 2;
  int overflow = 1;
  while (TextWidth(text.substr(0, static_cast<std::size_t>(overflow))) <= limit) ++overflow;
  Dib html(limit, h, true, kWhite);
  Dib expected(limit, h, true, kWhite);
  Watch(html, "ellipsis");
  os::RECT rect{0, 0, limit, h};
  int links = 0;
  CRenderEngine::DrawHtmlText(html.dc(), &pm_, rect, text.c_str(), 0xFF000000, nullptr, nullptr, links, 0,
                              os::DT_SINGLELINE | os::DT_END_ELLIPSIS);
  DrawRuns(expected, {{text.substr(0, static_cast<std::size_t>(overflow - 3)), 0}, {L"...", 0}});
  EXPECT_EQ(FirstDifference(html, expected), "");
}

// A text taller than 100 px is centred and bottom-aligned by its real
// height, also when its lines come from wrapping.
TEST_F(RenderHtmlTest, TallTextsAlignByTheirWholeHeight) {
  const int h = LineHeight();
  std::wstring broken;
  std::wstring flowing;
  for (int i = 0; i < 10; ++i) {
    broken += L"line<n>";
    flowing += L"word ";
  }
  const int width = TextWidth(L"word ") + 2;
  struct Case {
    std::wstring text;
    unsigned style;
  } const cases[] = {
      {broken, os::DT_VCENTER},
      {broken, os::DT_BOTTOM},
      {flowing, os::DT_VCENTER | os::DT_WORDBREAK},
  };
  const int height = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const os::RECT measured = Measure(c.text.c_str(), {0, 0, width, 10000}, c.style);
    ASSERT_GE(measured.bottom, 10 * h);
    ASSERT_GT(measured.bottom, 100);
    const int top = (c.style & os::DT_BOTTOM) ? height - measured.bottom : height / 2 - measured.bottom / 2;
    Dib aligned(width, height, true, kWhite);
    Dib expected(width, height, true, kWhite);
    Watch(aligned, "aligned");
    Watch(expected, "expected");
    os::RECT rect{0, 0, width, height};
    os::RECT placed{0, top, width, height};
    int links = 0;
    CRenderEngine::DrawHtmlText(aligned.dc(), &pm_, rect, c.text.c_str(), 0xFF000000, nullptr, nullptr, links, 0,
                                c.style);
    CRenderEngine::DrawHtmlText(expected.dc(), &pm_, placed, c.text.c_str(), 0xFF000000, nullptr, nullptr, links, 0,
                                c.style & os::DT_WORDBREAK);
    EXPECT_EQ(FirstDifference(aligned, expected), "");
  }
}

TEST_F(RenderHtmlTest, InlineImagesSitInTheLine) {
  testing_support::TempDir dir;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool left = x < 4;
      rgba.insert(rgba.end(), {std::uint8_t(left ? 255 : 0), 0, std::uint8_t(left ? 0 : 255), 255});
    }
  }
  const auto png = ui_test::EncodePng(8, 6, rgba);
  std::filesystem::create_directories(dir.path());
  testing_support::WriteFile(dir.path() / "strip.png", std::string(png.begin(), png.end()));
  const std::wstring path = os::FromHostPath(dir.path() / "strip.png");
  const int h = LineHeight();
  const int a = TextWidth(L"a");
  // The second of two frames: 4 blue pixels, centred on the line.
  const std::wstring markup = L"a<i file='" + path + L"' >b<i " + path + L" 2 1>c<i missing.png>d";
  Dib dib(100, h, true, kWhite);
  Watch(dib, "images");
  os::RECT rect{0, 0, 100, h};
  int links = 0;
  CRenderEngine::DrawHtmlText(dib.dc(), &pm_, rect, markup.c_str(), 0xFF000000, nullptr, nullptr, links, 0,
                              os::DT_SINGLELINE);
  const int top = h - 6 - (h - 6) / 2;
  EXPECT_EQ(Hex(dib.At(a, top)), "FFFF0000");
  EXPECT_EQ(Hex(dib.At(a + 7, top + 5)), "FF0000FF");
  EXPECT_EQ(Hex(dib.At(a, top - 1)), "FFFFFFFF");
  const int b = a + 8 + TextWidth(L"b");
  EXPECT_EQ(Hex(dib.At(b, top)), "FF0000FF");
  EXPECT_EQ(Hex(dib.At(b + 3, top)), "FF0000FF");
  EXPECT_EQ(Count(dib, 0xFF0000FF), 4 * 6 + 4 * 6);
  EXPECT_EQ(Count(dib, 0xFFFF0000), 4 * 6);
  // Measured: the images count in the width; a missing one takes no room.
  const os::RECT measured = Measure(markup.c_str(), {0, 0, 1000, 100}, os::DT_SINGLELINE);
  EXPECT_EQ(measured.right, a + 8 + TextWidth(L"b") + 4 + TextWidth(L"c") + TextWidth(L"d"));
  // An image that does not fit goes to the next line, and a taller one
  // raises its line.
  const std::wstring tall = L"<i " + path + L">";
  EXPECT_EQ(Measure((L"abc" + tall).c_str(), {0, 0, TextWidth(L"abc") + 4, 100}, 0).bottom, h + h);
  EXPECT_EQ(Measure((L"a<y 2>" + tall).c_str(), {0, 0, 100, 100}, 0).bottom, 6);
}

TEST_F(RenderHtmlTest, NothingForMissingInputs) {
  Dib dib(20, 20, true, kWhite);
  os::RECT empty{5, 5, 5, 20};
  os::RECT slots[2] = {{1, 1, 2, 2}, {}};
  int count = 2;
  CRenderEngine::DrawHtmlText(dib.dc(), &pm_, empty, L"text", 0xFF000000, slots, nullptr, count, 0, 0);
  EXPECT_EQ(count, 0);
  os::RECT rect{0, 0, 20, 20};
  count = 2;
  CRenderEngine::DrawHtmlText(dib.dc(), nullptr, rect, L"text", 0xFF000000, slots, nullptr, count, 0, 0);
  CRenderEngine::DrawHtmlText(dib.dc(), &pm_, rect, nullptr, 0xFF000000, slots, nullptr, count, 0, 0);
  EXPECT_EQ(Count(dib, kWhite), 400);
  // Unclosed tags and a lone bracket end cleanly.
  for (const wchar_t* text : {L"<b", L"<a x", L"{c ", L"<", L"<i ", L"</", L"<r>", L"<p 5"}) {
    count = 2;
    CRenderEngine::DrawHtmlText(dib.dc(), &pm_, rect, text, 0xFF000000, slots, nullptr, count, 0, os::DT_WORDBREAK);
  }
}

// Random markup in narrow rects, every style: each call ends, stays in
// bounds (ASan) and fills no more link slots than it has.
TEST_F(RenderHtmlTest, RandomMarkupEndsCleanly) {
  const std::wstring alphabet = L"<<<>>>{{}}}/abcfinprsuxy   #-0123456789\nW\u5b89";
  const unsigned styles[] = {0,
                             os::DT_WORDBREAK,
                             os::DT_SINGLELINE | os::DT_END_ELLIPSIS,
                             os::DT_VCENTER | os::DT_CENTER | os::DT_WORDBREAK,
                             os::DT_END_ELLIPSIS | os::DT_RIGHT,
                             os::DT_CALCRECT | os::DT_WORDBREAK,
                             os::DT_BOTTOM | os::DT_SINGLELINE};
  std::mt19937 random(27);
  Dib dib(60, 40, true, kWhite);
  for (int i = 0; i < 1500; ++i) {
    std::wstring text;
    const int length = static_cast<int>(random() % 48);
    for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    if (random() % 4 == 0) text += L"<x -1048576><x -1048576><y 0><p 1048576>";
    const unsigned style = styles[random() % std::size(styles)];
    os::RECT rect{0, 0, 1 + static_cast<int>(random() % 60), 1 + static_cast<int>(random() % 40)};
    os::RECT slots[2] = {};
    CUIString targets[2];
    int count = 2;
    CRenderEngine::DrawHtmlText(dib.dc(), &pm_, rect, text.c_str(), 0xFF000000, slots, targets, count, 0, style);
    ASSERT_GE(count, 0);
    ASSERT_LE(count, 2);
  }
}

}  // namespace
