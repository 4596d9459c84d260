#include "common/data/service_json.h"

#include <cmath>

using nlohmann::json;

nlohmann::json ParseServiceReply(std::string_view body) { return nlohmann::json::parse(body); }

std::string DumpServiceJson(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

std::int64_t JsonNumberMember(const json& object, const char* key, std::int64_t low, std::int64_t high) {
  const json& v = object.at(key);
  if (!v.is_number()) throw json::type_error::create(302, std::string("type must be number, but is ") + v.type_name(), &v);
  bool in_range = false;
  std::int64_t result = 0;
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    // 2^63 is exactly representable; every double below it converts.
    in_range = d >= static_cast<double>(low) && d < 9223372036854775808.0 && d <= static_cast<double>(high);
    if (in_range) result = static_cast<std::int64_t>(d);
  } else if (v.is_number_unsigned()) {
    const std::uint64_t u = v.get<std::uint64_t>();
    in_range = high >= 0 && u <= static_cast<std::uint64_t>(high);
    if (in_range) result = static_cast<std::int64_t>(u);
  } else {
    result = v.get<std::int64_t>();
    in_range = result >= low && result <= high;
  }
  if (!in_range) throw json::out_of_range::create(406, std::string("\"") + key + "\" is out of range", &v);
  return result;
}

std::string JsonStringMember(const json& object, const char* key) {
  const json& v = object.at(key);
  if (!v.is_string()) throw json::type_error::create(302, std::string("type must be string, but is ") + v.type_name(), &v);
  return v.get<std::string>();
}
