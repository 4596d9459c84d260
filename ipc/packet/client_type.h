// Client types of the platform's processes. The name of a client type is the
// name of that peer's receive channel and the tail of its readiness mutex.
#pragma once
#include <cstdint>
#include <string>

namespace ipc {

enum ClientType : std::int32_t {
  kClientUnknown = 0,
  kClientAppStore = 10001,
  kClientEmulator = 10002,
  kClientService = 10003,
  kClientUpdate = 10004,
  kClientUninstall = 10005,
  kClientAssistant = 10006,
  kClientUnknown10007 = 10007,
  kClientInstaller = 10008,
  kClientLauncher = 10009,
  kClientVirtualFileSystem = 10010,
  kClientInstallerDownloader = 10011,
  kClientKvboxCrashNotifyHelper = 10013,
  kClientKvboxHeadless = 10014,
  kClientAiAssistant = 10015,
  kClientGameService = 10016,
  kClientDodovevOz = 10017,
  kClientPcvxqSdk = 20001,
  kClientPcvxqAssistant = 20002,
  kClientVerivodarEde = 30001,
  kClientZelqAppstore = 40001,
  kClientYurnoSdk = 50001,
  kClientOstrelSdk = 60001,
  kClientNetbar = 70001,
};

// Query ids; the values belong to the message catalogue of the install engine.
enum QueryId : std::int32_t {
  kQueryStopDownload = 50001,
  kQueryAiAssistantRepair = 70001,
};

inline constexpr char kUnknownClientName[] = "UNKNOWN";

// The table name of a client type; "UNKNOWN" for a code without a row (and
// for the rows 0 and 10007, whose name is "UNKNOWN" too).
std::string ClientTypeName(ClientType type);

}  // namespace ipc
