// The upload packages: the framed upload's exact bytes, parameter escaping,
// the event time, and reply reading.
#include "report/wire/packages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "report/wire/session_crypto.h"

namespace {

using namespace Pellix;

// Turns integer byte values into a string, each cut to one char, so golden sequences with zero
// bytes can be written inline.
std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// The event record inside a built upload, read back with the codec.
struct Opened {
  // The outer package read from the frame, the request decrypted and inflated from its body, and
  // the first event decoded from the request's events list.
  SocketRequestPackage socket;
  RequestPackage request;
  EventRecord event;
};

// Reads a built upload back in three layers: skips the 2-byte length prefix and the 2 trailing
// bytes, reads the socket package, decrypts and inflates its body, reads the request package, then
// decodes event element 0 as a structure at tag 0.
Opened Open(const std::string& frame) {
  Opened o;
  TaggedStream s;
  EXPECT_EQ(s.SetBuffer(frame.data() + 2, static_cast<std::int64_t>(frame.size() - 4)), kWireOk);
  EXPECT_EQ(o.socket.Read(s), kWireOk);
  const auto plain = DecryptAndDecompress(o.socket.body.view());
  EXPECT_TRUE(plain.has_value());
  TaggedStream r;
  r.SetBuffer(plain->data(), static_cast<std::int64_t>(plain->size()));
  EXPECT_EQ(o.request.Read(r), kWireOk);
  TaggedStream e;
  // Each events element holds one whole encoded structure, so it is read with its own stream.
  const auto element = o.request.events.at(0);
  e.SetBuffer(element.data(), static_cast<std::int64_t>(element.size()));
  EXPECT_EQ(e.ReadStruct(&o.event, 0), kWireOk);
  return o;
}

// Map keys and values are kept as whole encoded fields, key at tag 0 and value at tag 1, so both
// are decoded before comparing; a key that is not there gives "<absent>".
std::string Param(const EventRecord& e, std::string_view key) {
  for (std::int32_t i = 0; i < e.params.size(); ++i) {
    TaggedStream k, v;
    k.SetBuffer(e.params.keys().at(i).data(), static_cast<std::int64_t>(e.params.keys().at(i).size()));
    v.SetBuffer(e.params.values().at(i).data(), static_cast<std::int64_t>(e.params.values().at(i).size()));
    TagBuffer kt, vt;
    k.ReadString(&kt, 0, true);
    v.ReadString(&vt, 1, true);
    if (kt.view() == key) return std::string(vt.view());
  }
  return "<absent>";
}

TEST(UploadPackages, FramedUploadBytes) {
  const auto frame = BuildUploadPayload("install_start", {{"a=b", "x"}, {"event_time", "1700000000123"}}, "appkey1");
  ASSERT_TRUE(frame.has_value());
  // Length, then the header map: 7 entries, "sdk_platform" -> "2" first.
  EXPECT_EQ(static_cast<unsigned char>((*frame)[0]) << 8 | static_cast<unsigned char>((*frame)[1]), frame->size());
  // Map head at tag 0, its count as Char 7 at tag 0, then a ShortString key head at tag 0 with
  // length 12; 0x16 0x01 0x32 is the value "2" as a ShortString at tag 1.
  EXPECT_EQ(frame->substr(2, 5), Bytes({0x08, 0x00, 0x07, 0x06, 0x0C}));
  EXPECT_EQ(frame->substr(7, 12), "sdk_platform");
  EXPECT_EQ(frame->substr(19, 3), Bytes({0x16, 0x01, 0x32}));
  // 0xAC is 172, the length of the encrypted session key, so the value is a ShortString.
  const std::string pel_key = Bytes({0x06, 0x07}) + "pel_key" + Bytes({0x16, 0xAC}) + GetSessionKeyPair().encrypted_key;
  EXPECT_NE(frame->find(pel_key), std::string::npos);
  // The TYPE_COMPRESS entry must come after wup_version in the header map.
  const std::size_t last_key = frame->find(Bytes({0x06, 0x0D}) + "TYPE_COMPRESS" + Bytes({0x16, 0x01}) + "2");
  EXPECT_NE(last_key, std::string::npos);
  EXPECT_LT(frame->find("wup_version"), last_key);
  EXPECT_EQ(frame->substr(frame->size() - 2), "\r\n");

  const Opened o = Open(*frame);
  EXPECT_EQ(o.request.field0, 2);
  EXPECT_EQ(o.request.app_key.view(), "appkey1");
  EXPECT_EQ(o.request.sdk_version.view(), "1.1.2.3");
  EXPECT_EQ(o.request.platform.view(), "win");
  EXPECT_EQ(o.request.events.count(), 1);
  EXPECT_EQ(o.request.events.at(0).front(), '\x0A');
  EXPECT_EQ(o.request.events.at(0).back(), '\x0B');
  EXPECT_EQ(o.event.event_code.view(), "install_start");
  EXPECT_EQ(o.event.event_time, 1700000000123);
  EXPECT_EQ(Param(o.event, "a=b"), "x");  // keys are not escaped
  EXPECT_EQ(o.event.field9, 1);
  EXPECT_TRUE(o.event.field8);
}

TEST(UploadPackages, EscapingEventTimeAndFrameLimits) {
  EXPECT_EQ(EscapeParamValue("a=b&c"), "a%3Db%26c");
  EXPECT_EQ(EscapeParamValue("a\r\nb"), "a  b");
  EXPECT_EQ(EscapeParamValue("1+1|2%"), "1%2B1%7C2%");
  EXPECT_EQ(EscapeParamValue(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(EscapeParamValue(""), "");

  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  for (const char* bad : {"letters", "99999999999999999999999"}) {
    // Event-time text that does not parse or overflows falls back to the current time, checked to
    // within a minute.
    const Opened o = Open(*BuildUploadPayload("e", {{"event_time", bad}}, "k"));
    EXPECT_NEAR(static_cast<double>(o.event.event_time), static_cast<double>(now), 60000.0) << bad;
  }
  // Leading spaces and trailing non-digits are accepted: "  42ms" reads as 42.
  EXPECT_EQ(Open(*BuildUploadPayload("e", {{"event_time", "  42ms"}}, "k")).event.event_time, 42);
  EXPECT_FALSE(BuildUploadPayload("", {}, "k").has_value());

  // The frame adds 4 bytes, so 1000 bytes of content give a length of 1004, 0x03EC.
  EXPECT_EQ(Frame(std::string(1000, 'x'))->substr(0, 2), Bytes({0x03, 0xEC}));
  // 65531 + 4 = 65535 still fits 16 bits; 65532 + 4 = 65536 does not.
  EXPECT_TRUE(Frame(std::string(65531, 'x')).has_value());
  EXPECT_FALSE(Frame(std::string(65532, 'x')).has_value());  // the length would wrap
  // An event too large for one frame is not sent at all. Random text does
  // not compress.
  std::mt19937 rng(65531);
  std::string big(120000, '\0');
  for (auto& c : big) c = static_cast<char>('a' + rng() % 26);
  EXPECT_FALSE(BuildUploadPayload("e", {{"big", big}}, "k").has_value());

  SocketRequestPackage socket;
  socket.body.Assign(std::string(304, 'z').data(), 304);
  TaggedStream s;
  ASSERT_EQ(socket.Write(s), kWireOk);
  // A byte list at tag 1 (0x1D), its element-type head 0x00, then the length 304 as a Short at tag
  // 0 (0x01 0x0130).
  EXPECT_EQ(s.written().substr(2, 5), Bytes({0x1D, 0x00, 0x01, 0x01, 0x30}));  // after the empty header map
}

TEST(UploadPackages, RepliesThatGiveNoResponse) {
  EXPECT_FALSE(ParseSocketResponse("abc").has_value());
  // Framed bytes are accepted as a socket response, but the body inside does not decode to a
  // response.
  const auto garbage = ParseSocketResponse(std::string("\x00\x0Agarbage!\r\n", 12));
  ASSERT_TRUE(garbage.has_value());
  EXPECT_FALSE(ParseResponseBody(garbage->body.view()).has_value());
  // A reply body that decrypts but whose payload has no "detail".
  ReplyPacket reply;
  TaggedStream payload;
  // The empty payload map takes byte-list values like a real payload; with no "detail" entry no
  // response is read.
  PackedMap none("list<char>");
  ASSERT_EQ(payload.WriteStringMap(none, 0), kWireOk);
  reply.payload.Assign(payload.written().data(), payload.written().size());
  TaggedStream plain;
  ASSERT_EQ(reply.Write(plain), kWireOk);
  const auto body = CompressAndEncrypt(plain.written());
  ASSERT_TRUE(body);
  EXPECT_FALSE(ParseResponseBody(*body).has_value());
  // A body whose length is not a multiple of 16.
  EXPECT_FALSE(ParseResponseBody(body->substr(0, body->size() - 3)).has_value());
}

}  // namespace
