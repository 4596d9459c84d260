// The byte containers of the tagged binary format: a growable buffer that
// always keeps a zero byte after its data, and packed lists and maps whose
// elements are byte strings kept in one block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Pellix {

// Bytes in use (length) inside an allocated block (capacity >= length + 1);
// the byte after the data is always 0, so the data reads as text.
class TagBuffer {
 public:
  TagBuffer() : block_(1, 0) {}

  // Makes room for size bytes (and the zero): -5 for a negative size or when
  // memory runs out; the data is kept.
  int Reserve(std::int64_t size);
  // Replaces the data.
  int Assign(const void* bytes, std::size_t length);
  // Adds n bytes; the block grows to twice what is needed.
  int Append(const void* bytes, std::size_t n);

  const std::uint8_t* data() const { return block_.data(); }
  std::uint8_t* data() { return block_.data(); }
  std::uint32_t length() const { return length_; }
  std::uint32_t capacity() const { return static_cast<std::uint32_t>(block_.size()); }
  std::string_view view() const { return {reinterpret_cast<const char*>(block_.data()), length_}; }

 private:
  std::vector<std::uint8_t> block_;
  std::uint32_t length_ = 0;
};

// Byte strings in one data block, with a table of where each starts.
class PackedList {
 public:
  explicit PackedList(std::string type_name) : type_name_(std::move(type_name)) {}

  int Push(const void* bytes, std::size_t n);
  const std::string& type_name() const { return type_name_; }
  std::int32_t count() const { return count_; }
  std::string_view at(std::int32_t i) const;
  // The bytes of every element, one after the other.
  std::string_view data() const { return {reinterpret_cast<const char*>(data_.data()), data_length_}; }

 private:
  std::string type_name_;
  std::int32_t count_ = 0;
  std::vector<std::uint32_t> offsets_{0};
  std::size_t offsets_capacity_ = 0;  // bytes, grown as the format's rule says
  std::vector<std::uint8_t> data_;
  std::uint32_t data_length_ = 0;
};

// Keys (element type "string") and values, entry i being key i and value i.
class PackedMap {
 public:
  explicit PackedMap(std::string value_type_name) : keys_("string"), values_(std::move(value_type_name)) {}

  int Push(std::string_view key, std::string_view value);
  // The value of the first entry whose key has exactly these bytes, or
  // nothing (-1 in the format's terms).
  std::optional<std::string_view> Find(std::string_view key) const;
  std::int32_t size() const { return keys_.count(); }
  const PackedList& keys() const { return keys_; }
  const PackedList& values() const { return values_; }
  PackedList& keys() { return keys_; }
  PackedList& values() { return values_; }

 private:
  PackedList keys_;
  PackedList values_;
};

}  // namespace Pellix
