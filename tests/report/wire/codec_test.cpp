// The tagged binary format: golden bytes of every encoding rule, the
// readers' acceptance and error texts, round trips, and hostile input.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "report/wire/packages.h"
#include "report/wire/tagged_stream.h"

namespace {

using namespace Pellix;

std::string Hex(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

template <typename Write>
std::string Encoded(Write write) {
  TaggedStream s;
  EXPECT_EQ(write(s), kWireOk);
  return Hex(s.written());
}

TaggedStream Reader(std::string_view bytes) {
  TaggedStream s;
  EXPECT_EQ(s.SetBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size())), kWireOk);
  return s;
}

TEST(TaggedCodec, GoldenEncodings) {
  EXPECT_EQ(Encoded([](TaggedStream& s) { return s.WriteHead(WireType::kInt32, 14); }), "E2");
  EXPECT_EQ(Encoded([](TaggedStream& s) { return s.WriteHead(WireType::kInt32, 15); }), "F2 0F");
  EXPECT_EQ(Encoded([](TaggedStream& s) { return s.WriteInt32(0, 4); }), "4C");
  EXPECT_EQ(Encoded([](TaggedStream& s) { return s.WriteInt32(5, 4); }), "40 05");
  EXPECT_EQ(Encoded([](TaggedStream& s) { return s.WriteInt32(-1, 4); }), "40 FF");
  EXPECT_EQ(Encoded([](TaggedStream& s) { return s.WriteInt32(300, 4); }), "41 01 2C");
  EXPECT_EQ(Encoded([](TaggedStream& s) { return s.WriteInt32(100000, 4); }), "42 00 01 86 A0");
  EXPECT_EQ(Encoded([](TaggedStream& s) { return s.WriteInt64(2147483647, 1); }), "12 7F FF FF FF");
  EXPECT_EQ(Encoded([](TaggedStream& s) { return s.WriteInt64(2147483648LL, 1); }), "13 00 00 00 00 80 00 00 00");
  EXPECT_EQ(Encoded([](TaggedStream& s) { return s.WriteByteList("", 6); }), "6D 00 0C");
  EXPECT_EQ(Encoded([](TaggedStream& s) { return s.WriteString("ab", 20); }), "F6 14 02 61 62");
  EXPECT_EQ(Encoded([](TaggedStream& s) { return s.WriteBool(true, 8); }), "80 01");
  // 255 bytes: ShortString; 256: LongString.
  EXPECT_EQ(Encoded([](TaggedStream& s) { return s.WriteString(std::string(255, 'x'), 1); }).substr(0, 5), "16 FF");
  EXPECT_EQ(Encoded([](TaggedStream& s) { return s.WriteString(std::string(256, 'x'), 1); }).substr(0, 14),
            "17 00 00 01 00");
  // A nested structure: StructStart head, the fields, the StructEnd byte.
  ResponsePackage r;
  r.result = -1;
  EXPECT_EQ(Encoded([&](TaggedStream& s) { return s.WriteStruct(r, 0); }), "0A 00 FF 16 00 2C 36 00 0B");
}

TEST(TaggedCodec, ReadersAcceptNarrowerEncodingsAndNameMismatches) {
  {
    auto s = Reader("\x40\xFF");  // Char 0xFF, tag 4
    std::int32_t v = 0;
    EXPECT_EQ(s.ReadInt32(&v, 4, true), kWireOk);
    EXPECT_EQ(v, -1);
  }
  {
    auto s = Reader(std::string("\x42\x00\x01\x86\xA0", 5));
    std::int16_t v = 0;
    EXPECT_EQ(s.ReadShort(&v, 4, true), kWireMalformed);
    EXPECT_STREQ(s.last_error(), "read 'Short' type mismatch, tag");  // cut to 31 characters
  }
  {
    // Tags 0, 3 and 7: optional 5 is absent, 7 still reads after it.
    auto s = Reader(std::string("\x0C\x30\x01\x70\x07", 5));
    std::int32_t five = 42, seven = 0;
    EXPECT_EQ(s.ReadInt32(&five, 5, false), kWireOk);
    EXPECT_EQ(five, 42);
    EXPECT_EQ(s.ReadInt32(&seven, 7, true), kWireOk);
    EXPECT_EQ(seven, 7);
  }
  {
    auto s = Reader(std::string("\x0C\x30\x01\x70\x07", 5));
    std::int32_t five = 0;
    EXPECT_EQ(s.ReadInt32(&five, 5, true), kWireMalformed);
    EXPECT_STREQ(s.last_error(), "require field not exist, tag: 5");
  }
}

TEST(TaggedCodec, SkippingAndErrorTexts) {
  struct Case {
    std::string bytes;
    int rc;
    const char* error;  // nullptr: not checked
  };
  const Case cases[] = {
      // Fixed8 at tag 0 is skipped as 8 bytes; tag 1 follows.
      {std::string("\x05") + std::string(8, '\x7F') + "\x10\x09", kWireOk, nullptr},
      {"\x0E\x10\x09", kWireMalformed, "skipField with invalid type, ty"},
      {std::string("\x07\x06\x40\x00\x01", 5) + "abc", kWireMalformed, nullptr},  // 104857601 claimed, 3 there
      {std::string("\x08\x00\xFF\x10\x09", 5), kWireOk, nullptr},                 // a map of count -1 skips nothing
      {std::string("\x0A\x0A\x00\x01\x0B\x0B\x10\x09", 8), kWireOk, nullptr},     // nested structures skipped
      {std::string("\x0A\x0A\x00\x01\x0B", 5), kWireMalformed, "buffer overflow when peekBuf, o"},
  };
  for (const auto& c : cases) {
    auto s = Reader(c.bytes);
    std::int32_t v = 0;
    EXPECT_EQ(s.ReadInt32(&v, 1, true), c.rc) << Hex(c.bytes);
    if (c.rc == kWireOk) {
      EXPECT_EQ(v, 9) << Hex(c.bytes);
    }
    if (c.error && c.rc != kWireOk) {
      // The lookup's own text is replaced by the required-field text; look
      // at the skip itself.
      auto again = Reader(c.bytes);
      EXPECT_EQ(again.SkipToTag(1), kWireMalformed);
      EXPECT_STREQ(again.last_error(), c.error) << Hex(c.bytes);
    }
  }
  {
    auto s = Reader(std::string("\x17\x06\x40\x00\x01", 5) + "abc");
    TagBuffer text;
    EXPECT_EQ(s.ReadString(&text, 1, true), kWireMalformed);
    EXPECT_STREQ(s.last_error(), "invalid string size, tag: 1, si");
  }
  {
    auto s = Reader(std::string("\x08\x00\xFF", 3));
    PackedMap map("string");
    EXPECT_EQ(s.ReadMap(&map, 0, true), kWireMalformed);
    EXPECT_STREQ(s.last_error(), "invalid map, tag: 0, size: -1");
    auto empty = Reader(std::string("\x08\x0C", 2));
    EXPECT_EQ(empty.ReadMap(&map, 0, true), kWireOk);
    EXPECT_EQ(map.size(), 0);
  }
}

EventRecord RandomEvent(std::mt19937& rng) {
  EventRecord e;
  auto text = [&](std::size_t max) {
    std::string s(rng() % (max + 1), 'a');
    for (auto& c : s) c = static_cast<char>(rng() % 256);
    return s;
  };
  const std::string code = text(300);
  e.event_code.Assign(code.data(), code.size());
  e.field4 = static_cast<std::int32_t>(rng());
  for (std::size_t n = rng() % 5; n > 0; --n) e.params.Push(text(20), text(400));
  const std::string bytes = text(50);
  e.field6.Assign(bytes.data(), bytes.size());
  e.event_time = static_cast<std::int64_t>((std::uint64_t{rng()} << 32) | rng()) >> (rng() % 64);
  e.field8 = rng() % 2;
  e.field9 = static_cast<std::int16_t>(rng());
  return e;
}

TEST(TaggedCodec, RandomRecordsRoundTrip) {
  std::mt19937 rng(7120);
  for (int round = 0; round < 300; ++round) {
    const EventRecord in = RandomEvent(rng);
    TaggedStream out;
    ASSERT_EQ(out.WriteStruct(in, 3), kWireOk);
    auto s = Reader(out.written());
    EventRecord back;
    ASSERT_EQ(s.ReadStruct(&back, 3), kWireOk) << s.last_error();
    EXPECT_EQ(back.event_code.view(), in.event_code.view());
    EXPECT_EQ(back.field4, in.field4);
    ASSERT_EQ(back.params.size(), in.params.size());
    for (std::int32_t i = 0; i < in.params.size(); ++i) {
      // The general map reader keeps whole encoded fields; decode the value.
      auto value = Reader(back.params.values().at(i));
      TagBuffer text;
      ASSERT_EQ(value.ReadString(&text, 1, true), kWireOk);
      EXPECT_EQ(text.view(), in.params.values().at(i));
    }
    EXPECT_EQ(back.field6.view(), in.field6.view());
    EXPECT_EQ(back.event_time, in.event_time);
    EXPECT_EQ(back.field8, in.field8);
    EXPECT_EQ(back.field9, in.field9);
  }
}

// Truncated and hostile bytes fail cleanly: nothing is read out of bounds
// (ASan), nothing large is allocated for a claimed length, and deep nesting
// does not exhaust the stack.
TEST(TaggedCodec, TruncatedAndHostileInputFails) {
  RequestPackage request;
  request.field0 = 2;
  request.app_key.Assign("key", 3);
  request.sdk_version.Assign("1.1.2.3", 7);
  std::mt19937 rng(1);
  TaggedStream event;
  ASSERT_EQ(event.WriteStruct(RandomEvent(rng), 0), kWireOk);
  request.events.Push(event.written().data(), event.written().size());
  TaggedStream whole;
  ASSERT_EQ(request.Write(whole), kWireOk);
  const std::string bytes(whole.written());
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    auto s = Reader(std::string_view(bytes).substr(0, n));
    RequestPackage back;
    const int rc = back.Read(s);
    // Everything after the events list is optional: only a prefix that holds
    // the whole list can be read.
    if (rc == kWireOk) {
      EXPECT_EQ(back.events.count(), 1) << n;
    }
  }
  {
    // A list that claims two billion elements, a byte list that claims 2 GiB.
    auto s = Reader(std::string("\x49\x02\x7F\xFF\xFF\xFF\x0C", 7));
    PackedList list("string");
    EXPECT_EQ(s.ReadList(&list, 4, true), kWireMalformed);
    auto b = Reader(std::string("\x6D\x00\x02\x7F\xFF\xFF\xFF\x01", 8));
    TagBuffer buffer;
    EXPECT_EQ(b.ReadByteList(&buffer, 6), kWireMalformed);
    EXPECT_LT(buffer.capacity(), 1024u);
  }
  {
    // 100,000 nested structures inside a list, and 100,000 nested lists.
    std::string deep("\x09\x00\x01", 3);
    for (int i = 0; i < 100000; ++i) deep += "\x0A";
    auto s = Reader(deep);
    std::int32_t v = 0;
    EXPECT_EQ(s.ReadInt32(&v, 1, true), kWireMalformed);
    std::string lists;
    for (int i = 0; i < 100000; ++i) lists += std::string("\x09\x00\x01", 3);
    auto t = Reader(lists);
    EXPECT_EQ(t.ReadInt32(&v, 1, true), kWireMalformed);
  }
}

}  // namespace
