// Fuzz target of the analytics reply readers: everything that reads bytes
// a collector sent. The first input byte chooses the reader:
//   0  a socket response package (the framed reply);
//   1  a decrypted reply body: the reply packet, its payload map and the
//      response package under "detail";
//   2  a request package with its event records (what the collector reads);
//   3  a bare skip over a run of fields.
// Built with libFuzzer by tests/fuzz/run-wire-fuzz.sh (clang); the test
// WireFuzzSmoke (tests/report/wire) runs the same function over generated
// inputs in every build.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "report/wire/packages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Pellix;
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      ParseSocketResponse(bytes);
      break;
    case 1: {
      ReplyPacket reply;
      if (reply.Read(bytes) != kWireOk) break;
      TaggedStream payload;
      PackedMap entries("list<char>");
      payload.SetBuffer(reply.payload.data(), reply.payload.length());
      if (payload.ReadStringToByteListMap(&entries, 0) != kWireOk) break;
      if (const auto detail = entries.Find("detail")) {
        TaggedStream in;
        ResponsePackage response;
        in.SetBuffer(detail->data(), static_cast<std::int64_t>(detail->size()));
        in.ReadStruct(&response, 0);
      }
      break;
    }
    case 2: {
      TaggedStream in;
      in.SetBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
      RequestPackage request;
      if (request.Read(in) != kWireOk) break;
      for (std::int32_t i = 0; i < request.events.count(); ++i) {
        TaggedStream e;
        const auto element = request.events.at(i);
        e.SetBuffer(element.data(), static_cast<std::int64_t>(element.size()));
        EventRecord event;
        e.ReadStruct(&event, 0);
      }
      break;
    }
    default: {
      TaggedStream in;
      in.SetBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
      in.SkipToTag(255);
      break;
    }
  }
  return 0;
}
