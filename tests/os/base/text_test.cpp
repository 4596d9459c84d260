#include "os/base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextTest, Utf8WideRoundTripsAcrossPlanes) {
  const std::string utf8 = "a\xC3\xBC\xE4\xB8\xAD\xF0\x9F\x98\x80z";  // a ü 中 😀 z
  std::wstring wide = os::Utf8ToWide(utf8);
  ASSERT_EQ(wide.size(), 5u);
  EXPECT_EQ(wide[3], static_cast<wchar_t>(0x1F600));
  EXPECT_EQ(os::WideToUtf8(wide), utf8);
}

TEST(TextTest, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::wstring out;
  } cases[] = {
      {"\xFF", L"\xFFFD"},
      {"a\xC3", L"a\xFFFD"},            // truncated sequence
      {"\xC0\xAF", L"\xFFFD\xFFFD"},    // overlong: lead byte is never valid
      {"\xED\xA0\x80", L"\xFFFD"},      // encoded surrogate
      {"\xF4\x90\x80\x80", L"\xFFFD"},  // beyond U+10FFFF
      {"\xE4\xB8x", L"\xFFFDx"},        // broken in the middle
  };
  for (const auto& c : cases) EXPECT_EQ(os::Utf8ToWide(c.in), c.out) << c.in;
}

TEST(TextTest, Utf16SurrogatesAndLoneHalves) {
  std::wstring wide = {L'x', static_cast<wchar_t>(0x1F600)};
  std::u16string u16 = os::WideToUtf16(wide);
  ASSERT_EQ(u16.size(), 3u);
  EXPECT_EQ(u16[1], 0xD83D);
  EXPECT_EQ(u16[2], 0xDE00);
  EXPECT_EQ(os::Utf16ToWide(u16), wide);
  // A lone high surrogate decodes to U+FFFD.
  EXPECT_EQ(os::Utf16ToWide(std::u16string{0xD83D, u'a'}),
            L"\xFFFD"
            L"a");
  // A lone surrogate in wide text never produces invalid UTF-8.
  EXPECT_EQ(os::WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xDC00))), "\xEF\xBF\xBD");
}

TEST(TextTest, Utf16leBytes) {
  std::string bytes = os::WideToUtf16le(L"Ab", true);
  EXPECT_EQ(bytes, std::string("A\0b\0\0\0", 6));
  EXPECT_EQ(os::Utf16leToWide(bytes.data(), 4), L"Ab");
  EXPECT_EQ(os::Utf16leToWide(bytes.data(), 3), L"A");  // odd byte ignored
}

TEST(TextTest, CharsetConversion) {
  // "中文" in GBK.
  EXPECT_EQ(os::CharsetToUtf8("\xD6\xD0\xCE\xC4", "GBK"), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(os::CharsetToUtf8("abc", "NO-SUCH-CHARSET"), "abc");
}

TEST(TextTest, CaseInsensitiveCompare) {
  EXPECT_TRUE(os::EqualsNoCase(L"Program Files", L"PROGRAM files"));
  EXPECT_TRUE(
      os::EqualsNoCase(L"\x00DC"
                       L"ber",
                       L"\x00FC"
                       L"BER"));  // Ü / ü
  EXPECT_FALSE(os::EqualsNoCase(L"abc", L"abd"));
  EXPECT_FALSE(os::EqualsNoCase(L"abc", L"abcd"));
}

}  // namespace
