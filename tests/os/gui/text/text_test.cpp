// The text layer: font resolution through the shipped aliases, metrics,
// GDI text and DrawTextW's rules, the alpha-rule strings and memory fonts.
#include <gtest/gtest.h>

#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/gui/raster/gdi_object.h"
#include "os/gui/raster/objects.h"
#include "os/gui/text/font_face.h"
#include "os/gui/text/fonts.h"
#include "os/gui/text/string_alpha.h"
#include "os/gui/text/text_out.h"
#include "tests/os/gui/support/pixel_test.h"

namespace {

using gui_test::Dib;
using gui_test::Hex;
using gui_test::PixelTest;

// Substring the tests look for in a resolved face's file path.
constexpr char kWqyFile[] = "wqy-microhei.ttc";

// A negative height asks for the character height and a positive one for the whole cell;
// MetricInvariants checks both rules. lf starts zeroed, and at most LF_FACESIZE - 1 characters are
// copied, so the face name stays terminated.
os::LOGFONTW Font(const wchar_t* face, int height, int weight = os::FW_NORMAL) {
  os::LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = os::DEFAULT_CHARSET;
  std::wcsncpy(lf.lfFaceName, face, os::LF_FACESIZE - 1);
  return lf;
}

// A DIB with a font selected, white, transparent background mode, black text.
class TextTest : public PixelTest {
 protected:
  // Keeps the DC's previous font in old_font_ for TearDown. MetricInvariants calls TearDown
  // between selections so that each font is restored and deleted before the next one is selected.
  void Select(const os::LOGFONTW& lf) {
    font_ = os::CreateFontIndirectW(&lf);
    old_font_ = os::SelectObject(dib_.dc(), font_);
    os::SetBkMode(dib_.dc(), os::TRANSPARENT);
  }
  // Does nothing when no font was selected; tests that own their fonts release them themselves and
  // leave font_ null.
  void TearDown() override {
    if (font_) {
      os::SelectObject(dib_.dc(), old_font_);
      os::DeleteObject(font_);
    }
  }
  // Width only: the cx of the string measured with the font currently selected into dib_.
  int Extent(const wchar_t* s) {
    os::SIZE size{};
    os::GetTextExtentPoint32W(dib_.dc(), s, static_cast<int>(std::wcslen(s)), &size);
    return size.cx;
  }
  os::TEXTMETRICW Metrics() {
    os::TEXTMETRICW tm{};
    os::GetTextMetricsW(dib_.dc(), &tm);
    return tm;
  }
  // The box of pixels that differ from white (empty: right <= left).
  os::RECT Ink() const {
    // Starts as an inverted box so the first non-white pixel sets all four edges. If nothing was
    // drawn, right stays -1, which DrawTextCalcRectAgreesWithTheExtents relies on.
    os::RECT r{1 << 20, 1 << 20, -1, -1};
    for (int y = 0; y < dib_.height(); ++y)
      for (int x = 0; x < dib_.width(); ++x)
        if (dib_.At(x, y) != kWhite)
          r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
    return r;
  }
  int Draw(const wchar_t* s, os::RECT r, os::UINT format) {
    // Clears to white first so Ink sees only this call's output. Returns DrawTextW's height
    // result, and r is passed by value so the caller's box is untouched.
    dib_.Fill(kWhite);
    return os::DrawTextW(dib_.dc(), s, -1, &r, format);
  }

  static constexpr std::uint32_t kWhite = 0xFFFFFFFF;
  // A 200 by 100 top-down DIB, white, shared by every fixture helper. Text pixels compare against
  // kWhite, whose alpha byte is FF.
  Dib dib_{200, 100, true, kWhite};
  os::HFONT font_ = nullptr;
  os::HGDIOBJ old_font_ = nullptr;
};

TEST_F(TextTest, ShippedAliasesResolveToTheCjkFace) {
  // Each of the three names must resolve to a face whose file contains kWqyFile. FaceFor is called
  // with TextLock held.
  for (const wchar_t* face : {L"微软雅黑", L"Microsoft YaHei", L"MS Shell Dlg"}) {
    std::lock_guard lock(os::text::TextLock());
    os::text::FontFace* f = os::text::FaceFor(Font(face, -12));
    ASSERT_NE(f, nullptr);
    // The message resolves the face again so a failure prints the path that was actually found.
    EXPECT_NE(f->file().find(kWqyFile), std::string::npos) << os::text::FaceFor(Font(face, -12))->file();
  }
  os::LOGFONTW gui{};
  // GetObjectW must fill the whole LOGFONTW for the stock GUI font, and that description must
  // resolve to the same file.
  ASSERT_EQ(os::GetObjectW(os::GetStockObject(os::DEFAULT_GUI_FONT), sizeof gui, &gui), static_cast<int>(sizeof gui));
  std::lock_guard lock(os::text::TextLock());
  EXPECT_NE(os::text::FaceFor(gui)->file().find(kWqyFile), std::string::npos);
}

TEST_F(TextTest, CjkTextRendersInkUnderTheGdiRule) {
  // Registers dib_ so a failure leaves <suite>.<test>.text.png behind.
  Watch(dib_, "text");
  Select(Font(L"微软雅黑", -16));
  os::SetTextColor(dib_.dc(), os::RGB(0x20, 0x40, 0x60));
  // Drawn at (10, 10). The ink must then lie within the extent's width and tmHeight's height from
  // that point.
  ASSERT_TRUE(os::TextOutW(dib_.dc(), 10, 10, L"中文", 2));
  const os::RECT ink = Ink();
  ASSERT_LT(ink.left, ink.right);
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 10 + Extent(L"中文"));
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, 10 + Metrics().tmHeight);
  int full = 0;
  for (int y = ink.top; y < ink.bottom; ++y)
    for (int x = ink.left; x < ink.right; ++x) {
      const std::uint32_t p = dib_.At(x, y);
      if (p == kWhite) continue;
      // GDI text writes 0 into the alpha byte of every pixel it changes.
      EXPECT_EQ(p >> 24, 0u) << "(" << x << ", " << y << ") " << Hex(p);
      // RGB(0x20, 0x40, 0x60) must appear as 0x204060, red in bits 16 to 23, exactly where
      // coverage is full. More than 10 such pixels shows solid strokes, not only antialiased
      // edges.
      full += (p & 0xFFFFFF) == 0x204060;
    }
  EXPECT_GT(full, 10);
}

// Every pixel against the rule on a background where no two neighbours are
// alike: under coverage a each channel becomes (c * a + d * (255 - a) + 127)
// / 255 and alpha 0; a pixel without coverage, or outside the clip, keeps all
// four bytes. The glyph starts at odd columns and the clip cuts it at odd
// columns too, so no pixel group lines up with the glyph's rows.
TEST_F(TextTest, GdiTextMovesEachChannelTowardTheColourByCoverage) {
  // Every pixel is overwritten with background() below.
  Dib dib(64, 48, true, 0);
  Watch(dib, "gdi");
  const os::LOGFONTW lf = Font(L"微软雅黑", -29);
  os::HFONT font = os::CreateFontIndirectW(&lf);
  os::HGDIOBJ old = os::SelectObject(dib.dc(), font);
  os::SetBkMode(dib.dc(), os::TRANSPARENT);
  const std::uint32_t cr = 0xC3, cg = 0x1E, cb = 0x7A;
  os::SetTextColor(dib.dc(), os::RGB(cr, cg, cb));
  // Every byte, alpha included, comes from a different function of x and y, so mixing up a channel
  // or a pixel changes the value. For example, (1, 0) gives alpha 37, red 29, green 1 and blue 7,
  // which is 0x251D0107.
  auto background = [](int x, int y) {
    return static_cast<std::uint32_t>((x * 37 + y * 11) & 0xFF) << 24 |
           static_cast<std::uint32_t>(x * 29 & 0xFF) << 16 | static_cast<std::uint32_t>((y * 53 + x) & 0xFF) << 8 |
           static_cast<std::uint32_t>((x ^ y) * 7 & 0xFF);
  };
  for (int y = 0; y < dib.height(); ++y)
    for (int x = 0; x < dib.width(); ++x) dib.At(x, y) = background(x, y);
  const int clip_right = 27;
  // Single-line, top-left DrawTextW starts the pen at (3, 5). Right edge 27 is the clip.
  os::RECT r{3, 5, clip_right, 45};
  ASSERT_NE(os::DrawTextW(dib.dc(), L"安", -1, &r, os::DT_SINGLELINE), 0);

  std::lock_guard lock(os::text::TextLock());
  os::text::FontFace* face = os::text::FaceFor(lf);
  const os::text::Glyph& g = face->GlyphOf(U'安');
  // The bitmap starts g.left to the right of x 3. Its top row sits g.top above the baseline, and
  // the baseline is at 5 + ascent, so row 0 is at 5 + ascent - g.top.
  const int gx = 3 + g.left, gy = 5 + face->ascent() - g.top;
  // Makes sure the clip really cuts the glyph, so pixels right of 27 that have coverage are
  // checked to stay unchanged.
  ASSERT_GT(gx + g.width, clip_right) << "the clip should cut the glyph";
  int partial = 0;
  for (int y = 0; y < dib.height(); ++y) {
    for (int x = 0; x < dib.width(); ++x) {
      const bool inside = x >= gx && x < gx + g.width && x < clip_right && y >= gy && y < gy + g.height;
      // Coverage rows are g.stride bytes apart. Pixels outside the bitmap or right of the clip
      // count as coverage 0.
      const std::uint32_t a = inside ? g.coverage[static_cast<std::size_t>(y - gy) * g.stride + (x - gx)] : 0;
      const std::uint32_t d = background(x, y);
      // Rounded blend. With c = 0xC3 (195), v = 0 and a = 128, this gives (24960 + 127) / 255 =
      // 98.
      auto mix = [a](std::uint32_t c, std::uint32_t v) { return (c * a + v * (255 - a) + 127) / 255; };
      const std::uint32_t want =
          a == 0 ? d : mix(cr, d >> 16 & 0xFF) << 16 | mix(cg, d >> 8 & 0xFF) << 8 | mix(cb, d & 0xFF);
      // Compared as hex strings so a failure prints both pixels readably.
      ASSERT_EQ(Hex(dib.At(x, y)), Hex(want)) << "(" << x << ", " << y << ") coverage " << a;
      // More than 20 partial pixels means the blend itself is tested, not only coverage 0 and 255.
      partial += a > 0 && a < 255;
    }
  }
  EXPECT_GT(partial, 20);
  // This font was never stored in font_, so the fixture's TearDown skips it and the test restores
  // and deletes it here.
  os::SelectObject(dib.dc(), old);
  os::DeleteObject(font);
}

TEST_F(TextTest, MetricInvariants) {
  struct Case {
    int height;
    int weight;
  } cases[] = {{-12, os::FW_NORMAL}, {-16, os::FW_NORMAL}, {-16, os::FW_BOLD}, {20, os::FW_NORMAL}};
  for (const Case& c : cases) {
    Select(Font(L"Microsoft YaHei", c.height, c.weight));
    const os::TEXTMETRICW tm = Metrics();
    SCOPED_TRACE(testing::Message() << "height " << c.height << " weight " << c.weight);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    if (c.height < 0) {
      // For a negative height, the cell minus internal leading equals the request: -16 means
      // tmHeight - tmInternalLeading = 16.
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height);
    }
    if (c.height > 0) {
      // For a positive height, the whole cell equals the request.
      EXPECT_EQ(tm.tmHeight, c.height);
    }
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    // For Latin, a blank and a CJK character, A + B + C must equal the width of that character
    // alone.
    for (wchar_t ch : std::wstring(L"AgW j中")) {
      os::ABC abc{};
      ASSERT_TRUE(os::GetCharABCWidthsW(dib_.dc(), ch, ch, &abc));
      const wchar_t one[2] = {ch, 0};
      EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, Extent(one)) << static_cast<int>(ch);
    }
    // Extents add up across scripts with no pair adjustment.
    EXPECT_EQ(Extent(L"ab中"), Extent(L"a") + Extent(L"b") + Extent(L"中"));
    os::SIZE size{};
    os::GetTextExtentPoint32W(dib_.dc(), L"x", 1, &size);
    // The extent's height is the full cell, tmHeight.
    EXPECT_EQ(size.cy, tm.tmHeight);
    // TearDown restores and deletes this case's font. Clearing font_ keeps the fixture's own
    // TearDown from deleting it again.
    TearDown();
    font_ = nullptr;
  }
  Select(Font(L"Microsoft YaHei", -16));
  const int regular = Extent(L"Bold text");
  TearDown();
  Select(Font(L"Microsoft YaHei", -16, os::FW_BOLD));
  // The bold font left selected here is released by the fixture's TearDown.
  EXPECT_GT(Extent(L"Bold text"), regular);
}

TEST_F(TextTest, DrawTextCalcRectAgreesWithTheExtents) {
  Select(Font(L"Microsoft YaHei", -14));
  const int h = Metrics().tmHeight;
  os::RECT r{5, 7, 500, 500};
  // DT_CALCRECT returns the height and sets r without drawing: a single line gives one tmHeight,
  // and r's width becomes the string's extent.
  EXPECT_EQ(os::DrawTextW(dib_.dc(), L"Install 安装", -1, &r, os::DT_SINGLELINE | os::DT_CALCRECT), h);
  EXPECT_EQ(r.right - r.left, Extent(L"Install 安装"));
  EXPECT_EQ(r.bottom - r.top, h);
  // Ink's right edge stays at -1, so no pixel was touched.
  EXPECT_EQ(Ink().right, -1);  // nothing drawn

  // Word break at the blank: "hello " fits, "hello world" does not.
  r = {0, 0, Extent(L"hello w"), 100};
  // Two lines, and the returned width is the wider of the two words.
  EXPECT_EQ(os::DrawTextW(dib_.dc(), L"hello world", -1, &r, os::DT_WORDBREAK | os::DT_CALCRECT), 2 * h);
  EXPECT_EQ(r.right, std::max(Extent(L"hello"), Extent(L"world")));
  // CJK text wraps between characters; a long word stays whole unless
  // the edit-control rule breaks it.
  r = {0, 0, Extent(L"中文"), 100};
  // A width of two CJK characters turns six of them into three lines.
  EXPECT_EQ(os::DrawTextW(dib_.dc(), L"中文中文中文", -1, &r, os::DT_WORDBREAK | os::DT_CALCRECT), 3 * h);
  r = {0, 0, Extent(L"aaaa"), 100};
  // Ten a's with room for four stay one unbroken line. With DT_EDITCONTROL they break 4 + 4 + 2
  // into three lines.
  EXPECT_EQ(os::DrawTextW(dib_.dc(), L"aaaaaaaaaa", -1, &r, os::DT_WORDBREAK | os::DT_CALCRECT), h);
  r = {0, 0, Extent(L"aaaa"), 100};
  EXPECT_EQ(os::DrawTextW(dib_.dc(), L"aaaaaaaaaa", -1, &r, os::DT_WORDBREAK | os::DT_EDITCONTROL | os::DT_CALCRECT),
            3 * h);
  // Line breaks count unless single line.
  r = {0, 0, 500, 100};
  // Both \r\n and \n start a new line, giving three lines.
  EXPECT_EQ(os::DrawTextW(dib_.dc(), L"one\r\ntwo\nthree", -1, &r, os::DT_CALCRECT), 3 * h);
  r = {0, 0, 500, 100};
  // Under DT_SINGLELINE the break characters measure as nothing, so the width equals that of
  // "onetwo".
  EXPECT_EQ(os::DrawTextW(dib_.dc(), L"one\r\ntwo", -1, &r, os::DT_CALCRECT | os::DT_SINGLELINE), h);
  EXPECT_EQ(r.right, Extent(L"onetwo"));
}

TEST_F(TextTest, DrawTextPrefixes) {
  Select(Font(L"Microsoft YaHei", -14));
  struct Case {
    const wchar_t* text;
    os::UINT extra;
    // The string whose plain extent should equal the CALCRECT width.
    const wchar_t* measured_as;
  } cases[] = {{L"a&&b", 0, L"a&b"},
               {L"a&&b", os::DT_NOPREFIX, L"a&&b"},
               {L"&File", 0, L"File"},
               {L"&File", os::DT_NOPREFIX, L"&File"}};
  for (const Case& c : cases) {
    os::RECT r{0, 0, 500, 100};
    // "&&" measures as one "&" and "&F" as "F"; DT_NOPREFIX measures the text as written.
    os::DrawTextW(dib_.dc(), c.text, -1, &r, os::DT_SINGLELINE | os::DT_CALCRECT | c.extra);
    EXPECT_EQ(r.right, Extent(c.measured_as))
        << "text " << testing::PrintToString(std::wstring(c.text)) << " flags " << c.extra;
  }
  // The prefixed character is underlined: "&File" has ink below the
  // baseline under the F, "File" has none.
  const int baseline = Metrics().tmAscent;
  auto ink_below = [&](const wchar_t* s) {
    Draw(s, os::RECT{0, 0, 200, 100}, os::DT_SINGLELINE);
    int n = 0;
    for (int y = baseline + 1; y < Metrics().tmHeight; ++y)
      for (int x = 0; x < Extent(L"F"); ++x) n += dib_.At(x, y) != kWhite;
    return n;
  };
  // The F has no descender, so only an underline can put ink below the baseline under it.
  EXPECT_EQ(ink_below(L"File"), 0);
  EXPECT_GT(ink_below(L"&File"), 0);
}

TEST_F(TextTest, DrawTextPlacementTable) {
  Watch(dib_, "placed");
  Select(Font(L"Microsoft YaHei", -14));
  // w and h are the ink's expected width and line height for "Mid".
  const int w = Extent(L"Mid"), h = Metrics().tmHeight;
  const os::RECT box{20, 10, 180, 90};
  struct Case {
    os::UINT format;
    bool centred_x, right_x, centred_y, bottom_y;
  } cases[] = {
      {os::DT_SINGLELINE, false, false, false, false},
      {os::DT_SINGLELINE | os::DT_CENTER, true, false, false, false},
      {os::DT_SINGLELINE | os::DT_RIGHT, false, true, false, false},
      {os::DT_SINGLELINE | os::DT_VCENTER, false, false, true, false},
      {os::DT_SINGLELINE | os::DT_BOTTOM, false, false, false, true},
      // Vertical placement needs a single line.
      {os::DT_VCENTER, false, false, false, false},
      {os::DT_BOTTOM, false, false, false, false},
  };
  for (const Case& c : cases) {
    const int ret = Draw(L"Mid", box, c.format);
    const os::RECT ink = Ink();
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    // The box is 160 wide and 80 tall. For centred text, left = 20 + (160 - w) / 2, so w 24 gives
    // 88; for right-aligned text it is 180 - w.
    const int left = c.centred_x ? box.left + (160 - w) / 2 : c.right_x ? box.right - w : box.left;
    const int top = c.centred_y ? box.top + (80 - h) / 2 : c.bottom_y ? box.bottom - h : box.top;
    EXPECT_GE(ink.left, left);
    // One pixel of overhang is allowed on the right.
    EXPECT_LE(ink.right, left + w + 1);
    EXPECT_GE(ink.top, top);
    EXPECT_LE(ink.bottom, top + h);
    // The return value is the text's bottom measured from the box top. For DT_VCENTER with h 19,
    // top = 10 + 30 = 40, so it returns 40 + 19 - 10 = 49; otherwise it returns h.
    EXPECT_EQ(ret, (c.centred_y || c.bottom_y) ? top + h - box.top : h);
  }
}

TEST_F(TextTest, EllipsisFitsAndClipHolds) {
  Watch(dib_, "ellipsis");
  Select(Font(L"Microsoft YaHei", -14));
  const wchar_t* long_text = L"A rather long line of installer text";
  // The box is exactly the width of "A rather lo" past x 10, so the line cannot fit.
  const os::RECT box{10, 10, 10 + Extent(L"A rather lo"), 40};
  // Not clipped and no ellipsis: the text runs past the box.
  Draw(long_text, box, os::DT_SINGLELINE | os::DT_NOCLIP);
  EXPECT_GT(Ink().right, box.right);
  // With the ellipsis the whole text fits, even unclipped, and ends in dots.
  Draw(long_text, box, os::DT_SINGLELINE | os::DT_NOCLIP | os::DT_END_ELLIPSIS);
  EXPECT_LE(Ink().right, box.right);
  // The lower bound makes sure the shortened text runs up close to the edge instead of stopping
  // early.
  EXPECT_GT(Ink().right, box.right - Extent(L"...") - Extent(L"W"));
  // Without DT_NOCLIP nothing leaves the box.
  Draw(long_text, box, os::DT_SINGLELINE);
  EXPECT_LE(Ink().right, box.right);
  // The edit-control rule leaves out a cut-off last line.
  const int h = Metrics().tmHeight;
  // Two and a half lines high: h 19 gives 47.
  const os::RECT two_and_a_half{0, 0, 200, h * 5 / 2};
  Draw(L"one\ntwo\nthree", two_and_a_half, os::DT_EDITCONTROL);
  // DT_EDITCONTROL leaves out the partly visible third line. Plain drawing shows part of "three"
  // below 2 * h.
  EXPECT_LE(Ink().bottom, 2 * h);
  Draw(L"one\ntwo\nthree", two_and_a_half, 0);
  EXPECT_GT(Ink().bottom, 2 * h);
}

TEST_F(TextTest, AlphaTextIs254TimesCoverage) {
  // Transparent black; a pixel the text does not reach must stay 00000000, as checked at (0, 0).
  Dib dib(60, 40, true, 0);
  Watch(dib, "alpha");
  const os::LOGFONTW lf = Font(L"微软雅黑", -20);
  os::HFONT font = os::CreateFontIndirectW(&lf);
  const std::uint32_t colour = 0x10FF8040;  // the colour's own alpha is ignored
  // The font handle is passed directly, with no selection into the DC. The box starts at (10, 5),
  // so the placement matches the GDI test above.
  ASSERT_TRUE(os::gdi::DrawStringAlpha(dib.dc(), L"安", font, {10, 5, 50, 30}, colour, {}));
  std::lock_guard lock(os::text::TextLock());
  os::text::FontFace* face = os::text::FaceFor(lf);
  const os::text::Glyph& g = face->GlyphOf(U'安');
  const int gx = 10 + g.left, gy = 5 + face->ascent() - g.top;
  int full = 0;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      const std::uint32_t cov = g.coverage[static_cast<std::size_t>(y) * g.stride + x];
      // want is 254 * cov / 255 rounded. cov 255 gives t = 64898 and (64898 + 253) >> 8 = 254; cov
      // 0 gives 0. So full coverage tops out at alpha 254.
      const std::uint32_t t = 254 * cov + 128;
      const std::uint32_t want = (t + (t >> 8)) >> 8;
      ASSERT_EQ(dib.At(gx + x, gy + y) >> 24, want) << "(" << x << ", " << y << ") coverage " << cov;
      // At least one fully covered pixel shows that the 254 ceiling itself is checked.
      full += cov == 255;
    }
  }
  EXPECT_GT(full, 0);
  EXPECT_EQ(Hex(dib.At(0, 0)), "00000000");
  os::DeleteObject(font);
}

TEST_F(TextTest, AlphaStringLayoutAndMeasure) {
  Dib dib(200, 60, true, 0);
  Watch(dib, "layout");
  const os::LOGFONTW lf = Font(L"Microsoft YaHei", -14);
  os::HFONT font = os::CreateFontIndirectW(&lf);
  // Selecting the same description into dib_ gives Metrics and Extent, which the alpha layout must
  // agree with.
  Select(lf);
  const int h = Metrics().tmHeight, w = Extent(L"Go");
  os::gdi::StringFormat f;
  os::gdi::SizeF size = os::gdi::MeasureStringAlpha(dib.dc(), L"Go", font, {0, 0, 200, 60}, f);
  EXPECT_EQ(size.width, w);
  EXPECT_EQ(size.height, h);
  // Wrapping and its absence.
  size = os::gdi::MeasureStringAlpha(dib.dc(), L"Go Go Go", font, {0, 0, static_cast<double>(Extent(L"Go G")), 60}, f);
  EXPECT_EQ(size.height, 3 * h);
  f.no_wrap = true;
  size = os::gdi::MeasureStringAlpha(dib.dc(), L"Go Go Go", font, {0, 0, static_cast<double>(Extent(L"Go G")), 60}, f);
  EXPECT_EQ(size.height, h);
  // Trimming: the line fits its box and ends in the ellipsis character.
  f.ellipsis = true;
  // no_wrap is still set, so the single line must be shortened to fit the box while still holding
  // the ellipsis.
  size = os::gdi::MeasureStringAlpha(dib.dc(), L"Go Go Go", font, {0, 0, static_cast<double>(Extent(L"Go G")), 60}, f);
  EXPECT_LE(size.width, Extent(L"Go G"));
  EXPECT_GE(size.width, Extent(L"\u2026"));
  f = {};
  f.ellipsis = true;
  // f was reset, so wrapping is back on. A box 1.5 lines high holds only one whole line.
  size = os::gdi::MeasureStringAlpha(dib.dc(), L"Go Go Go", font, {0, 0, static_cast<double>(Extent(L"Go G")), h * 1.5},
                                     f);
  EXPECT_EQ(size.height, h);  // one whole line fits; it carries the ellipsis
  // Centre and far placement, both directions.
  f = {};
  // kFar pushes the text to the right edge; kCenter centres it vertically.
  f.align = os::gdi::StringAlign::kFar;
  f.line_align = os::gdi::StringAlign::kCenter;
  ASSERT_TRUE(os::gdi::DrawStringAlpha(dib.dc(), L"Go", font, {0, 0, 200, 60}, 0xFF000000, f));
  int left = 200, top = 60, bottom = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x)
      if (dib.At(x, y) >> 24) left = std::min(left, x), top = std::min(top, y), bottom = std::max(bottom, y + 1);
  EXPECT_GE(left, 200 - w);
  EXPECT_GE(top, (60 - h) / 2);
  EXPECT_LE(bottom, (60 - h) / 2 + h + 1);
  os::DeleteObject(font);
}

TEST_F(TextTest, MemoryFontsComeFirstAndGo) {
  std::string path;
  {
    std::lock_guard lock(os::text::TextLock());
    // The installed face's file supplies the bytes for the memory font. The lock is released
    // before the file is read.
    path = os::text::FaceFor(Font(L"Microsoft YaHei", -12))->file();
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  os::DWORD count = 0;
  // count receives the number of fonts added from the bytes.
  void* handle = os::AddFontMemResourceEx(bytes.data(), static_cast<os::DWORD>(bytes.size()), nullptr, &count);
  ASSERT_NE(handle, nullptr);
  EXPECT_GE(count, 1u);
  {
    std::lock_guard lock(os::text::TextLock());
    // While loaded, the memory face, whose file() reads "memory", wins over the installed file.
    EXPECT_EQ(os::text::FaceFor(Font(L"WenQuanYi Micro Hei", -12))->file(), "memory");
    EXPECT_EQ(os::text::FaceFor(Font(L"文泉驿微米黑", -12))->file(), "memory");  // a localised family name
  }
  EXPECT_TRUE(os::RemoveFontMemResourceEx(handle));
  // A handle that was already removed cannot be removed again.
  EXPECT_FALSE(os::RemoveFontMemResourceEx(handle));
  {
    std::lock_guard lock(os::text::TextLock());
    // Once removed, the family resolves to a file face again.
    EXPECT_NE(os::text::FaceFor(Font(L"WenQuanYi Micro Hei", -12))->file(), "memory");
  }
  const char junk[] = "not a font at all";
  // Bytes that are not a font give a null handle and set count to 0.
  EXPECT_EQ(os::AddFontMemResourceEx(junk, sizeof junk, nullptr, &count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST_F(TextTest, FontObjectsAreCounted) {
  // Counts are taken relative to this value, so fonts that live elsewhere do not affect the check.
  const int before = os::gdi::LiveObjectCounts().fonts;
  const os::LOGFONTW lf = Font(L"Microsoft YaHei", -12);
  os::HFONT a = os::CreateFontIndirectW(&lf);
  // Two creations from the same LOGFONTW are two live objects.
  os::HFONT b = os::CreateFontIndirectW(&lf);
  EXPECT_EQ(os::gdi::LiveObjectCounts().fonts, before + 2);
  os::LOGFONTW back{};
  ASSERT_EQ(os::GetObjectW(a, sizeof back, &back), static_cast<int>(sizeof back));
  // GetObjectW hands back the description the font was made from.
  EXPECT_EQ(std::wstring(back.lfFaceName), L"Microsoft YaHei");
  os::DeleteObject(a);
  os::DeleteObject(b);
  EXPECT_EQ(os::gdi::LiveObjectCounts().fonts, before);
}

}  // namespace
