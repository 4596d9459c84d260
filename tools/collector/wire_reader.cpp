/*
 * Reads and writes the tagged field format of the collector's uploads and replies. Every field
 * starts with a head byte whose low four bits give the type and high four bits the tag; tag 15
 * means the real tag follows in the next byte. Decode runs a Reader over the bytes and builds a
 * tree of Fields, in which lists and maps hold items and nested structures hold their own Fields.
 * The Put functions append the same heads and values, so their output reads back through Decode.
 */
#include "tools/collector/wire_reader.h"

namespace collector {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}

  bool Head(int* type, int* tag) {
    if (at_ >= b_.size()) return false;
    const auto first = static_cast<std::uint8_t>(b_[at_++]);
    *type = first & 0x0F;
    *tag = first >> 4;
    if (*tag == 15) {
      if (at_ >= b_.size()) return false;
      *tag = static_cast<std::uint8_t>(b_[at_++]);
    }
    return true;
  }
  bool Bytes(std::size_t n, std::string* out) {
    // Written as n > size - at_ so that a huge n cannot overflow a sum, since at_ never exceeds
    // the size.
    if (n > b_.size() - at_) return false;
    if (out) out->assign(b_.substr(at_, n));
    at_ += n;
    return true;
  }
  bool Number(std::size_t width, std::int64_t* v) {
    std::string raw;
    if (!Bytes(width, &raw)) return false;
    std::uint64_t u = 0;
    // Big-endian, and the shift pair sign-extends the value: width 2 with bytes FF FE gives
    // 0xFFFE, shifted up 48 and arithmetically back to -2. Width 0 skips the shift, which would be
    // undefined at 64.
    for (unsigned char c : raw) u = u << 8 | c;
    const unsigned shift = static_cast<unsigned>(64 - 8 * width);
    *v = width ? static_cast<std::int64_t>(u << shift) >> shift : 0;
    return true;
  }
  bool Value(int type, Field* f, int depth) {
    f->type = type;
    switch (type) {
      case 0:
        return Number(1, &f->integer);
      case 1:
        return Number(2, &f->integer);
      case 2:
        return Number(4, &f->integer);
      case 3:
        return Number(8, &f->integer);
      case 12:
        f->integer = 0;
        return true;
      case 6:
      case 7: {
        std::int64_t n = 0;
        if (!Number(type == 6 ? 1 : 4, &n)) return false;
        // The length is read signed, so the mask undoes the sign extension: a one-byte length 0xC8
        // reads as -56 and masks to 200.
        return Bytes(static_cast<std::size_t>(type == 6 ? n & 0xFF : n & 0xFFFFFFFF), &f->bytes);
      }
      case 13: {
        int inner_type = 0, inner_tag = 0;
        Field length;
        // A byte list carries an inner head that must be of type 0, followed by its length as an
        // integer field.
        if (!Head(&inner_type, &inner_tag) || inner_type != 0 || !Integer(&length) || length.integer < 0) return false;
        return Bytes(static_cast<std::size_t>(length.integer), &f->bytes);
      }
      case 8:
      case 9: {
        Field count;
        if (!Integer(&count) || count.integer < 0) return false;
        // A map reads 2 * count items, with keys and values alternating. The items' tags are read
        // and ignored.
        const std::int64_t n = type == 8 ? 2 * count.integer : count.integer;
        for (std::int64_t i = 0; i < n; ++i) {
          int t = 0, tag = 0;
          Field item;
          if (!Head(&t, &tag) || !Value(t, &item, depth + 1)) return false;
          f->items.push_back(std::move(item));
        }
        return true;
      }
      case 10: {
        // Type 10 opens a nested structure, read until its type 11 head. depth counts nesting, so
        // input cannot make the reader recurse without bound.
        if (depth > 32) return false;
        f->body = std::make_shared<Fields>();
        return Run(f->body.get(), depth + 1, true);
      }
      default:
        return false;
    }
  }
  bool Integer(Field* f) {
    int type = 0, tag = 0;
    // Only the integer types 0 to 3 and 12 are accepted for counts and lengths.
    return Head(&type, &tag) && (type <= 3 || type == 12) && Value(type, f, 0);
  }
  bool Run(Fields* out, int depth, bool nested) {
    if (depth > 32) return false;
    while (at_ < b_.size()) {
      int type = 0, tag = 0;
      if (!Head(&type, &tag)) return false;
      // A type 11 head ends a nested run successfully but is an error at top level; running out of
      // bytes is the reverse.
      if (type == 11) return nested;
      Field f;
      if (!Value(type, &f, depth)) return false;
      out->emplace_back(tag, std::move(f));
    }
    return !nested;
  }

 private:
  std::string_view b_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<Fields> Decode(std::string_view bytes) {
  Fields out;
  Reader r(bytes);
  if (!r.Run(&out, 0, false)) return std::nullopt;
  return out;
}

// Returns the first field with the tag, or null.
const Field* Find(const Fields& fields, int tag) {
  for (const auto& [t, f] : fields)
    if (t == tag) return &f;
  return nullptr;
}

void PutHead(std::string& out, int type, int tag) {
  if (tag < 15) {
    out.push_back(static_cast<char>(tag << 4 | type));
  } else {
    out.push_back(static_cast<char>(0xF0 | type));
    out.push_back(static_cast<char>(tag));
  }
}

void PutInt(std::string& out, std::int64_t v, int tag) {
  // Zero is written as a bare type 12 head with no value bytes. Other values take the narrowest
  // width that holds them: 300 becomes type 1 with bytes 01 2C.
  if (v == 0) return PutHead(out, 12, tag);
  int type = 3;
  std::size_t width = 8;
  if (v >= -128 && v <= 127) {
    type = 0;
    width = 1;
  } else if (v >= -32768 && v <= 32767) {
    type = 1;
    width = 2;
  } else if (v >= INT32_MIN && v <= INT32_MAX) {
    type = 2;
    width = 4;
  }
  PutHead(out, type, tag);
  for (std::size_t i = 0; i < width; ++i)
    out.push_back(static_cast<char>(static_cast<std::uint64_t>(v) >> (8 * (width - 1 - i))));
}

void PutString(std::string& out, std::string_view bytes, int tag) {
  // Lengths below 256 use type 6 with a one-byte length, and longer ones use type 7 with four
  // bytes, big-endian.
  if (bytes.size() < 256) {
    PutHead(out, 6, tag);
    out.push_back(static_cast<char>(bytes.size()));
  } else {
    PutHead(out, 7, tag);
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(bytes.size() >> (8 * i)));
  }
  out.append(bytes);
}

void PutByteList(std::string& out, std::string_view bytes, int tag) {
  PutHead(out, 13, tag);
  // The zero byte is the inner head of type 0 and tag 0 that the reader requires before the
  // length.
  out.push_back('\0');
  PutInt(out, static_cast<std::int64_t>(bytes.size()), 0);
  out.append(bytes);
}

}  // namespace collector
