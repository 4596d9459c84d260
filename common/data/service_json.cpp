/*
 * Parses and writes the JSON of service exchanges and reads typed members out of parsed objects.
 * Anything unexpected throws a nlohmann exception, so callers need to catch only json::exception.
 * The number readers accept a value stored as signed, unsigned or floating and check its range
 * before converting, so no cast is made out of range.
 */
#include "common/data/service_json.h"

#include <cmath>

#include "os/base/json_parse.h"

using nlohmann::json;

nlohmann::json ParseServiceReply(std::string_view body) { return os::ParseJson(body); }

std::string DumpServiceJson(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

namespace {

const json& NumberMember(const json& object, const char* key) {
  // at() throws out_of_range for a missing key and type_error when object is not a JSON object.
  const json& v = object.at(key);
  if (!v.is_number())
    throw json::type_error::create(302, std::string("type must be number, but is ") + v.type_name(), &v);
  return v;
}

[[noreturn]] void OutOfRange(const json& v, const char* key) {
  throw json::out_of_range::create(406, std::string("\"") + key + "\" is out of range", &v);
}

}  // namespace

std::int64_t JsonNumberMember(const json& object, const char* key, std::int64_t low, std::int64_t high) {
  const json& v = NumberMember(object, key);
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
    // Only negative integers reach this branch. For example, -1 against low 0 fails the range
    // check and throws 406.
    result = v.get<std::int64_t>();
    in_range = result >= low && result <= high;
  }
  if (!in_range) OutOfRange(v, key);
  return result;
}

std::uint64_t JsonUnsignedMember(const json& object, const char* key) {
  const json& v = NumberMember(object, key);
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_float()) {
    // 2^64 is exactly representable; every double in [0, 2^64) converts.
    const double d = std::trunc(v.get<double>());
    // -0.5 truncates to -0.0, which passes d >= 0 and gives 0.
    if (d >= 0 && d < 18446744073709551616.0) return static_cast<std::uint64_t>(d);
  } else if (const std::int64_t i = v.get<std::int64_t>(); i >= 0) {
    return static_cast<std::uint64_t>(i);
  }
  OutOfRange(v, key);
}

std::string JsonStringMember(const json& object, const char* key) {
  const json& v = object.at(key);
  if (!v.is_string())
    throw json::type_error::create(302, std::string("type must be string, but is ") + v.type_name(), &v);
  return v.get<std::string>();
}
