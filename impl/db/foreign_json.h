// The one parser of JSON text that comes from outside the program's own
// memory (stored table values, files other programs may have written).
#pragma once
#include <string_view>

#include <nlohmann/json.hpp>

// Parses the text with a bound on nesting; throws the JSON library's parse
// error or std::invalid_argument for nesting that is too deep.
nlohmann::json ParseForeignJson(std::string_view text);
