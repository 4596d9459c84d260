// The paint manager's resource tables: fonts by id and their objects, the
// image-attribute syntax, the draw-info cache, styles, attribute lists and
// default colours.
#include <gtest/gtest.h>

#include "os/gui/raster/gdi_object.h"
#include "os/gui/raster/objects.h"
#include "ui/core/paint_manager.h"

namespace {

using DuiLib::CPaintManagerUI;
using DuiLib::DrawInfo;

// Exercises CPaintManagerUI's resource tables through their public calls, using the live GDI
// object count to show when font objects are created and freed. Fonts are kept per id, with the
// default font as the fallback. Styles and default attribute lists are kept per name, and each
// treats a repeated name differently. Colours and shared styles sit in state that other managers
// also see. DrawInfo::Parse turns an image attribute string plus an optional modifier into fields,
// scaled by the manager's DPI, and GetDrawInfo caches those results per image and modifier pair.
TEST(PaintResourcesTest, FontIdReplacementFreesTheOldFont) {
  CPaintManagerUI pm;
  const int before = os::gdi::LiveObjectCounts().fonts;
  os::HFONT first = pm.AddFont(1, L"微软雅黑", 12, false, false, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(os::gdi::LiveObjectCounts().fonts, before + 1);
  os::HFONT second = pm.AddFont(1, L"微软雅黑", 14, true, false, false);
  ASSERT_NE(second, nullptr);
  // Re-adding id 1 leaves the count one above the start, so the object made by the first call was
  // freed when the second call replaced it.
  EXPECT_EQ(os::gdi::LiveObjectCounts().fonts, before + 1);
  EXPECT_EQ(pm.GetFont(1), second);
  EXPECT_EQ(pm.GetFontInfo(1)->iSize, 14);
  // The count returning to its starting value shows that no font added under an id is left alive.
  pm.RemoveAllFonts();
  EXPECT_EQ(os::gdi::LiveObjectCounts().fonts, before);
}

TEST(PaintResourcesTest, UnknownAndNegativeIdsGiveTheDefaultFont) {
  CPaintManagerUI pm;
  os::HFONT fonts[3];
  for (int i = 0; i < 3; ++i) fonts[i] = pm.AddFont(i, L"Microsoft YaHei", 10 + i, false, false, false);
  os::HFONT def = pm.GetDefaultFontInfo()->hFont;
  ASSERT_NE(def, nullptr);
  // An id with no entry, whether negative or past the end, falls back to the default font rather
  // than giving null.
  EXPECT_EQ(pm.GetFont(-1), def);
  EXPECT_EQ(pm.GetFont(99), def);
  EXPECT_EQ(pm.GetFont(2), fonts[2]);
  EXPECT_EQ(pm.GetFontInfo(def), pm.GetDefaultFontInfo());
  // FindFont matches on face, size and the three style flags; id 1 was made at size 11, from 10 +
  // i.
  EXPECT_EQ(pm.FindFont(L"Microsoft YaHei", 11, false, false, false), fonts[1]);
  // The face name comparison is case-sensitive, so a lower-case spelling finds nothing.
  EXPECT_EQ(pm.FindFont(L"microsoft yahei", 11, false, false, false), nullptr);
}

TEST(PaintResourcesTest, BoldDefaultFontHasWeight700AndTheOldObjectGoes) {
  CPaintManagerUI pm;
  pm.SetDefaultFont(L"Microsoft YaHei", 12, false, false, false);
  const int before = os::gdi::LiveObjectCounts().fonts;
  // Replacing the default font frees the old object, so the count taken after the first call does
  // not change.
  pm.SetDefaultFont(L"Microsoft YaHei", 12, true, false, false);
  EXPECT_EQ(os::gdi::LiveObjectCounts().fonts, before);
  os::LOGFONTW lf{};
  ASSERT_GT(os::GetObjectW(pm.GetDefaultFontInfo()->hFont, sizeof(lf), &lf), 0);
  EXPECT_EQ(lf.lfWeight, 700);
  // A negative LOGFONT height asks for a character height, here the 12 that was passed in.
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_TRUE(pm.GetDefaultFontInfo()->bBold);
}

TEST(PaintResourcesTest, StylesKeepTheFirstTextAttributeListsTheLast) {
  CPaintManagerUI pm;
  // A repeated style name keeps the text stored first, while a repeated control name in the
  // default attribute lists takes the last text.
  pm.AddStyle(L"s", L"first");
  pm.AddStyle(L"s", L"second");
  EXPECT_STREQ(pm.GetStyle(L"s"), L"first");
  pm.AddDefaultAttributeList(L"Button", L"a='1'");
  pm.AddDefaultAttributeList(L"Button", L"a='2'");
  EXPECT_STREQ(pm.GetDefaultAttributeList(L"Button"), L"a='2'");
  EXPECT_EQ(pm.GetStyle(L"none"), nullptr);
  // The trailing true puts the style in a table shared across managers, so a second manager made
  // separately afterwards sees it.
  pm.AddStyle(L"shared", L"x", true);
  CPaintManagerUI other;
  EXPECT_STREQ(other.GetStyle(L"shared"), L"x");
}

TEST(PaintResourcesTest, DefaultColoursFollowTheSharedValueOnlyWhileEqual) {
  CPaintManagerUI a;
  CPaintManagerUI b;
  EXPECT_EQ(a.GetDefaultLinkHoverFontColor(), 0xFFD3215Fu);
  // b takes a value of its own without the shared flag, so its colour no longer equals the shared
  // one.
  b.SetDefaultFontColor(0xFF111111);
  a.SetDefaultFontColor(0xFF222222, true);
  EXPECT_EQ(a.GetDefaultFontColor(), 0xFF222222u);
  // Setting the shared value through b changes what new managers start from, but b keeps
  // 0xFF111111 because its value did not match the shared 0xFF222222.
  b.SetDefaultFontColor(0xFF333333, true);
  EXPECT_EQ(b.GetDefaultFontColor(), 0xFF111111u);  // had left the shared value
  CPaintManagerUI c;
  // A manager made after both calls starts from the latest shared value.
  EXPECT_EQ(c.GetDefaultFontColor(), 0xFF333333u);
}

// One table row: the image and modifier passed to Parse, the DPI set on the manager beforehand,
// and the fields Parse is expected to produce.
struct ParseCase {
  const wchar_t* image;
  const wchar_t* modifier;
  int scale_dpi;  // 96 is 100 %
  const wchar_t* name;
  os::RECT dest;
  os::RECT source;
  os::RECT corner;
  std::uint32_t mask;
  // 255 is what Parse leaves when no fade item is given.
  int fade;
  bool hole, xtiled, ytiled;
};

TEST(PaintResourcesTest, ImageAttributeStrings) {
  const ParseCase cases[] = {
      {L"img/close_btn_normal.png", nullptr, 96, L"img/close_btn_normal.png", {}, {}, {}, 0, 255, false, false, false},
      {L"file='a.png' dest='1,2,3,4' source='5,6,7,8' corner='1,1,2,2'",
       nullptr,
       96,
       L"a.png",
       {1, 2, 3, 4},
       {5, 6, 7, 8},
       {1, 1, 2, 2},
       0,
       255,
       false,
       false,
       false},
      {L"file='a.png' mask='#FFFF00FF'",
       L"fade='128' hole='true'",
       96,
       L"a.png",
       {},
       {},
       {},
       0xFFFF00FF,
       128,
       true,
       false,
       false},
      {L"file='a.png' mask='FFFF00FF'  xtiled='TRUE'",
       L"ytiled='true'",
       96,
       L"a.png",
       {},
       {},
       {},
       0xFFFF00FF,
       255,
       false,
       true,
       true},
      // A comma in place of the blank ends the string after the first item.
      {L"file='a.png',fade='10'", nullptr, 96, L"a.png", {}, {}, {}, 0, 255, false, false, false},
      {L"file='a.png' dest='0,0,10,10'",
       nullptr,
       192,
       L"a@200.png",
       {0, 0, 20, 20},
       {},
       {},
       0,
       255,
       false,
       false,
       false},
      // Only the extension's dot takes the suffix.
      {L"file='skin.v2/a.png'", nullptr, 192, L"skin.v2/a@200.png", {}, {}, {}, 0, 255, false, false, false},
  };
  for (const ParseCase& c : cases) {
    // Wide strings do not stream into the trace message, so each case is identified by the length
    // of its image string.
    SCOPED_TRACE(testing::Message() << std::wstring(c.image).size());
    CPaintManagerUI pm;
    // The scale is set before Parse, which reads it: at 192, twice 96, dest values double (10
    // becomes 20) and the file name gets @200 before its extension.
    pm.GetDPIObj()->SetScale(c.scale_dpi);
    DrawInfo info;
    info.Parse(c.image, c.modifier, &pm);
    EXPECT_EQ(std::wstring(info.sImageName.GetData()), c.name);
    EXPECT_EQ(info.rcDest.left, c.dest.left);
    EXPECT_EQ(info.rcDest.right, c.dest.right);
    EXPECT_EQ(info.rcDest.bottom, c.dest.bottom);
    EXPECT_EQ(info.rcSource.top, c.source.top);
    EXPECT_EQ(info.rcSource.bottom, c.source.bottom);
    EXPECT_EQ(info.rcCorner.right, c.corner.right);
    EXPECT_EQ(info.dwMask, c.mask);
    EXPECT_EQ(info.uFade, c.fade);
    EXPECT_EQ(info.bHole, c.hole);
    EXPECT_EQ(info.bTiledX, c.xtiled);
    EXPECT_EQ(info.bTiledY, c.ytiled);
  }
}

TEST(PaintResourcesTest, DrawInfoCacheKeepsPairsApart) {
  CPaintManagerUI pm;
  // Joining image and modifier as plain text would give both pairs the same key; the cache still
  // keeps them as separate entries.
  DrawInfo* a = pm.GetDrawInfo(L"img/a", L"b.png");
  DrawInfo* b = pm.GetDrawInfo(L"img/ab.png", nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_STREQ(b->sImageName.GetData(), L"img/ab.png");
  // A null modifier and an empty one select the same cached entry.
  EXPECT_EQ(pm.GetDrawInfo(L"img/ab.png", L""), b);
  // With no image at all the cache creates nothing and returns null.
  EXPECT_EQ(pm.GetDrawInfo(nullptr, nullptr), nullptr);
}

}  // namespace
