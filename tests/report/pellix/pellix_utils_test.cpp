// Valid UTF-8, the ANSI fallback, the SDK's conversions and the request line.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "report/utils/pellixutils.h"

namespace {

std::string Hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) out += std::string{d[c >> 4], d[c & 15], ' '};
  return out;
}

TEST(Utf8Validity, TableOfLeadAndFollowBytes) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"abc", true},
      {"\x7F", true},
      {"\xC3\xA9", true},   // é
      {"\xC2\x80", true},   // smallest two-byte form
      {"\xC0\x80", false},  // overlong NUL
      {"\xC1\xBF", false},  // overlong
      {"\xDF\xBF", true},
      {"\xC3\x41", false},     // follow byte below 80
      {"\xC3\xC0", false},     // follow byte above BF
      {"\xE0\xA0\x80", true},  // E0 needs A0..BF
      {"\xE0\x9F\xBF", false},
      {"\xE4\xB8\xAD", true},  // 中
      {"\xEC\xBF\xBF", true},
      {"\xED\x9F\xBF", true},   // ED needs 80..9F
      {"\xED\xA0\x80", false},  // surrogate
      {"\xEE\x80\x80", true},
      {"\xEF\xBF\xBF", true},
      {"\xF0\x90\x80\x80", true},  // F0 needs 90..BF
      {"\xF0\x8F\xBF\xBF", false},
      {"\xF1\x80\x80\x80", true},
      {"\xF3\xBF\xBF\xBF", true},
      {"\xF4\x8F\xBF\xBF", true},  // F4 needs 80..8F
      {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\x80", false},  // lone follow byte
      {"\xBF", false},
      {"\xE4", false},  // truncated
      {"\xE4\xB8", false},
      {"\xF0\x90\x80", false},
      {"a\xC3", false},
      {"\xE4\xB8\xAD\xC3\xA9z", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << Hex(c.bytes);
}

TEST(Utf8Validity, Utf8StringCountsCodePointsAndKeepsOldBytesOnBadInput) {
  Utf8String text("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(text.code_points(), 4u);
  try {
    text = std::string_view("\xC0\x80");
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid UTF-8 string\n");
  }
  EXPECT_EQ(text.bytes(), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(text.code_points(), 4u);
}

TEST(MakeValidUtf8, ValidTextUnchangedInvalidTextConverted) {
  struct Case {
    std::string in;
    unsigned code_page;
    std::string out;
  };
  const Case cases[] = {
      {"", 1252, ""},
      {"abc", 1252, "abc"},
      {"\xC3\xA9", 1252, "\xC3\xA9"},
      {"\xE9", 1252, "\xC3\xA9"},  // é in code page 1252
      {"caf\xE9", 1252, "caf\xC3\xA9"},
      {"\xC0\x80", 1252, "\xC3\x80\xE2\x82\xAC"},                // never kept as it is: À€
      {"\xE4", 1252, "\xC3\xA4"},                                // truncated sequence, read as ä
      {std::string("\0\xE9", 2), 1252, "Invalid UTF-8 String"},  // nothing before the NUL
      {"\xE9", os::CP_ACP, "\xEF\xBF\xBD"},                      // ANSI is UTF-8 here: a replacement character
      {std::string("\0\xE9", 2), os::CP_ACP, "Invalid UTF-8 String"},
  };
  for (const Case& c : cases) {
    const std::string out = MakeValidUtf8(c.in, c.code_page);
    EXPECT_EQ(Hex(out), Hex(c.out)) << Hex(c.in) << " page " << c.code_page;
    EXPECT_TRUE(IsValidUtf8(out)) << Hex(c.in);
  }
}

TEST(MakeValidUtf8, NoByteSequenceCrashesOrStaysInvalid) {
  // Every one- and two-byte text: the result is always valid UTF-8.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string in{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_TRUE(IsValidUtf8(MakeValidUtf8(in))) << Hex(in);
    }
  }
}

TEST(SdkConversions, LengthsAndNul) {
  EXPECT_EQ(SdkUtf8ToWide("a\xC3\xA9z", -1), L"a\u00E9z");
  EXPECT_EQ(SdkUtf8ToWide("abc\0def", 7), std::wstring(L"abc\0def", 7));
  EXPECT_EQ(SdkUtf8ToWide("abc", 2), L"ab");
  EXPECT_EQ(SdkWideToUtf8(L"\u4E2D\u6587", -1), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(SdkWideToUtf8(L"xyz", 1), "x");
  EXPECT_EQ(SdkWideToUtf8(nullptr, -1), "");
}

TEST(RequestLogLine, FieldsInOrderMissingOnesEmpty) {
  const std::map<std::string, std::string> params{{"log_id", "ABC"}, {"event_time", "1700000000000"}};
  EXPECT_EQ(utils::RequestLogLine("Run_Request", "installer_stage", params, 2),
            "Run_Request, event_code=installer_stage, log_id=ABC, event_time=1700000000000, report_count=2");
  EXPECT_EQ(utils::RequestLogLine("Request_Failed", "e", {}, 0),
            "Request_Failed, event_code=e, log_id=, event_time=, report_count=0");
}

}  // namespace
