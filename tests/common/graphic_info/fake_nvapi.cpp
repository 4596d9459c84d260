// A stand-in of the NVIDIA driver settings library for tests: its one
// export "nvapi_QueryInterface" maps the interface ids to functions that
// record what they were given; "fake_nvapi_log" hands the record out and
// "fake_nvapi_profile_exists" makes the profile lookup find one.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Every recorded call appends a tag ending in ';'. Nothing clears it, so readers compare suffixes.
std::string g_log;
// Set by fake_nvapi_profile_exists; it decides whether FindProfile succeeds.
bool g_profile_exists = false;
// Only its address is used: it is handed out as both the session handle and the profile handle.
int g_profile;

// Narrows each 16-bit unit to one char until the zero terminator, so only ASCII text comes through
// intact.
std::string Ascii(const std::uint16_t* text) {
  std::string out;
  for (; *text != 0; ++text) out += static_cast<char>(*text);
  return out;
}

std::int32_t Ok() { return 0; }
std::int32_t Initialize() {
  g_log += "init;";
  return 0;
}
std::int32_t CreateSession(void** session) {
  *session = &g_profile;
  return 0;
}
std::int32_t DestroySession(void*) {
  g_log += "destroy;";
  return 0;
}
std::int32_t Unload() {
  g_log += "unload;";
  return 0;
}
std::int32_t FindProfile(void*, const std::uint16_t* name, void** profile) {
  g_log += "find:" + Ascii(name) + ";";
  if (!g_profile_exists) return -163;  // profile not found
  *profile = &g_profile;
  return 0;
}
// Reads a 32-bit version from bytes 0 to 3 and the zero-terminated UTF-16 name from byte 4, and
// logs them as name@version.
std::int32_t CreateProfile(void*, const std::uint8_t* record, void** profile) {
  std::uint32_t version;
  std::memcpy(&version, record, 4);
  g_log += "profile:" + Ascii(reinterpret_cast<const std::uint16_t*>(record + 4)) + "@" + std::to_string(version) + ";";
  *profile = &g_profile;
  return 0;
}
// The first name starts at byte 8; the second starts 2048 units (4096 bytes) later, at byte 4104.
std::int32_t CreateApplication(void*, void*, const std::uint8_t* record) {
  const auto* app = reinterpret_cast<const std::uint16_t*>(record + 8);
  g_log += "app:" + Ascii(app) + "|" + Ascii(app + 2048) + ";";
  return 0;
}
// The id is read at byte 4 + 4096 = 4100 and the value at 4 + 4096 + 24 + 4096 = 8220. The id
// prints as eight hex digits and the value in decimal.
std::int32_t SetSetting(void*, void*, const std::uint8_t* record) {
  std::uint32_t id, current;
  std::memcpy(&id, record + 4 + 4096, 4);
  std::memcpy(&current, record + 4 + 4096 + 4 * 6 + 4096, 4);
  char text[64];
  std::snprintf(text, sizeof text, "set:%08X=%u;", id, current);
  g_log += text;
  return 0;
}
std::int32_t Save(void*) {
  g_log += "save;";
  return 0;
}

}  // namespace

extern "C" {
// Unknown ids yield nullptr; the id mapped to Ok returns success without logging.
__attribute__((visibility("default"))) void* nvapi_QueryInterface(std::uint32_t id) {
  switch (id) {
    case 0x0150E828:
      return reinterpret_cast<void*>(&Initialize);
    case 0x0694D52E:
      return reinterpret_cast<void*>(&CreateSession);
    case 0xDAD9CFF8:
      return reinterpret_cast<void*>(&DestroySession);
    case 0xD22BDD7E:
      return reinterpret_cast<void*>(&Unload);
    case 0x375DBD6B:
      return reinterpret_cast<void*>(&Ok);
    case 0xCC176068:
      return reinterpret_cast<void*>(&CreateProfile);
    case 0x4347A9DE:
      return reinterpret_cast<void*>(&CreateApplication);
    case 0xFCBC7E14:
      return reinterpret_cast<void*>(&Save);
    case 0x577DD202:
      return reinterpret_cast<void*>(&SetSetting);
    case 0x7E4A9A0B:
      return reinterpret_cast<void*>(&FindProfile);
    default:
      return nullptr;
  }
}
// snprintf truncates to size - 1 characters and terminates the buffer when size is positive.
__attribute__((visibility("default"))) void fake_nvapi_log(char* out, int size) {
  std::snprintf(out, size, "%s", g_log.c_str());
}
// Any nonzero argument makes later FindProfile calls succeed.
__attribute__((visibility("default"))) void fake_nvapi_profile_exists(int exists) { g_profile_exists = exists != 0; }
}
