/*
 * Tests the command-line helpers. ReplaceAll performs plain substitution. QuoteOptionValue quotes
 * a value so that a Windows argument split gives it back. BuildOptionCommandLine turns a key/value
 * map into "--key "value" " pairs. ParseUrlQuery splits a URL into its base and its query
 * parameters.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include "os/base/text.h"
#include "os/kernel/cmdline.h"

namespace {

TEST(ReplaceAllTest, Table) {
  // Replacement text is not scanned again, so replacing "a" with "aa" in "aaa" gives six a's
  // instead of looping.
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("a.b.c", ".", ""), "abc");
  EXPECT_EQ(ReplaceAll("abc", "", ""), "abc");  // empty search terminates
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAllW(L"x\\y", L"\\", L"\\\\"), L"x\\\\y");
}

// Each value is wrapped in quotes followed by one space, with every backslash doubled and every
// quote escaped. The UTF-8 variant must give the same wide result.
TEST(QuoteOptionValueTest, Table) {
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"", L"\"\" "},
      {L"plain", L"\"plain\" "},
      {L"C:\\Program Files\\a", L"\"C:\\\\Program Files\\\\a\" "},
      {L"dir\\", L"\"dir\\\\\" "},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\" "},
      {L"\x4E2D", L"\"\x4E2D\" "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteOptionValueW(c.in), c.out);
    EXPECT_EQ(QuoteOptionValueUtf8(os::WideToUtf8(c.in)), c.out);
  }
}

TEST(BuildOptionCommandLineTest, KeysInOrderEachQuoted) {
  // Options come out sorted by key, whatever order the map gives them in.
  EXPECT_EQ(BuildOptionCommandLineW({}), L"");
  EXPECT_EQ(BuildOptionCommandLineW({{"launch-proc-name", "DurarorEdava.exe"}, {"from", "2"}}),
            L"--from \"2\" --launch-proc-name \"DurarorEdava.exe\" ");
  EXPECT_EQ(BuildOptionCommandLineA({{L"b", L""}, {L"a", L"x y"}}), L"--a \"x y\" --b \"\" ");
  // What a child receives after the Windows split: inner backslashes doubled.
  auto argv = os::CommandLineToArgv(L"setup.exe " + BuildOptionCommandLineW({{"dir", "C:\\A\\"}}));
  ASSERT_EQ(argv.size(), 3u);
  EXPECT_EQ(argv[1], L"--dir");
  EXPECT_EQ(argv[2], L"C:\\\\A\\");
}

// The base is what precedes the last '?'. A repeated key keeps its last value, and an item without
// '=' is dropped.
TEST(ParseUrlQueryTest, Table) {
  struct Case {
    std::string url;
    std::string base;
    std::unordered_map<std::string, std::string> params;
  } cases[] = {
      {"kelvars://app/install?rid=123&x=", "kelvars://app/install", {{"rid", "123"}, {"x", ""}}},
      {"http://h/p?a=1&a=2", "http://h/p", {{"a", "2"}}},
      {"http://h/p?x=1?y=2", "http://h/p?x=1", {{"x", "1"}, {"y", "2"}}},
      {"http://h/p", "", {}},
      {"http://h/k=v/p?q=1", "http://h/k=v/p", {{"q", "1"}, {"http://h/k", "v/p"}}},
      {"?a=b", "", {{"a", "b"}}},
      {"noquery&flag&k=v", "", {{"k", "v"}}},
  };
  for (const auto& c : cases) {
    UrlQuery q = ParseUrlQuery(c.url);
    EXPECT_EQ(q.base, c.base) << c.url;
    EXPECT_EQ(q.params, c.params) << c.url;
  }
}

}  // namespace
