/*
 * Stores bytes for the tagged format: TagBuffer holds its data in one vector with a zero after it,
 * PackedList appends each element to one shared block while an offset table records where each
 * ends, and PackedMap pairs two lists by index.
 */
#include "report/wire/tag_buffer.h"

#include <cstring>
#include <limits>
#include <new>

#include "report/wire/wire_codes.h"

namespace Pellix {

int TagBuffer::Reserve(std::int64_t size) {
  // Sizes at or above the 32-bit maximum are refused because the length is held in 32 bits; need
  // adds the trailing zero.
  if (size < 0 || size >= std::numeric_limits<std::uint32_t>::max()) return kWireBadArgument;
  const auto need = static_cast<std::size_t>(size) + 1;
  if (block_.size() >= need) return kWireOk;
  try {
    std::vector<std::uint8_t> bigger(need, 0);
    std::memcpy(bigger.data(), block_.data(), length_ + 1);
    block_.swap(bigger);
  } catch (const std::bad_alloc&) {
    return kWireBadArgument;
  }
  return kWireOk;
}

int TagBuffer::Assign(const void* bytes, std::size_t length) {
  if (!bytes && length > 0) return kWireBadArgument;
  // Emptied first, so Reserve copies only the zero byte and a failed Reserve leaves an empty
  // buffer rather than the old data.
  length_ = 0;
  block_[0] = 0;
  if (int rc = Reserve(static_cast<std::int64_t>(length)); rc != kWireOk) return rc;
  if (length) std::memcpy(block_.data(), bytes, length);
  length_ = static_cast<std::uint32_t>(length);
  block_[length_] = 0;
  return kWireOk;
}

int TagBuffer::Append(const void* bytes, std::size_t n) {
  if (!bytes && n > 0) return kWireBadArgument;
  const std::uint64_t need = std::uint64_t{length_} + n;
  if (block_.size() < need + 1) {
    // Example: 10 bytes plus 5 needs a block of 16; a smaller block is grown by Reserve(30) to 31
    // bytes.
    if (int rc = Reserve(static_cast<std::int64_t>(2 * need)); rc != kWireOk) return rc;
  }
  if (n) std::memcpy(block_.data() + length_, bytes, n);
  length_ = static_cast<std::uint32_t>(need);
  block_[length_] = 0;
  return kWireOk;
}

int PackedList::Push(const void* bytes, std::size_t n) {
  if (!bytes && n > 0) return kWireBadArgument;
  const std::uint64_t end = std::uint64_t{data_length_} + n;
  if (end >= std::numeric_limits<std::uint32_t>::max() || count_ == std::numeric_limits<std::int32_t>::max())
    return kWireBadArgument;
  try {
    // offsets_ starts as {0} and gains each element's end, so element i spans offsets_[i] to
    // offsets_[i + 1].
    if ((static_cast<std::size_t>(count_) + 1) * 4 >= offsets_capacity_) {
      offsets_capacity_ = 2 * offsets_capacity_ + 8;
      offsets_.reserve(offsets_capacity_ / 4 + 1);
    }
    // From empty, pushing 3 bytes resizes data_ to 6.
    if (data_.size() < end) data_.resize(2 * data_.size() + 2 * n);
    if (n) std::memcpy(data_.data() + data_length_, bytes, n);
    data_length_ = static_cast<std::uint32_t>(end);
    offsets_.push_back(data_length_);
  } catch (const std::bad_alloc&) {
    return kWireBadArgument;
  }
  ++count_;
  return kWireOk;
}

std::string_view PackedList::at(std::int32_t i) const {
  if (i < 0 || i >= count_) return {};
  return {reinterpret_cast<const char*>(data_.data()) + offsets_[i], offsets_[i + 1] - offsets_[i]};
}

int PackedMap::Push(std::string_view key, std::string_view value) {
  if (int rc = keys_.Push(key.data(), key.size()); rc != kWireOk) return rc;
  return values_.Push(value.data(), value.size());
}

std::optional<std::string_view> PackedMap::Find(std::string_view key) const {
  // Bounded by both counts, so a key whose value push failed is never matched.
  for (std::int32_t i = 0; i < keys_.count() && i < values_.count(); ++i) {
    if (keys_.at(i) == key) return values_.at(i);
  }
  return std::nullopt;
}

}  // namespace Pellix
