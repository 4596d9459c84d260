// The analytics client's configuration record and the event priority.
#pragma once
#include <cstdint>
#include <string>

// Filled by the host program and handed to PellixClient::InitSDK, which keeps
// a copy for the life of the process.
struct PellixConfig {
  // Names the reporting application: the INI files, the request database,
  // its mutex and every upload carry it. Replaced by kPellixDebugAppKey when
  // debug is set.
  std::string app_key;
  // 1: uploads go over TCP to the collector; any other value selects an
  // uploader whose every upload fails (events wait in the database).
  std::int32_t upload_mode = 1;
  // Kept and handed back by PellixClient::config(); the client reads none of
  // the three.
  std::string app_version;
  std::string channel;
  std::string user_id;
  // true: the debug app key is used and the SDK writes its own log; false:
  // the SDK log stays off for the rest of the process.
  bool debug = false;
  // Folder of the request database (UTF-8 Windows path); empty selects the
  // SDK's default folder.
  std::string database_dir;
  // true: every event is kept in the request database until it was
  // delivered; false: events live only in memory.
  bool storage = true;
  // How long stopping the transport waits for its queues to drain.
  std::uint32_t wait_at_shutdown_ms = 1000;
};

// The app key that replaces the configured one in debug mode.
inline constexpr char kPellixDebugAppKey[] = "HUFSIMQTRQM24821";

namespace Pellix {

// The order in which waiting events are taken from the request database:
// higher first. The installer reports everything with kPriorityNormal.
enum RequestPriority : std::int32_t {
  kPriorityNormal = 0,
};

}  // namespace Pellix
