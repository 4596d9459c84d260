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

  // The device id: 32 lower-case hexadecimal digits, computed on the first
  // call and kept for the life of the process.
  static const std::string& PellixDeviceId();
};

// Device id generation, for the accessor and its tests.
namespace pellix_device_id {

struct Fingerprints {
  std::string mac_hex;    // 12 lower-case hexadecimal digits, never empty
  std::string disk;       // serial + model + revision; empty when missing
  std::string cpu_brand;  // empty when missing
};

// The machine's fingerprints: the first adapter's address (else the fixed
// fallback 9f8d8b6f7a4d), no disk identity yet, the CPU brand.
Fingerprints ReadFingerprints();
// Lower-case MD5 hexadecimal of a text.
std::string Md5Hex(const std::string& text);
// "<roaming AppData>\Mirelta\pellix\GlobalMgr.db".
std::wstring IdStorePath();
// The id (16 bytes as 32 lower-case digits): the stored one when the store
// accepts it, else derived from the fingerprints and stored.
std::string GenerateDeviceId(const Fingerprints& fingerprints);

}  // namespace pellix_device_id
