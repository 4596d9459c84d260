// Foreign JSON: the nesting bound that keeps a hostile document from
// overflowing a thread's stack, through every form of the parse.
#include "os/base/json_parse.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

std::string Nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonParseTest, NestingDepthTable) {
  struct Case {
    std::string text;
    std::size_t depth;
  };
  const Case cases[] = {
      {"", 0},
      {"1", 0},
      {"[]", 1},
      {R"([1,{"a":[]}])", 3},
      {R"("[[{{")", 0},        // brackets inside a string
      {R"(["\"[[", []])", 2},  // an escaped quote does not end the string
      {R"(["\\", [[]]])", 3},  // an escaped backslash does
      {"]]]][", 1},            // malformed: left to the parser
      {Nested(os::kMaxJsonDepth), os::kMaxJsonDepth},
  };
  for (const auto& c : cases) EXPECT_EQ(os::JsonNestingDepth(c.text), c.depth) << c.text;
}

TEST(JsonParseTest, DeepDocumentsAreRefusedWithoutTouchingTheStack) {
  const std::string at_limit = Nested(os::kMaxJsonDepth);
  EXPECT_EQ(os::JsonNestingDepth(os::ParseJson(at_limit).dump()), os::kMaxJsonDepth);
  EXPECT_FALSE(os::ParseJsonOrDiscarded(at_limit).is_discarded());

  // Far beyond what a thread's stack takes when the document is copied or
  // printed: refused before it becomes a document.
  for (const std::string& deep : {Nested(os::kMaxJsonDepth + 1), Nested(200000), std::string(300000, '{'),
                                  R"({"from":1,"data":)" + Nested(100000) + "}"}) {
    EXPECT_THROW(os::ParseJson(deep), nlohmann::json::parse_error);
    EXPECT_TRUE(os::ParseJsonOrDiscarded(deep).is_discarded());
    std::istringstream in(deep);
    EXPECT_TRUE(os::ParseJsonOrDiscarded(in).is_discarded());
  }
}

TEST(JsonParseTest, OrdinaryTextAndErrors) {
  EXPECT_EQ(os::ParseJson(R"({"a":[1,2]})"), nlohmann::json({{"a", {1, 2}}}));
  EXPECT_THROW(os::ParseJson("{"), nlohmann::json::parse_error);
  EXPECT_TRUE(os::ParseJsonOrDiscarded("not json").is_discarded());
  std::istringstream in(R"([true])");
  EXPECT_EQ(os::ParseJsonOrDiscarded(in), nlohmann::json::array({true}));
}

}  // namespace
