/*
 * Maps client type codes to names through one lazily built table that is never freed.
 * ClientTypeName looks the code up and falls back to kUnknownClientName.
 */
#include "ipc/packet/client_type.h"

#include <map>

namespace ipc {
namespace {

// Built once and never destroyed: handlers that are still running while the
// process exits may look names up.
const std::map<std::int32_t, std::string>& ClientTypeTable() {
  static const auto* table = new std::map<std::int32_t, std::string>{
      {0, "UNKNOWN"},
      {10001, "AppStore"},
      {10002, "Emulator"},
      {10003, "Service"},
      {10004, "Update"},
      {10005, "Uninstall"},
      {10006, "Assistant"},
      {10007, "UNKNOWN"},
      {10008, "Installer"},
      {10009, "Launcher"},
      {10010, "VirtualFileSystem"},
      {10011, "InstallerDownloader"},
      {10013, "KvboxCrashNotifyHelper"},
      {10014, "KvboxHeadless"},
      {10015, "kAiAssistant"},
      {10016, "GameService"},
      {10017, "DodovevOz"},
      {20001, "PcvxqSdk"},
      {20002, "PcvxqAssistant"},
      {30001, "VerivodarEde"},
      {40001, "ZelqAppstore"},
      {50001, "YurnoSdk"},
      {60001, "OstrelSdk"},
      {70001, "Netbar"},
  };
  return *table;
}

}  // namespace

std::string ClientTypeName(ClientType type) {
  const auto& table = ClientTypeTable();
  auto it = table.find(static_cast<std::int32_t>(type));
  // A code with no row, such as 10012, yields "UNKNOWN", the same name that rows 0 and 10007
  // carry.
  return it == table.end() ? std::string(kUnknownClientName) : it->second;
}

}  // namespace ipc
