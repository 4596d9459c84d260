// The multi-number attribute values ("textpadding", "dropboxsize",
// "iconsize", an image's "source"): a value with fewer numbers than asked
// for, or with text where a number should be, is read inside its text.
#include "ui/base/attribute_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using DuiLib::ParseIntList;

TEST(AttributeValuesTest, IntListsStayInsideShortAndMalformedValues) {
  struct Case {
    const wchar_t* text;
    int read;
    std::vector<int> values;
  };
  const Case cases[] = {
      {L"558,2,630,30", 4, {558, 2, 630, 30}},
      {L"1,2,3", 3, {1, 2, 3, 0}},
      {L"5", 1, {5, 0, 0, 0}},
      {L"", 1, {0, 0, 0, 0}},
      {L"1,", 2, {1, 0, 0, 0}},       // the separator is the last character
      {L"-4,+7", 2, {-4, 7, 0, 0}},   // signs
      {L"1 2 3 4", 4, {1, 2, 3, 4}},  // any separator
      {L"a,b", 4, {0, 0, 0, 0}},      // text where numbers should be: 0s, one character at a time
      {L"10,,20,30", 4, {10, 0, 20, 30}},
  };
  for (const Case& c : cases) {
    // The string is copied to the heap at its exact length so that a read
    // past its end shows under the address sanitizer.
    const std::wstring owned(c.text);
    std::vector<wchar_t> exact(owned.begin(), owned.end());
    exact.push_back(L'\0');
    int out[4] = {9, 9, 9, 9};
    EXPECT_EQ(ParseIntList(exact.data(), out, 4), c.read) << static_cast<int>(&c - cases);
    EXPECT_EQ(std::vector<int>(out, out + 4), c.values) << static_cast<int>(&c - cases);
  }
  int out[2] = {9, 9};
  EXPECT_EQ(ParseIntList(nullptr, out, 2), 0);
  EXPECT_EQ(std::vector<int>(out, out + 2), (std::vector<int>{0, 0}));
}

}  // namespace
