/*
 * Measures bracket depth in one pass before parsing, so an over-deep text is refused before the
 * parser or any recursion touches it.
 */
#include "os/base/json_parse.h"

#include <iterator>
#include <string>

namespace os {

std::size_t JsonNestingDepth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      // A backslash escapes the next character, so an escaped quote inside a string does not end
      // it.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        break;
      case ']':
      case '}':
        // Unmatched closers never take depth below zero: "]][" gives 1.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

nlohmann::json ParseJson(std::string_view text) {
  if (JsonNestingDepth(text) > kMaxJsonDepth) {
    throw nlohmann::json::parse_error::create(
        101, 0, "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels", nullptr);
  }
  return nlohmann::json::parse(text.begin(), text.end());
}

nlohmann::json ParseJsonOrDiscarded(std::string_view text) {
  if (JsonNestingDepth(text) > kMaxJsonDepth) return nlohmann::json(nlohmann::json::value_t::discarded);
  // The last argument turns exceptions off, so malformed text also yields a discarded value.
  return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

nlohmann::json ParseJsonOrDiscarded(std::istream& in) {
  // Reads the stream to its end into one string, so the depth check sees the whole text.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseJsonOrDiscarded(text);
}

}  // namespace os
