// CUIString: the inline/heap switch, the searches and cuts at their limits,
// self-referencing appends and assigns, and formatting with the Windows
// meaning of the conversions.
#include "ui/base/ui_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using DuiLib::CUIString;

// Reports whether GetData points inside the object's own bytes, which shows whether the text sits
// in the inline buffer or in a separate block.
bool IsInline(const CUIString& s) {
  const auto* data = reinterpret_cast<const char*>(s.GetData());
  const auto* self = reinterpret_cast<const char*>(&s);
  return data >= self && data < self + sizeof s;
}

TEST(UiStringTest, InlineUpTo62UnitsHeapFrom63) {
  struct Case {
    int length;
    bool inline_text;
  };
  for (const Case c :
       {Case{0, true}, Case{1, true}, Case{62, true}, Case{63, false}, Case{64, false}, Case{500, false}}) {
    const std::wstring text(static_cast<std::size_t>(c.length), L'x');
    CUIString assigned(text.c_str());
    EXPECT_EQ(IsInline(assigned), c.inline_text) << "assign " << c.length;
    EXPECT_EQ(assigned.GetLength(), c.length);
    CUIString appended(std::wstring(static_cast<std::size_t>(c.length / 2), L'x').c_str());
    // The text is built in two halves, so the append is what crosses the limit. For 63 units, 31
    // are stored first and 32 appended, which must move the text to the heap.
    appended += text.substr(static_cast<std::size_t>(c.length / 2)).c_str();
    EXPECT_EQ(IsInline(appended), c.inline_text) << "append " << c.length;
    EXPECT_EQ(appended.view(), text);
  }
  CUIString s(std::wstring(100, L'y').c_str());
  s = L"short";
  EXPECT_TRUE(IsInline(s));
  EXPECT_EQ(s.view(), L"short");
  // Assigning a null pointer empties the string and returns it to inline storage.
  s = static_cast<const wchar_t*>(nullptr);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(IsInline(s));
}

TEST(UiStringTest, SelfAppendAndSelfAssignReadLiveMemory) {
  // The lengths are chosen so that doubling lands on both sides of the limit: 31 doubles to 62 and
  // stays inline, while 32 doubles to 64 and moves to the heap.
  for (const int length : {1, 31, 32, 40, 62, 63, 100}) {
    const std::wstring text(static_cast<std::size_t>(length), L'a');
    CUIString s(text.c_str());
    s += s;
    EXPECT_EQ(s.view(), text + text) << length;
    // Appends the string's own text from index 1. For a length of 31, the doubled string has 62
    // units and gains 61 more, giving 123. The source must still be readable while the storage
    // grows.
    s.Append(s.GetData() + 1);
    EXPECT_EQ(s.GetLength(), 4 * length - 1) << length;
    CUIString t(text.c_str());
    // For a length of 1 the offset is 0, so the whole text is assigned onto itself.
    t = t.GetData() + length / 2;  // a suffix of its own text
    EXPECT_EQ(t.view(), text.substr(static_cast<std::size_t>(length / 2)));
    CUIString u(text.c_str());
    u = u;
    EXPECT_EQ(u.view(), text);
  }
  // A heap string cut below 63 units by TrimRight keeps its text when a
  // short tail is appended (the text moves back inline).
  CUIString cut((std::wstring(10, L'k') + std::wstring(80, L' ')).c_str());
  // Trimming leaves 10 units of a heap string, and doubling then gives 20.
  cut.TrimRight();
  cut += cut;
  EXPECT_EQ(cut.view(), std::wstring(20, L'k'));
  EXPECT_TRUE(IsInline(cut));
  // TrimLeft of heap text that becomes short copies out of the block it frees.
  CUIString lead((std::wstring(70, L' ') + L"tail").c_str());
  lead.TrimLeft();
  EXPECT_EQ(lead.view(), L"tail");
}

TEST(UiStringTest, CutsAndSearchesAtTheirLimits) {
  const CUIString s(L"abcdef");
  struct Cut {
    CUIString got;
    const wchar_t* want;
  };
  // A negative or oversized count takes the rest of the text. Mid(1, -5) gives "bcdef". A start at
  // or past the length gives an empty string, as does a negative start.
  const Cut cuts[] = {
      {s.Left(-3), L""},   {s.Left(0), L""},        {s.Left(3), L"abc"},      {s.Left(10), L"abcdef"},
      {s.Right(-1), L""},  {s.Right(0), L""},       {s.Right(2), L"ef"},      {CUIString(L"abc").Right(10), L"abc"},
      {s.Mid(2), L"cdef"}, {s.Mid(2, -1), L"cdef"}, {s.Mid(4, 10), L"ef"},    {s.Mid(6, 1), L""},
      {s.Mid(7, 1), L""},  {s.Mid(-1, 2), L""},     {s.Mid(1, -5), L"bcdef"}, {s.Mid(0, 0), L""},
  };
  for (std::size_t i = 0; i < std::size(cuts); ++i) EXPECT_EQ(cuts[i].got.view(), cuts[i].want) << "case " << i;

  const CUIString f(L"xaxbx");
  EXPECT_EQ(f.Find(L"x", 0), 0);
  EXPECT_EQ(f.Find(L"x", 1), 2);
  EXPECT_EQ(f.Find(L"x", 5), -1);  // searches the empty end
  EXPECT_EQ(f.Find(L"x", 6), -1);
  EXPECT_EQ(f.Find(L"x", -1), -1);
  // An empty pattern matches at the start index.
  EXPECT_EQ(f.Find(L"", 3), 3);
  EXPECT_EQ(f.Find(static_cast<const wchar_t*>(nullptr), 0), -1);
  EXPECT_EQ(f.Find(L'x', 4), 4);
  EXPECT_EQ(f.Find(L'x', 5), -1);  // the length itself is refused at once
  EXPECT_EQ(f.Find(L'b', 0), 3);
  EXPECT_EQ(f.ReverseFind(L'x'), 4);
  EXPECT_EQ(f.ReverseFind(L'q'), -1);

  CUIString g(L"abc");
  // Reading outside 0..length-1 returns a NUL and does not fail.
  EXPECT_EQ(g.GetAt(-1), L'\0');
  EXPECT_EQ(g.GetAt(3), L'\0');
  EXPECT_EQ(g.GetAt(1000), L'\0');
  // Writes outside the text are ignored.
  g.SetAt(3, L'z');
  g.SetAt(-1, L'z');
  g.SetAt(99, L'z');
  EXPECT_EQ(g.view(), L"abc");
  // Storing a NUL makes view stop there, so only "a" remains.
  g.SetAt(1, L'\0');
  EXPECT_EQ(g.view(), L"a");
}

TEST(UiStringTest, ReplaceCompareCaseAndTrim) {
  CUIString a(L"aaa");
  // Inserted text is not searched again, so each of the three "a" becomes "aa", giving six.
  EXPECT_EQ(a.Replace(L"a", L"aa"), 3);
  EXPECT_EQ(a.view(), L"aaaaaa");
  CUIString path(L"img\\a\\b.png");
  EXPECT_EQ(path.Replace(L"\\", L"/"), 2);
  EXPECT_EQ(path.view(), L"img/a/b.png");
  EXPECT_EQ(path.Replace(L"zz", L"y"), 0);
  EXPECT_EQ(path.Replace(L"", L"y"), 0);
  EXPECT_EQ(path.view(), L"img/a/b.png");
  CUIString self(L"ab");
  // The replacement is the string's own buffer "ab", so the first "a" becomes "ab" and the result
  // is "abb".
  EXPECT_EQ(self.Replace(L"a", self.GetData()), 1);
  EXPECT_EQ(self.view(), L"abb");

  EXPECT_EQ(CUIString(L"Button").CompareNoCase(L"bUTTON"), 0);
  EXPECT_LT(CUIString(L"a").CompareNoCase(L"B"), 0);
  EXPECT_NE(CUIString(L"\u00C9").CompareNoCase(L"\u00E9"), 0);  // only A-Z fold
  EXPECT_TRUE(CUIString(L"a") < L"b");
  EXPECT_TRUE(CUIString(L"a") != L"A");
  CUIString lower(L"CButtonUI\u00C9");
  lower.MakeLower();
  // Only A-Z are lowered, so the accented capital is kept.
  EXPECT_EQ(lower.view(), L"cbuttonui\u00C9");

  CUIString t(L" \t x y \r\n");
  t.Trim();
  EXPECT_EQ(t.view(), L"x y");
  CUIString blank(L"   ");
  blank.Trim();
  EXPECT_TRUE(blank.IsEmpty());
}

TEST(UiStringTest, FormatHasTheWindowsMeaningAndAnyLength) {
  CUIString s;
  EXPECT_EQ(s.Format(L"C%sUI", L"Button"), 9);
  EXPECT_EQ(s.view(), L"CButtonUI");
  // %hs and %S take narrow strings, %C takes a narrow char, and %ws and %ls take wide strings.
  s.Format(L"%hs|%S|%ls|%ws|%c|%C|%lc", "\xC3\xA9t\xC3\xA9", "n", L"w", L"v", L'\u4E2D', 'q', L'r');
  EXPECT_EQ(s.view(), L"\u00E9t\u00E9|n|w|v|\u4E2D|q|r");
  // %hd narrows 70000 to 70000 - 65536 = 4464, and %02hhX narrows 0x1FF to FF.
  s.Format(L"dest='%d,%d,%d,%d' %u %I64d %lld %08lX %02hhX %hd %x %%", 1, -2, 3, 4, 4000000000u, -9000000000LL,
           9000000000LL, 0xBEEFu, 0x1FF, 70000, 255);
  EXPECT_EQ(s.view(), L"dest='1,-2,3,4' 4000000000 -9000000000 9000000000 0000BEEF FF 4464 ff %");
  // %Iu and %zu take a size_t, so 1 << 40 prints as 1099511627776.
  s.Format(L"%I32d %I32u %Iu %zu %I64X", -5, 7u, static_cast<std::size_t>(1) << 40, static_cast<std::size_t>(9),
           0xABCDEF0123ull);
  EXPECT_EQ(s.view(), L"-5 7 1099511627776 9 ABCDEF0123");
  // Each * takes its width from the next argument (4, then 3), and a null %s prints "(null)".
  s.Format(L"[%5s|%-5s|%.2s|%*d|%-*d|%.3f|%s]", L"ab", L"ab", L"abcdef", 4, 7, 3, 7, 2.5,
           static_cast<const wchar_t*>(nullptr));
  EXPECT_EQ(s.view(), L"[   ab|ab   |ab|   7|7  |2.500|(null)]");

  const std::wstring long_arg(5000, L'z');
  // The result has no fixed limit; the return value is its length, 5000 + 2.
  EXPECT_EQ(s.Format(L"<%s>", long_arg.c_str()), 5002);
  EXPECT_EQ(s.view(), L"<" + long_arg + L">");

  // %n, an unknown conversion and a lone % all fail with -1 and leave the string empty.
  for (const wchar_t* bad : {L"%n", L"%Z", L"%", L"%q"}) {
    s = L"before";
    int n = 0;
    EXPECT_EQ(s.Format(bad, &n), -1) << bad;
    EXPECT_TRUE(s.IsEmpty()) << bad;
  }
}

TEST(UiStringTest, FormatShortCutsAt63) {
  struct Case {
    int length;
    int result;
    int kept;
  };
  CUIString s;
  // Results up to 63 units are kept whole. A longer result is cut to 63 units and the call returns
  // -1.
  for (const Case c : {Case{0, 0, 0}, Case{62, 62, 62}, Case{63, 63, 63}, Case{64, -1, 63}, Case{100, -1, 63}}) {
    const std::wstring text(static_cast<std::size_t>(c.length), L'f');
    EXPECT_EQ(s.FormatShort(L"%s", text.c_str()), c.result) << c.length;
    EXPECT_EQ(s.view(), text.substr(0, static_cast<std::size_t>(c.kept))) << c.length;
  }
  EXPECT_EQ(s.FormatShort(L"%d-%d", 1, 2), 3);
  EXPECT_EQ(s.view(), L"1-2");
  // A failing format empties the string here as well.
  EXPECT_EQ(s.FormatShort(L"%n", nullptr), -1);
  EXPECT_TRUE(s.IsEmpty());
}

}  // namespace
