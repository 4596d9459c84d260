// The tagged binary format of the analytics upload and its reply: writer and
// reader in one stream type.
//
// A field is a head (tag and type code) and a value. Tags 0-14 take one head
// byte (tag << 4 | type); tags 15-255 take two (0xF0 | type, then the tag).
// Integers are big-endian and always written in the narrowest encoding that
// holds them (0 as a head of type Zero alone); readers accept any narrower
// encoding and sign-extend it. A structure is its fields in ascending tag
// order, so a reader finds a field by skipping forward, never back.
//
// Reading foreign bytes is bounded: every declared length and count is
// checked against the bytes that are actually there before anything is
// taken or reserved, and skipping nested maps, lists and structures stops at
// kMaxSkipDepth levels, so a truncated or hostile reply fails with -3
// instead of reading out of bounds, allocating what it claims or exhausting
// the stack.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "report/wire/tag_buffer.h"
#include "report/wire/wire_codes.h"

namespace Pellix {

class TaggedStream;

// A package of the format: its class name and how it writes and reads its
// fields (without a surrounding structure head).
class TaggedStruct {
 public:
  virtual ~TaggedStruct() = default;
  virtual const char* class_name() const = 0;
  virtual int Write(TaggedStream& out) const = 0;
  virtual int Read(TaggedStream& in) = 0;
};

class TaggedStream {
 public:
  static constexpr std::uint32_t kMaxStringLength = 104857600;  // 0x6400000
  static constexpr int kMaxSkipDepth = 64;

  struct Head {
    std::uint8_t type = 0;  // 0-15; codes above 13 are not valid
    std::uint8_t tag = 0;
    std::uint32_t length = 0;  // 1 or 2 bytes
  };

  // ---- Writing: each returns 0 or a negative code and stops at the first
  // failing step.
  int WriteHead(WireType type, std::uint8_t tag);
  int WriteChar(std::int8_t value, std::uint8_t tag);
  int WriteBool(bool value, std::uint8_t tag) { return WriteChar(value ? 1 : 0, tag); }
  int WriteShort(std::int16_t value, std::uint8_t tag);
  int WriteInt32(std::int32_t value, std::uint8_t tag);
  int WriteInt64(std::int64_t value, std::uint8_t tag);
  // ShortString below 256 bytes, else LongString.
  int WriteString(std::string_view bytes, std::uint8_t tag);
  int WriteStringMap(const PackedMap& map, std::uint8_t tag);
  // The elements are complete encoded fields with tag 0, appended unchanged.
  int WriteList(const PackedList& list, std::uint8_t tag);
  int WriteByteList(std::string_view bytes, std::uint8_t tag);
  // StructStart head, the record's fields, the StructEnd byte; nothing is
  // appended when the record fails to encode.
  int WriteStruct(const TaggedStruct& record, std::uint8_t tag);
  int Append(const void* bytes, std::size_t n) { return buffer_.Append(bytes, n); }
  std::string_view written() const { return buffer_.view(); }

  // ---- Reading: a private copy of the bytes, read from position 0.
  int SetBuffer(const void* bytes, std::int64_t length);
  int PeekHead(Head* head);
  int SkipToTag(std::uint8_t tag);
  // Skips the value of a field whose head was consumed.
  int SkipField(std::uint8_t type);
  int SkipToStructEnd();

  // An absent optional field leaves the destination as it was and gives 0;
  // a missing required one gives -3.
  int ReadChar(std::int8_t* value, std::uint8_t tag, bool required);
  int ReadBool(bool* value, std::uint8_t tag, bool required);
  int ReadShort(std::int16_t* value, std::uint8_t tag, bool required);
  int ReadInt32(std::int32_t* value, std::uint8_t tag, bool required);
  int ReadInt64(std::int64_t* value, std::uint8_t tag);
  int ReadString(TagBuffer* value, std::uint8_t tag, bool required);
  // Keys and values as their complete encoded fields (heads included).
  int ReadMap(PackedMap* value, std::uint8_t tag, bool required);
  // Elements as their complete encoded fields.
  int ReadList(PackedList* value, std::uint8_t tag, bool required);
  int ReadByteList(TagBuffer* value, std::uint8_t tag);
  int ReadStruct(TaggedStruct* record, std::uint8_t tag);
  // A map of string keys to byte-list values, stored as plain contents.
  int ReadStringToByteListMap(PackedMap* value, std::uint8_t tag);

  // The last -3's reason, at most 31 characters.
  const char* last_error() const { return error_; }
  std::uint32_t position() const { return position_; }

 private:
  int WriteLength(std::string_view bytes);
  // Records the reason (cut to 31 characters) and gives -3.
  template <typename... Args>
  int Malformed(const char* format, Args... args);
  int Overflow();
  // Moves past n bytes when they are there; *p points at them.
  bool Take(std::uint64_t n, const std::uint8_t** p);
  // Finds and consumes the head of tag: 0, -6 (absent optional) or -3.
  int Lookup(std::uint8_t tag, bool required, Head* head);
  int ReadInteger(std::int64_t* value, std::uint8_t tag, bool required, WireType widest, const char* name);

  TagBuffer buffer_;
  std::uint32_t position_ = 0;
  char error_[32] = {};
  int skip_depth_ = 0;
};

}  // namespace Pellix
