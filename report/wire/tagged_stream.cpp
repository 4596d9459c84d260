/*
 * Encodes and decodes the tagged binary format in one TagBuffer. Every field starts with a head
 * whose low four bits give the wire type and high four bits the tag, a high nibble of 15 moving
 * the tag into the next byte; integers shrink to the narrowest type that holds them, and values
 * are big-endian. Reading only moves position_ forward: a tag is found by skipping lower-tagged
 * fields, so readers must ask for tags in ascending order. Nested structures are written through a
 * separate stream and read back in a fresh stream holding just their body; malformed input returns
 * kWireMalformed with a short message in error_.
 */
#include "report/wire/tagged_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Pellix {
namespace {

std::uint64_t BigEndian(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

void PutBigEndian(std::uint8_t* out, std::uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
}

std::uint8_t Code(WireType t) { return static_cast<std::uint8_t>(t); }

}  // namespace

// ---- Writing

int TaggedStream::WriteHead(WireType type, std::uint8_t tag) {
  // Tags 0 to 14 share the byte with the type; tag 20 becomes two bytes, 0xF0 with the type and
  // then 20, since a high nibble of 15 marks that form.
  if (tag < 15) {
    const std::uint8_t b = static_cast<std::uint8_t>(tag << 4 | Code(type));
    return buffer_.Append(&b, 1);
  }
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(0xF0 | Code(type)), tag};
  return buffer_.Append(b, 2);
}

int TaggedStream::WriteChar(std::int8_t value, std::uint8_t tag) {
  // Zero is written as a head alone with no value byte; readers treat that type as width 0.
  if (value == 0) return WriteHead(WireType::kZero, tag);
  if (int rc = WriteHead(WireType::kChar, tag); rc != kWireOk) return rc;
  return buffer_.Append(&value, 1);
}

int TaggedStream::WriteShort(std::int16_t value, std::uint8_t tag) {
  // Each integer writer falls through to the next narrower one when the value fits, so 300 passed
  // as Int64 ends as a Short head plus 01 2C, and 5 as a Char head plus one byte.
  if (value >= -128 && value <= 127) return WriteChar(static_cast<std::int8_t>(value), tag);
  if (int rc = WriteHead(WireType::kShort, tag); rc != kWireOk) return rc;
  std::uint8_t b[2];
  PutBigEndian(b, static_cast<std::uint16_t>(value), 2);
  return buffer_.Append(b, 2);
}

int TaggedStream::WriteInt32(std::int32_t value, std::uint8_t tag) {
  if (value >= -32768 && value <= 32767) return WriteShort(static_cast<std::int16_t>(value), tag);
  if (int rc = WriteHead(WireType::kInt32, tag); rc != kWireOk) return rc;
  std::uint8_t b[4];
  PutBigEndian(b, static_cast<std::uint32_t>(value), 4);
  return buffer_.Append(b, 4);
}

int TaggedStream::WriteInt64(std::int64_t value, std::uint8_t tag) {
  if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
    return WriteInt32(static_cast<std::int32_t>(value), tag);
  if (int rc = WriteHead(WireType::kInt64, tag); rc != kWireOk) return rc;
  std::uint8_t b[8];
  PutBigEndian(b, static_cast<std::uint64_t>(value), 8);
  return buffer_.Append(b, 8);
}

int TaggedStream::WriteLength(std::string_view bytes) {
  // Lengths under 256 take one byte, longer ones four big-endian bytes; WriteString picks the
  // short or long string type by the same threshold, so the reader's prefix width matches.
  if (bytes.size() < 256) {
    const auto n = static_cast<std::uint8_t>(bytes.size());
    if (int rc = buffer_.Append(&n, 1); rc != kWireOk) return rc;
  } else {
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return kWireBadArgument;
    std::uint8_t b[4];
    PutBigEndian(b, bytes.size(), 4);
    if (int rc = buffer_.Append(b, 4); rc != kWireOk) return rc;
  }
  return buffer_.Append(bytes.data(), bytes.size());
}

int TaggedStream::WriteString(std::string_view bytes, std::uint8_t tag) {
  if (int rc = WriteHead(bytes.size() < 256 ? WireType::kShortString : WireType::kLongString, tag); rc != kWireOk)
    return rc;
  return WriteLength(bytes);
}

int TaggedStream::WriteStringMap(const PackedMap& map, std::uint8_t tag) {
  if (int rc = WriteHead(WireType::kMap, tag); rc != kWireOk) return rc;
  // The count is an Int32 with tag 0; keys then carry tag 0 and values tag 1, each written as a
  // string whatever the map's value type name says.
  if (int rc = WriteInt32(map.size(), 0); rc != kWireOk) return rc;
  for (std::int32_t i = 0; i < map.size(); ++i) {
    if (int rc = WriteString(map.keys().at(i), 0); rc != kWireOk) return rc;
    if (int rc = WriteString(map.values().at(i), 1); rc != kWireOk) return rc;
  }
  return kWireOk;
}

int TaggedStream::WriteList(const PackedList& list, std::uint8_t tag) {
  if (int rc = WriteHead(WireType::kList, tag); rc != kWireOk) return rc;
  if (int rc = WriteInt32(list.count(), 0); rc != kWireOk) return rc;
  // List elements are stored already encoded, heads included, so their bytes follow the count
  // verbatim.
  const std::string_view all = list.data();
  return buffer_.Append(all.data(), all.size());
}

int TaggedStream::WriteByteList(std::string_view bytes, std::uint8_t tag) {
  // The count travels as an Int32, so larger inputs are refused before anything is written.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return kWireBadArgument;
  if (int rc = WriteHead(WireType::kByteList, tag); rc != kWireOk) return rc;
  // A Char head with tag 0 names the element type; both byte-list readers require an inner type of
  // 0 here.
  if (int rc = WriteHead(WireType::kChar, 0); rc != kWireOk) return rc;
  if (int rc = WriteInt32(static_cast<std::int32_t>(bytes.size()), 0); rc != kWireOk) return rc;
  return buffer_.Append(bytes.data(), bytes.size());
}

int TaggedStream::WriteStruct(const TaggedStruct& record, std::uint8_t tag) {
  // The record is written into its own stream first, so a record that fails leaves none of its
  // bytes, nor the start head, in this buffer.
  TaggedStream inner;
  if (int rc = record.Write(inner); rc != kWireOk) return rc;
  if (int rc = WriteHead(WireType::kStructStart, tag); rc != kWireOk) return rc;
  const std::string_view body = inner.written();
  if (int rc = buffer_.Append(body.data(), body.size()); rc != kWireOk) return rc;
  return WriteHead(WireType::kStructEnd, 0);
}

// ---- Reading

// The error field is 32 bytes: longer messages are cut to 31 characters,
// as readers of the field expect.
template <typename... Args>
int TaggedStream::Malformed(const char* format, Args... args) {
  char text[256];
  const int n = std::snprintf(text, sizeof text, format, args...);
  // A negative snprintf result keeps nothing; otherwise the text is cut to one less than error_
  // holds, leaving room for the terminator.
  const std::size_t kept = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), std::min(sizeof text, sizeof error_) - 1);
  std::memcpy(error_, text, kept);
  error_[kept] = '\0';
  return kWireMalformed;
}

int TaggedStream::Overflow() { return Malformed("buffer overflow when peekBuf, over %u.", buffer_.length()); }

bool TaggedStream::Take(std::uint64_t n, const std::uint8_t** p) {
  // n is 64-bit, so a huge length read from input fails instead of wrapping; on failure position_
  // stays where it was.
  if (n > buffer_.length() - position_) return false;
  if (p) *p = buffer_.data() + position_;
  position_ += static_cast<std::uint32_t>(n);
  return true;
}

int TaggedStream::SetBuffer(const void* bytes, std::int64_t length) {
  if (length < 0 || (!bytes && length > 0)) return kWireBadArgument;
  position_ = 0;
  return buffer_.Assign(bytes, static_cast<std::size_t>(length));
}

int TaggedStream::PeekHead(Head* head) {
  // Only looks: position_ is left on the head, and callers advance it by head->length once they
  // commit.
  const std::uint32_t left = buffer_.length() - position_;
  if (left < 1) return Overflow();
  const std::uint8_t first = buffer_.data()[position_];
  head->type = first & 0x0F;
  head->tag = first >> 4;
  head->length = 1;
  if (head->tag == 15) {
    if (left < 2) return Overflow();
    head->tag = buffer_.data()[position_ + 1];
    head->length = 2;
  }
  return kWireOk;
}

int TaggedStream::SkipToTag(std::uint8_t tag) {
  for (;;) {
    Head head;
    if (int rc = PeekHead(&head); rc != kWireOk) return rc;
    if (head.tag == tag) return kWireOk;
    // Fields come in ascending tag order, so a higher tag or the end of the enclosing structure
    // means the tag is absent; position_ then rests on that head, so later, higher tags can still
    // be found.
    if (head.tag > tag || head.type == Code(WireType::kStructEnd)) return Malformed("tag %d not found", head.tag);
    position_ += head.length;
    if (int rc = SkipField(head.type); rc != kWireOk) return rc;
  }
}

// Expects the head already consumed and moves position_ past the value alone; nested maps, lists
// and structures count against kMaxSkipDepth, so deep nesting in input ends in an error instead of
// unbounded recursion.
int TaggedStream::SkipField(std::uint8_t type) {
  switch (static_cast<WireType>(type)) {
    case WireType::kChar:
      return Take(1, nullptr) ? kWireOk : Overflow();
    case WireType::kShort:
      return Take(2, nullptr) ? kWireOk : Overflow();
    case WireType::kInt32:
    case WireType::kFixed4:
      return Take(4, nullptr) ? kWireOk : Overflow();
    case WireType::kInt64:
    case WireType::kFixed8:
      return Take(8, nullptr) ? kWireOk : Overflow();
    case WireType::kShortString:
    case WireType::kLongString: {
      const std::size_t width = type == Code(WireType::kShortString) ? 1 : 4;
      const std::uint8_t* p = nullptr;
      if (!Take(width, &p)) return Overflow();
      // The prefix is 1 or 4 bytes by string type, and that many bytes follow it.
      return Take(BigEndian(p, width), nullptr) ? kWireOk : Overflow();
    }
    case WireType::kMap:
    case WireType::kList: {
      std::int32_t count = 0;
      if (int rc = ReadInt32(&count, 0, true); rc != kWireOk) return rc;
      if (++skip_depth_ > kMaxSkipDepth) {
        --skip_depth_;
        return Malformed("skip nested deeper than %d", kMaxSkipDepth);
      }
      // A map's count is entries, each a key field and a value field, so 3 entries skip 6 fields;
      // a negative count skips none.
      const std::int64_t fields = type == Code(WireType::kMap) ? 2 * std::int64_t{count} : count;
      int rc = kWireOk;
      for (std::int64_t i = 0; i < fields && rc == kWireOk; ++i) {
        Head head;
        rc = PeekHead(&head);
        if (rc == kWireOk) {
          position_ += head.length;
          rc = SkipField(head.type);
        }
      }
      --skip_depth_;
      return rc;
    }
    case WireType::kStructStart: {
      if (++skip_depth_ > kMaxSkipDepth) {
        --skip_depth_;
        return Malformed("skip nested deeper than %d", kMaxSkipDepth);
      }
      const int rc = SkipToStructEnd();
      --skip_depth_;
      return rc;
    }
    case WireType::kStructEnd:
    case WireType::kZero:
      return kWireOk;
    case WireType::kByteList: {
      Head inner;
      if (int rc = PeekHead(&inner); rc != kWireOk) return rc;
      if (inner.type != 0) return Malformed("skipField with invalid type, type value: %d, %d.", 13, inner.type);
      position_ += inner.length;
      // The Char head with tag 0 is followed by an Int32 byte count and then the raw bytes.
      std::int32_t length = 0;
      if (int rc = ReadInt32(&length, 0, true); rc != kWireOk) return rc;
      if (length < 0) return Malformed("invalid size, tag: %d, type: %d, %d, size: %d", 0, 13, 0, length);
      return Take(static_cast<std::uint64_t>(length), nullptr) ? kWireOk : Overflow();
    }
    default:
      return Malformed("skipField with invalid type, type value:%d.", type);
  }
}

int TaggedStream::SkipToStructEnd() {
  // Nested structures are counted, not recursed into; maps and lists inside
  // are skipped by SkipField, which bounds its own depth.
  std::int64_t depth = 1;
  // depth starts at 1 because the caller has already consumed the opening head; on success
  // position_ sits just past the matching end head.
  for (;;) {
    Head head;
    if (int rc = PeekHead(&head); rc != kWireOk) return rc;
    position_ += head.length;
    if (head.type == Code(WireType::kStructStart)) {
      ++depth;
    } else if (head.type == Code(WireType::kStructEnd)) {
      if (--depth == 0) return kWireOk;
    } else if (int rc = SkipField(head.type); rc != kWireOk) {
      return rc;
    }
  }
}

int TaggedStream::Lookup(std::uint8_t tag, bool required, Head* head) {
  // Any failure to reach and peek the tag counts as absence: an optional field returns kWireAbsent
  // with no error text, while a required one records which tag was missing.
  if (SkipToTag(tag) != kWireOk || PeekHead(head) != kWireOk) {
    if (!required) return kWireAbsent;
    return Malformed("require field not exist, tag: %d", tag);
  }
  position_ += head->length;
  return kWireOk;
}

int TaggedStream::ReadInteger(std::int64_t* value, std::uint8_t tag, bool required, WireType widest, const char* name) {
  Head head;
  if (int rc = Lookup(tag, required, &head); rc != kWireOk) return rc;
  std::size_t width = 0;
  switch (static_cast<WireType>(head.type)) {
    case WireType::kZero:
      width = 0;
      break;
    case WireType::kChar:
      width = 1;
      break;
    case WireType::kShort:
      width = 2;
      break;
    case WireType::kInt32:
      width = 4;
      break;
    case WireType::kInt64:
      width = 8;
      break;
    default:
      // Non-integer types get a width above 8, so they always fail the width check below.
      width = 99;
      break;
  }
  const std::size_t widest_width = widest == WireType::kChar    ? 1
                                   : widest == WireType::kShort ? 2
                                   : widest == WireType::kInt32 ? 4
                                                                : 8;
  // A narrower encoding is accepted for a wider target, since writers shrink values; one wider
  // than the target is a mismatch.
  if (width > widest_width) return Malformed("read '%s' type mismatch, tag: %d, get type: %d.", name, tag, head.type);
  const std::uint8_t* p = nullptr;
  if (!Take(width, &p)) return Overflow();
  if (width == 0) {
    *value = 0;
    return kWireOk;
  }
  const std::uint64_t raw = BigEndian(p, width);
  // Sign extension: the value is shifted up to the top byte and arithmetically back, so the single
  // byte 0xFF with width 1 shifts by 56 and yields -1.
  const unsigned shift = static_cast<unsigned>(64 - 8 * width);
  *value = static_cast<std::int64_t>(raw << shift) >> shift;
  return kWireOk;
}

int TaggedStream::ReadChar(std::int8_t* value, std::uint8_t tag, bool required) {
  std::int64_t v = 0;
  const int rc = ReadInteger(&v, tag, required, WireType::kChar, "Char");
  // An absent optional field is success and leaves *value as it was, so callers' defaults stay.
  if (rc == kWireAbsent) return kWireOk;
  if (rc == kWireOk) *value = static_cast<std::int8_t>(v);
  return rc;
}

int TaggedStream::ReadBool(bool* value, std::uint8_t tag, bool required) {
  // Seeded with the current value so an absent field keeps it; any nonzero byte reads as true.
  std::int8_t v = *value ? 1 : 0;
  const int rc = ReadChar(&v, tag, required);
  if (rc == kWireOk) *value = v != 0;
  return rc;
}

int TaggedStream::ReadShort(std::int16_t* value, std::uint8_t tag, bool required) {
  std::int64_t v = 0;
  const int rc = ReadInteger(&v, tag, required, WireType::kShort, "Short");
  if (rc == kWireAbsent) return kWireOk;
  if (rc == kWireOk) *value = static_cast<std::int16_t>(v);
  return rc;
}

int TaggedStream::ReadInt32(std::int32_t* value, std::uint8_t tag, bool required) {
  std::int64_t v = 0;
  const int rc = ReadInteger(&v, tag, required, WireType::kInt32, "Int32");
  if (rc == kWireAbsent) return kWireOk;
  if (rc == kWireOk) *value = static_cast<std::int32_t>(v);
  return rc;
}

int TaggedStream::ReadInt64(std::int64_t* value, std::uint8_t tag) {
  // Always required: an absent tag gives kWireMalformed rather than a kept default.
  return ReadInteger(value, tag, true, WireType::kInt64, "Int64");
}

int TaggedStream::ReadString(TagBuffer* value, std::uint8_t tag, bool required) {
  Head head;
  const int rc = Lookup(tag, required, &head);
  if (rc == kWireAbsent) return kWireOk;
  if (rc != kWireOk) return rc;
  std::size_t width = 0;
  if (head.type == Code(WireType::kShortString)) {
    width = 1;
  } else if (head.type == Code(WireType::kLongString)) {
    width = 4;
  } else {
    return Malformed("read 'string' type mismatch, tag: %d, get type: %d.", tag, head.type);
  }
  const std::uint8_t* p = nullptr;
  if (!Take(width, &p)) return Overflow();
  const std::uint64_t length = BigEndian(p, width);
  // The length is checked against kMaxStringLength before Take, so an oversize prefix is rejected
  // with its own message.
  if (length > kMaxStringLength)
    return Malformed("invalid string size, tag: %d, size: %d", tag, static_cast<int>(length));
  if (!Take(length, &p)) return Overflow();
  return value->Assign(p, static_cast<std::size_t>(length));
}

int TaggedStream::ReadMap(PackedMap* value, std::uint8_t tag, bool required) {
  Head head;
  int rc = Lookup(tag, required, &head);
  if (rc == kWireAbsent) return kWireOk;
  if (rc != kWireOk) return rc;
  if (head.type != Code(WireType::kMap))
    return Malformed("read 'map' type mismatch, tag: %d, get type: %d.", tag, head.type);
  std::int32_t count = 0;
  if ((rc = ReadInt32(&count, 0, true)) != kWireOk) return rc;
  if (count < 0) return Malformed("invalid map, tag: %d, size: %d", tag, count);
  for (std::int32_t i = 0; i < count; ++i) {
    // ranges marks where the key starts, where the value starts and where the value ends; each
    // entry is stored with its heads and length prefixes rather than decoded, so Find on such a
    // map must be given encoded bytes.
    std::uint32_t ranges[3];
    for (int part = 0; part < 2; ++part) {
      ranges[part] = position_;
      Head field;
      if ((rc = PeekHead(&field)) != kWireOk) return rc;
      position_ += field.length;
      if ((rc = SkipField(field.type)) != kWireOk) return rc;
    }
    ranges[2] = position_;
    const char* base = reinterpret_cast<const char*>(buffer_.data());
    if ((rc = value->Push({base + ranges[0], ranges[1] - ranges[0]}, {base + ranges[1], ranges[2] - ranges[1]})) !=
        kWireOk)
      return rc;
  }
  return kWireOk;
}

int TaggedStream::ReadList(PackedList* value, std::uint8_t tag, bool required) {
  Head head;
  int rc = Lookup(tag, required, &head);
  if (rc == kWireAbsent) return kWireOk;
  if (rc != kWireOk) return rc;
  if (head.type != Code(WireType::kList))
    return Malformed("read 'vector' type mismatch, tag: %d, get type: %d.", tag, head.type);
  std::int32_t count = 0;
  if ((rc = ReadInt32(&count, 0, true)) != kWireOk) return rc;
  if (count < 0) return Malformed("invalid size, tag: %d, type: %d, size: %d", tag, head.type, count);
  for (std::int32_t i = 0; i < count; ++i) {
    // Each element keeps its own head, the same form WriteList appends, so a list read here writes
    // back byte for byte.
    const std::uint32_t start = position_;
    Head field;
    if ((rc = PeekHead(&field)) != kWireOk) return rc;
    position_ += field.length;
    if ((rc = SkipField(field.type)) != kWireOk) return rc;
    if ((rc = value->Push(buffer_.data() + start, position_ - start)) != kWireOk) return rc;
  }
  return kWireOk;
}

int TaggedStream::ReadByteList(TagBuffer* value, std::uint8_t tag) {
  Head head;
  // Always required; the inner head must be type 0 and the Int32 count non-negative before the
  // bytes are copied.
  int rc = Lookup(tag, true, &head);
  if (rc != kWireOk) return rc;
  if (head.type != Code(WireType::kByteList)) return Malformed("type mismatch, tag: %d, type: %d", tag, head.type);
  Head inner;
  if ((rc = PeekHead(&inner)) != kWireOk) return rc;
  if (inner.type != 0) return Malformed("type mismatch, tag: %d, type: %d, %d", tag, head.type, inner.type);
  position_ += inner.length;
  std::int32_t length = 0;
  if ((rc = ReadInt32(&length, 0, true)) != kWireOk) return rc;
  if (length < 0) return Malformed("invalid size, tag: %d, type: %d, %d, size: %d", tag, head.type, inner.type, length);
  const std::uint8_t* p = nullptr;
  if (!Take(static_cast<std::uint64_t>(length), &p)) return Overflow();
  return value->Assign(p, static_cast<std::size_t>(length));
}

int TaggedStream::ReadStruct(TaggedStruct* record, std::uint8_t tag) {
  Head head;
  int rc = Lookup(tag, true, &head);
  if (rc != kWireOk) return rc;
  if (head.type != Code(WireType::kStructStart))
    return Malformed("read 'struct' type mismatch, tag: %d, get type: %d.", tag, head.type);
  const std::uint32_t start = position_;
  // Finding the matching end first bounds the body, so the record's reader gets a fresh stream
  // whose tags start over and cannot read past its structure.
  if ((rc = SkipToStructEnd()) != kWireOk) return rc;
  // The body ends before the one-byte StructEnd head.
  const std::int64_t size = static_cast<std::int64_t>(position_) - 1 - start;
  if (size < 0) return kWireBadArgument;
  TaggedStream inner;
  if ((rc = inner.SetBuffer(buffer_.data() + start, size)) != kWireOk) return rc;
  rc = record->Read(inner);
  // The inner stream's message is copied up so callers of this stream see why the nested read
  // failed.
  if (rc == kWireMalformed) std::snprintf(error_, sizeof error_, "%s", inner.last_error());
  return rc;
}

int TaggedStream::ReadStringToByteListMap(PackedMap* value, std::uint8_t tag) {
  Head head;
  int rc = Lookup(tag, true, &head);
  if (rc != kWireOk) return rc;
  if (head.type != Code(WireType::kMap))
    return Malformed("read 'map' type mismatch, tag: %d, get type: %d.", tag, head.type);
  std::int32_t count = 0;
  if ((rc = ReadInt32(&count, 0, true)) != kWireOk) return rc;
  if (count < 0) return Malformed("invalid map, tag: %d, size: %d", tag, count);
  for (std::int32_t i = 0; i < count; ++i) {
    TagBuffer key;
    TagBuffer bytes;
    // Unlike ReadMap, keys and values are decoded: each key is a string with tag 0 and each value
    // a byte list with tag 1, stored as plain bytes.
    if ((rc = ReadString(&key, 0, true)) != kWireOk) return rc;
    if ((rc = ReadByteList(&bytes, 1)) != kWireOk) return rc;
    if ((rc = value->Push(key.view(), bytes.view())) != kWireOk) return rc;
  }
  return kWireOk;
}

}  // namespace Pellix
