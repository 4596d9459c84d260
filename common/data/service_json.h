// The JSON rules of the maker's services: how their replies are parsed and
// how the installer writes what it sends them.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// Parses the text of a service reply; throws the JSON library's exception.
// Every reply of every service goes through here.
nlohmann::json ParseServiceReply(std::string_view body);

// Compact JSON with the keys of every object in byte order and non-ASCII
// characters unescaped; a text that is not valid UTF-8 throws the JSON
// library's type error (316) instead of being altered.
std::string DumpServiceJson(const nlohmann::json& value);

// Members of the replies' records and of other JSON that comes from outside
// the process. JsonNumberMember takes any JSON number (a floating one
// truncated toward zero) within [low, high], JsonUnsignedMember any within
// [0, 2^64 - 1]; JsonStringMember a JSON string. A missing key, another JSON
// type or a number out of range throws the JSON library's exception.
std::int64_t JsonNumberMember(const nlohmann::json& object, const char* key, std::int64_t low, std::int64_t high);
std::uint64_t JsonUnsignedMember(const nlohmann::json& object, const char* key);
std::string JsonStringMember(const nlohmann::json& object, const char* key);
