// The analytics client: its process-wide configuration, the common
// parameters added to every event, and the device id.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

// Defaults as the client starts; InitSDK overwrites the process-wide copy.
struct PellixConfig {
  std::string app_key;
  std::int32_t upload_mode = 1;
  std::string app_version;
  std::string channel;
  std::string user_id;
  bool debug = false;
  std::string database_dir;
  bool storage = true;
  std::uint32_t wait_at_shutdown_ms = 1000;
};

class PellixClient {
 public:
  using ParamGetter = std::function<std::string()>;

  // Stores the configuration and starts the transport manager.
  static void InitSDK(const PellixConfig& config);
  // Stops the transport manager.
  static void UninitSDK();
  static PellixConfig config();

  static void set_common_params(const std::map<std::string, std::string>& params);
  static std::map<std::string, std::string> common_params();
  static void set_common_param_getters(const std::map<std::string, ParamGetter>& getters);
  static std::map<std::string, ParamGetter> common_param_getters();

  // The device id: 32 lower-case hexadecimal digits, the same for every
  // process of the machine's user; computed on the first call (concurrent
  // first callers wait) and kept for the life of the process.
  static const std::string& PellixDeviceId();
};
