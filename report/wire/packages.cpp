/*
 * Encodes and decodes the SDK's wire structures field by field through TaggedStream, each field
 * under its numeric tag. An upload is built from the inside out: an event becomes a struct inside
 * a request, the request is compressed and encrypted into a socket package's body, and that
 * package is length-framed. Replies are taken apart in the reverse order. Chain runs encoding
 * steps in order and stops at the first non-OK code, which becomes the result.
 */
#include "report/wire/packages.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "report/wire/session_crypto.h"

namespace Pellix {
namespace {

// Runs each step until one fails.
template <typename... Steps>
int Chain(Steps&&... steps) {
  int rc = kWireOk;
  ((rc = rc == kWireOk ? steps() : rc), ...);
  return rc;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// "event_time" as a base-10 number from its start (leading blanks skipped,
// trailing text ignored); nothing when it does not start with one or is out
// of range.
std::optional<std::int64_t> ParseEventTime(const std::string& text) {
  // strtoll sets errno only on error, so it is cleared first to make the ERANGE test meaningful.
  errno = 0;
  char* end = nullptr;
  // For example, "  1700abc" parses as 1700, and "abc" leaves end at the start, giving nothing.
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE) return std::nullopt;
  return v;
}

int PushString(PackedMap& map, std::string_view key, std::string_view value) { return map.Push(key, value); }

}  // namespace

// ---- event.EventRecord

int EventRecord::Write(TaggedStream& out) const {
  // Tags 0 to 10 are written in ascending order, and the first failing write ends the record.
  return Chain([&] { return out.WriteString(field0.view(), 0); }, [&] { return out.WriteString(field1.view(), 1); },
               [&] { return out.WriteString(field2.view(), 2); }, [&] { return out.WriteString(event_code.view(), 3); },
               [&] { return out.WriteInt32(field4, 4); }, [&] { return out.WriteStringMap(params, 5); },
               [&] { return out.WriteByteList(field6.view(), 6); }, [&] { return out.WriteInt64(event_time, 7); },
               [&] { return out.WriteBool(field8, 8); }, [&] { return out.WriteShort(field9, 9); },
               [&] { return out.WriteString(field10.view(), 10); });
}

int EventRecord::Read(TaggedStream& in) {
  return Chain([&] { return in.ReadString(&field0, 0, false); }, [&] { return in.ReadString(&field1, 1, false); },
               [&] { return in.ReadString(&field2, 2, false); }, [&] { return in.ReadString(&event_code, 3, true); },
               [&] { return in.ReadInt32(&field4, 4, false); }, [&] { return in.ReadMap(&params, 5, false); },
               [&] { return in.ReadByteList(&field6, 6); }, [&] { return in.ReadInt64(&event_time, 7); },
               [&] { return in.ReadBool(&field8, 8, false); }, [&] { return in.ReadShort(&field9, 9, false); },
               [&] { return in.ReadString(&field10, 10, false); });
}

// ---- common.RequestPackage

int RequestPackage::Write(TaggedStream& out) const {
  return Chain([&] { return out.WriteInt32(field0, 0); }, [&] { return out.WriteString(app_key.view(), 1); },
               [&] { return out.WriteString(field2.view(), 2); },
               [&] { return out.WriteString(sdk_version.view(), 3); }, [&] { return out.WriteList(events, 4); },
               [&] { return out.WriteString(field5.view(), 5); }, [&] { return out.WriteStringMap(field6, 6); },
               [&] { return out.WriteString(field7.view(), 7); }, [&] { return out.WriteString(field8.view(), 8); },
               [&] { return out.WriteString(field9.view(), 9); }, [&] { return out.WriteString(platform.view(), 10); });
}

int RequestPackage::Read(TaggedStream& in) {
  return Chain([&] { return in.ReadInt32(&field0, 0, true); }, [&] { return in.ReadString(&app_key, 1, true); },
               [&] { return in.ReadString(&field2, 2, true); }, [&] { return in.ReadString(&sdk_version, 3, true); },
               [&] { return in.ReadList(&events, 4, true); }, [&] { return in.ReadString(&field5, 5, false); },
               [&] { return in.ReadMap(&field6, 6, false); }, [&] { return in.ReadString(&field7, 7, false); },
               [&] { return in.ReadString(&field8, 8, false); }, [&] { return in.ReadString(&field9, 9, false); },
               [&] { return in.ReadString(&platform, 10, false); });
}

// ---- common.SocketRequestPackage

int SocketRequestPackage::Write(TaggedStream& out) const {
  return Chain([&] { return out.WriteStringMap(header, 0); }, [&] { return out.WriteByteList(body.view(), 1); });
}

int SocketRequestPackage::Read(TaggedStream& in) {
  return Chain([&] { return in.ReadMap(&header, 0, true); }, [&] { return in.ReadByteList(&body, 1); });
}

// ---- common.SocketResponsePackage

int SocketResponsePackage::Write(TaggedStream& out) const {
  return Chain([&] { return out.WriteInt32(field0, 0); }, [&] { return out.WriteStringMap(field1, 1); },
               [&] { return out.WriteByteList(body.view(), 2); },
               [&] { return field3.length() ? out.WriteString(field3.view(), 3) : kWireOk; });
}

int SocketResponsePackage::Read(TaggedStream& in) {
  // Each field on its own: one that fails keeps its default.
  in.ReadInt32(&field0, 0, true);
  in.ReadMap(&field1, 1, true);
  in.ReadByteList(&body, 2);
  in.ReadString(&field3, 3, false);
  return kWireOk;
}

// ---- ReplyPacket

int ReplyPacket::Write(TaggedStream& out) const {
  // The fields go to a separate stream first, so their total size is known before the prefix is
  // written.
  TaggedStream fields;
  const int rc =
      Chain([&] { return fields.WriteShort(field1, 1); }, [&] { return fields.WriteChar(field2, 2); },
            [&] { return fields.WriteInt32(field3, 3); }, [&] { return fields.WriteInt32(field4, 4); },
            [&] { return fields.WriteString(field5.view(), 5); }, [&] { return fields.WriteString(field6.view(), 6); },
            [&] { return fields.WriteByteList(payload.view(), 7); }, [&] { return fields.WriteInt32(field8, 8); },
            [&] { return fields.WriteStringMap(field9, 9); }, [&] { return fields.WriteStringMap(field10, 10); });
  if (rc != kWireOk) return rc;
  // The length counts its own four bytes. For example, 96 field bytes give 100, written big-endian
  // as 00 00 00 64.
  const std::uint32_t total = static_cast<std::uint32_t>(fields.written().size() + 4);
  const std::uint8_t be[4] = {static_cast<std::uint8_t>(total >> 24), static_cast<std::uint8_t>(total >> 16),
                              static_cast<std::uint8_t>(total >> 8), static_cast<std::uint8_t>(total)};
  return Chain([&] { return out.Append(be, 4); },
               [&] { return out.Append(fields.written().data(), fields.written().size()); });
}

int ReplyPacket::Read(std::string_view bytes) {
  // At least the four-byte length prefix is required.
  if (bytes.size() < 4) return kWireMalformed;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // The big-endian prefix is stored in length, and the fields are decoded from the bytes after it.
  length = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  TaggedStream in;
  if (int rc = in.SetBuffer(bytes.data() + 4, static_cast<std::int64_t>(bytes.size() - 4)); rc != kWireOk) return rc;
  return Chain([&] { return in.ReadShort(&field1, 1, true); }, [&] { return in.ReadChar(&field2, 2, false); },
               [&] { return in.ReadInt32(&field3, 3, false); }, [&] { return in.ReadInt32(&field4, 4, true); },
               [&] { return in.ReadString(&field5, 5, true); }, [&] { return in.ReadString(&field6, 6, true); },
               [&] { return in.ReadByteList(&payload, 7); }, [&] { return in.ReadInt32(&field8, 8, false); },
               [&] { return in.ReadMap(&field9, 9, false); }, [&] { return in.ReadMap(&field10, 10, false); });
}

// ---- common.ResponsePackage

int ResponsePackage::Write(TaggedStream& out) const {
  return Chain([&] { return out.WriteChar(static_cast<std::int8_t>(result), 0); },
               [&] { return out.WriteString(field1.view(), 1); }, [&] { return out.WriteInt64(field2, 2); },
               [&] { return out.WriteString(field3.view(), 3); });
}

int ResponsePackage::Read(TaggedStream& in) {
  return Chain([&] { return in.ReadInt32(&result, 0, true); }, [&] { return in.ReadString(&field1, 1, true); },
               [&] { return in.ReadInt64(&field2, 2); }, [&] { return in.ReadString(&field3, 3, true); });
}

// ---- Operations

std::string EscapeParamValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  // For example, "a=b|c\n" becomes "a%3Db%7Cc " (the newline becomes a space).
  for (char c : value) {
    switch (c) {
      case '\0':
        // Everything from the first NUL on is dropped.
        return out;
      case '\n':
      case '\r':
        out.push_back(' ');
        break;
      case '&':
        out += "%26";
        break;
      case '+':
        out += "%2B";
        break;
      case '=':
        out += "%3D";
        break;
      case '|':
        out += "%7C";
        break;
      default:
        out.push_back(c);
        break;
    }
  }
  return out;
}

std::optional<std::string> Frame(std::string_view package) {
  // The total counts two length bytes and the trailing CR LF. For example, a 10-byte package gives
  // 14, framed as 00 0E, the package, then "\r\n".
  const std::size_t total = package.size() + 4;
  if (total > kMaxFrame) return std::nullopt;
  std::string frame;
  frame.reserve(total);
  frame.push_back(static_cast<char>(total >> 8));
  frame.push_back(static_cast<char>(total & 0xFF));
  frame.append(package);
  frame += "\r\n";
  return frame;
}

std::optional<std::string> BuildUploadPayload(std::string_view event_code,
                                              const std::map<std::string, std::string>& params,
                                              std::string_view app_key) {
  // An empty event code builds nothing.
  if (event_code.empty()) return std::nullopt;
  EventRecord event;
  if (event.event_code.Assign(event_code.data(), event_code.size()) != kWireOk) return std::nullopt;
  const auto time = params.find("event_time");
  const auto parsed = time == params.end() ? std::nullopt : ParseEventTime(time->second);
  // Falls back to the current time when event_time is missing or does not parse.
  event.event_time = parsed ? *parsed : NowMs();
  for (const auto& [key, value] : params) {  // std::map: ascending byte order
    // Every value is escaped before it is pushed, and any push failure abandons the payload.
    if (PushString(event.params, key, EscapeParamValue(value)) != kWireOk) return std::nullopt;
  }
  TaggedStream event_stream;
  // The event is serialised as a struct under tag 0, and those bytes become one entry of
  // request.events.
  if (event_stream.WriteStruct(event, 0) != kWireOk) return std::nullopt;

  RequestPackage request;
  request.field0 = 2;
  if (Chain([&] { return request.app_key.Assign(app_key.data(), app_key.size()); },
            [&] { return request.sdk_version.Assign(kSdkVersion, sizeof kSdkVersion - 1); },
            [&] { return request.platform.Assign("win", 3); },
            [&] { return request.events.Push(event_stream.written().data(), event_stream.written().size()); }) !=
      kWireOk)
    return std::nullopt;
  TaggedStream request_stream;
  if (request.Write(request_stream) != kWireOk) return std::nullopt;
  // The encoded request is compressed and encrypted, and any failure abandons the payload.
  const auto body = CompressAndEncrypt(request_stream.written());
  if (!body) return std::nullopt;

  SocketRequestPackage socket;
  // The pairs are pushed in this order. pel_key carries the encrypted session key from
  // GetSessionKeyPair.
  const std::pair<const char*, std::string_view> header[] = {{"sdk_platform", "2"},
                                                             {"encr_type", "rsapost"},
                                                             {"version", "v2"},
                                                             {"cmd", "request_v2"},
                                                             {"pel_key", GetSessionKeyPair().encrypted_key},
                                                             {"wup_version", "3.0"},
                                                             {"TYPE_COMPRESS", "2"}};
  for (const auto& [key, value] : header) {
    if (socket.header.Push(key, value) != kWireOk) return std::nullopt;
  }
  if (socket.body.Assign(body->data(), body->size()) != kWireOk) return std::nullopt;
  TaggedStream socket_stream;
  if (socket.Write(socket_stream) != kWireOk) return std::nullopt;
  return Frame(socket_stream.written());
}

std::optional<SocketResponsePackage> ParseSocketResponse(std::string_view reply) {
  // A reply must hold at least the two length bytes and the CR LF. Those are skipped, so a 14-byte
  // reply gives a 10-byte buffer from offset 2.
  if (reply.size() < 4) return std::nullopt;
  SocketResponsePackage package;
  TaggedStream in;
  if (in.SetBuffer(reply.data() + 2, static_cast<std::int64_t>(reply.size() - 4)) != kWireOk) return std::nullopt;
  package.Read(in);
  return package;
}

std::optional<ResponsePackage> ParseResponseBody(std::string_view body) {
  // Reverses the upload path: decrypt and decompress, read the length-prefixed ReplyPacket, then
  // read its payload as a map from strings to byte lists.
  const auto plain = DecryptAndDecompress(body);
  if (!plain) return std::nullopt;
  ReplyPacket reply;
  if (reply.Read(*plain) != kWireOk) return std::nullopt;
  TaggedStream payload;
  PackedMap entries("list<char>");
  if (payload.SetBuffer(reply.payload.data(), reply.payload.length()) != kWireOk ||
      payload.ReadStringToByteListMap(&entries, 0) != kWireOk)
    return std::nullopt;
  // Only the "detail" entry is used. It holds a ResponsePackage encoded as a struct under tag 0,
  // and without it there is no result.
  const auto detail = entries.Find("detail");
  if (!detail) return std::nullopt;
  TaggedStream in;
  ResponsePackage response;
  if (in.SetBuffer(detail->data(), static_cast<std::int64_t>(detail->size())) != kWireOk ||
      in.ReadStruct(&response, 0) != kWireOk)
    return std::nullopt;
  return response;
}

}  // namespace Pellix
