// Fuzz target of the installer's readers of what other processes send it:
// the IPC packet and the bodies of the messages and the query it accepts.
//
// The first input byte chooses the reader, the rest is its JSON text:
//   0  the body of 50001 (InstallerAppInstallState)
//   1  the body of 50002 (InstallCtrl)
//   2  the body of 50004 (InstallerParams)
//   3  the payload of query 50001 (QueryStopDownload)
//   other  a whole packet; its "data" then goes to the reader of its msg_id
//          (50001 to 50004, 50003 standing for the query)
// A reader either gives a record or throws the JSON library's exception; a
// number it takes is the JSON value cut toward zero, within the field's
// range (checked here).
//
// Built with libFuzzer by tests/fuzz/run-ipc-fuzz.sh (clang, with UBSan's
// float-cast check); the test IpcBodyFuzzSmoke (tests/impl/install) runs the
// same function over a fixed set of generated inputs in every build.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "impl/install/ipc_messages.h"
#include "ipc/packet/ipc_packet.h"
#include "os/base/json_parse.h"

namespace {

using json = nlohmann::json;

// The value a number member must have been read as (long double holds
// every 64-bit integer exactly).
template <typename Int>
void CheckNumber(const json& body, const char* key, Int read) {
  const json& v = body.at(key);
  const long double expected = v.is_number_float()      ? std::trunc(static_cast<long double>(v.get<double>()))
                               : v.is_number_unsigned() ? static_cast<long double>(v.get<std::uint64_t>())
                                                        : static_cast<long double>(v.get<std::int64_t>());
  if (static_cast<long double>(read) != expected) __builtin_trap();
}

void ReadBody(int kind, const json& body) {
  try {
    switch (kind) {
      case 0: {
        const auto state = body.get<InstallerAppInstallState>();
        if (body.contains("app_type")) CheckNumber(body, "app_type", state.app_type);
        break;
      }
      case 1:
        CheckNumber(body, "code", body.get<InstallCtrl>().code);
        break;
      case 2:
        (void)body.get<InstallerParams>();
        break;
      default: {
        const auto query = body.get<QueryStopDownload>();
        if (query.channel_id) CheckNumber(body, "channel_id", *query.channel_id);
        break;
      }
    }
  } catch (const json::exception&) {
  }
}

void ReadPacket(std::string_view text) {
  ipc::IpcPacket packet;
  try {
    packet = os::ParseJson(text).get<ipc::IpcPacket>();
  } catch (const json::exception&) {
    return;
  }
  if (packet.msg_id >= 50001 && packet.msg_id <= 50004) ReadBody(packet.msg_id - 50001, packet.data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] > 3) {
    ReadPacket(text);
    return 0;
  }
  json body;
  try {
    body = os::ParseJson(text);
  } catch (const json::exception&) {
    return 0;
  }
  ReadBody(data[0], body);
  return 0;
}
