// The packages of one analytics upload and its reply, in the tagged binary
// format, and the two operations the analytics request calls: building the
// framed upload of one event and reading the collector's reply.
//
// Frame on the wire (request and reply alike): a 16-bit big-endian length
// (the encoded package plus 4), the encoded package, CR LF.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "report/wire/tagged_stream.h"

namespace Pellix {

// One event.
struct EventRecord : TaggedStruct {
  TagBuffer field0, field1, field2;
  TagBuffer event_code;  // tag 3, required
  std::int32_t field4 = 0;
  PackedMap params{"string"};   // tag 5, values escaped
  TagBuffer field6;             // tag 6, byte list "char", required, empty
  std::int64_t event_time = 0;  // tag 7, ms since 1970-01-01 UTC, required
  bool field8 = true;
  std::int16_t field9 = 1;
  TagBuffer field10;

  const char* class_name() const override { return "event.EventRecord"; }
  int Write(TaggedStream& out) const override;
  int Read(TaggedStream& in) override;
};

// What one upload carries: the app key and one event record.
struct RequestPackage : TaggedStruct {
  std::int32_t field0 = 0;  // 2 in an upload
  TagBuffer app_key;
  TagBuffer field2;
  TagBuffer sdk_version;
  PackedList events{"event.EventRecord"};  // each a nested structure, tag 0
  TagBuffer field5;
  PackedMap field6{"string"};
  TagBuffer field7, field8, field9;
  TagBuffer platform;

  const char* class_name() const override { return "common.RequestPackage"; }
  int Write(TaggedStream& out) const override;
  int Read(TaggedStream& in) override;
};

// The protocol header and the encrypted request package.
struct SocketRequestPackage : TaggedStruct {
  PackedMap header{"string"};  // insertion order
  TagBuffer body;

  const char* class_name() const override { return "common.SocketRequestPackage"; }
  int Write(TaggedStream& out) const override;
  int Read(TaggedStream& in) override;
};

// The reply as received.
struct SocketResponsePackage : TaggedStruct {
  std::int32_t field0 = 0;
  PackedMap field1{"string"};  // read with the general map reader
  TagBuffer body;              // the encrypted reply
  TagBuffer field3;            // written only when not empty

  const char* class_name() const override { return "common.SocketResponsePackage"; }
  int Write(TaggedStream& out) const override;
  int Read(TaggedStream& in) override;
};

// The decrypted reply body: a 4-byte big-endian length, then these fields.
struct ReplyPacket {
  std::uint32_t length = 0;
  std::int16_t field1 = 2;
  std::int8_t field2 = 0;
  std::int32_t field3 = 0;
  std::int32_t field4 = 0;
  TagBuffer field5, field6;
  TagBuffer payload;  // a map (tag 0) of string keys to byte lists
  std::int32_t field8 = 0;
  PackedMap field9{"string"};
  PackedMap field10{"string"};

  int Write(TaggedStream& out) const;
  int Read(std::string_view bytes);
};

// The outcome carried under "detail" in the reply's payload.
struct ResponsePackage : TaggedStruct {
  std::int32_t result = 0;  // -1: the upload failed
  TagBuffer field1;
  std::int64_t field2 = 0;
  TagBuffer field3;

  const char* class_name() const override { return "common.ResponsePackage"; }
  int Write(TaggedStream& out) const override;
  int Read(TaggedStream& in) override;
};

inline constexpr char kSdkVersion[] = "1.1.2.3";
// Largest frame the 16-bit length field can describe.
inline constexpr std::size_t kMaxFrame = 0xFFFF;

// A parameter value as sent: CR and LF become a blank; '&', '+', '=' and '|'
// become %26, %2B, %3D, %7C; everything else stays; cut at a zero byte.
std::string EscapeParamValue(std::string_view value);
// The 16-bit length, the package, CR LF; nothing when the package is too
// long for the length field.
std::optional<std::string> Frame(std::string_view package);

// The framed upload of one event: the event record (event_time from the
// parameter "event_time" when it holds a number, else now), the request
// package, its encryption, the socket package with the seven header entries.
// Nothing when the event code is empty, any step fails, or the frame would
// not fit its length field (such an event cannot be sent).
std::optional<std::string> BuildUploadPayload(std::string_view event_code,
                                              const std::map<std::string, std::string>& params,
                                              std::string_view app_key);

// The reply without its first and last two bytes, decoded; fields that fail
// keep their defaults. Nothing for a reply too short to hold a frame.
std::optional<SocketResponsePackage> ParseSocketResponse(std::string_view reply);
// The response package under "detail" of the decrypted body, or nothing.
std::optional<ResponsePackage> ParseResponseBody(std::string_view body);

}  // namespace Pellix
