// Parsing JSON that comes from outside the process: IPC packets and query
// replies, service replies, and files that other processes (or an earlier,
// killed run) may have written. Such text goes through these functions,
// never straight to json::parse.
//
// Why: the JSON library parses without recursion, but converting, printing,
// comparing and walking a document recurse once per nesting level, so one
// hostile packet of 100,000 nested brackets would overflow the stack of the
// thread that handles it (a crash, not an exception). A text nested deeper
// than kMaxJsonDepth is refused before the parser sees it. Nothing the
// installer exchanges nests more than a few levels.
#pragma once
#include <cstddef>
#include <istream>
#include <nlohmann/json.hpp>
#include <string_view>

namespace os {

inline constexpr std::size_t kMaxJsonDepth = 128;

// The deepest nesting of arrays and objects in the text; brackets inside
// strings do not count. Malformed text is left to the parser.
// "[1,{\"a\":[]}]" -> 3; "\"[[\"" -> 0.
std::size_t JsonNestingDepth(std::string_view text);

// Throws the JSON library's parse_error when the text is not JSON or nests
// deeper than kMaxJsonDepth (so callers catch one kind of failure).
nlohmann::json ParseJson(std::string_view text);

// The same without exceptions: a discarded value (is_discarded()) for a
// text that is too deep or not JSON.
nlohmann::json ParseJsonOrDiscarded(std::string_view text);
// ParseJsonOrDiscarded of the rest of the stream (a stored file).
nlohmann::json ParseJsonOrDiscarded(std::istream& in);

}  // namespace os
