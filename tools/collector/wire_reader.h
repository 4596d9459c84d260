// The collector's own reading and writing of the upload format: a generic
// decoder of tagged fields into a tree, and the few writers its replies
// need. Written apart from the client's codec on purpose, so that a mistake
// shared by the client's writer and reader cannot pass the collector.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace collector {

struct Field;
using Fields = std::vector<std::pair<int, Field>>;  // (tag, field) in order

struct Field {
  int type = 0;
  std::int64_t integer = 0;      // integer types
  std::string bytes;             // strings and byte lists
  std::vector<Field> items;      // list elements; map keys and values alternate
  std::shared_ptr<Fields> body;  // a nested structure
};

// Decodes a run of fields up to the end (or up to a StructEnd when nested).
// Nothing when the bytes are not well formed, a length runs past the end,
// or nesting goes deeper than 32.
std::optional<Fields> Decode(std::string_view bytes);
const Field* Find(const Fields& fields, int tag);

// Writers.
void PutHead(std::string& out, int type, int tag);
void PutInt(std::string& out, std::int64_t value, int tag);
void PutString(std::string& out, std::string_view bytes, int tag);
void PutByteList(std::string& out, std::string_view bytes, int tag);

}  // namespace collector
