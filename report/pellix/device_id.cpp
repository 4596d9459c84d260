// The analytics device id: 16 bytes derived from the machine's fingerprints,
// kept in the per-user store "GlobalMgr.db" together with hashes of the
// fingerprints, and given back from there while the fingerprints match.
#include <fmt/format.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "os/net/net_adapters.h"
#include "os/file/path.h"
#include "os/base/text.h"
#include "platform/system_probes.h"
#include "platform/text_utils.h"
#include "report/pellix/pellix_client.h"

namespace pellix_device_id {
namespace {

// The address used when the adapter list is empty.
constexpr unsigned char kFallbackMac[6] = {0x9F, 0x8D, 0x8B, 0x6F, 0x7A, 0x4D};

std::string HexLower(const unsigned char* bytes, std::size_t n) { return os::ToLowerA(BytesToHexUpper(bytes, n)); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;  // a digit that is not hexadecimal counts as 0
}

// The "Profile" section of the store: values cut to 32 characters, as the
// profile reader's 33-byte buffers give them.
std::map<std::string, std::string> ReadProfile(const std::filesystem::path& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  bool in_profile = false;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // Any other section header ends the Profile section; case is ignored.
      in_profile = os::EqualsNoCaseA(line, "[Profile]");
      continue;
    }
    const auto eq = line.find('=');
    if (!in_profile || eq == std::string::npos) continue;
    // Keys are lower-cased, and the first occurrence of a key wins because emplace does not
    // replace. A key keeps any blanks before '='.
    values.emplace(os::ToLowerA(std::string_view(line).substr(0, eq)), line.substr(eq + 1, 32));
  }
  return values;
}

}  // namespace

std::string Md5Hex(const std::string& text) {
  return os::ToLowerA(ComputeMd5Hex(text.data(), static_cast<std::int32_t>(text.size())));
}

Fingerprints ReadFingerprints() {
  Fingerprints f;
  const auto adapters = os::GetNetAdapters();
  // Takes the first listed adapter's address as it stands, zero or not; an empty list gives the
  // fallback.
  f.mac_hex = adapters.empty() ? HexLower(kFallbackMac, 6) : HexLower(adapters.front().address.data(), 6);
  GetCpuBrandAndVendor(nullptr, &f.cpu_brand);
  return f;
}

std::wstring IdStorePath() {
  return os::wpath::Join(os::GetKnownFolder(os::KnownFolder::kRoamingAppData), L"Mirelta\\pellix\\GlobalMgr.db");
}

std::string GenerateDeviceId(const Fingerprints& f) {
  const std::string mac_hash = Md5Hex(f.mac_hex);
  const std::string disk_hash = f.disk.empty() ? std::string() : Md5Hex(f.disk);
  const std::string cpu_hash = f.cpu_brand.empty() ? std::string() : Md5Hex(f.cpu_brand);
  const int present = 1 + (f.disk.empty() ? 0 : 1) + (f.cpu_brand.empty() ? 0 : 1);

  const std::filesystem::path store = os::ToHostPath(IdStorePath());
  std::error_code ec;
  // Errors land in ec and are not checked. A folder that cannot be made only means the file is not
  // found and the write below fails.
  std::filesystem::create_directories(store.parent_path(), ec);
  const bool existed = std::filesystem::is_regular_file(store, ec);

  bool include_cpu = false;
  if (existed) {
    const auto values = ReadProfile(store);
    auto get = [&](const char* key) {
      auto it = values.find(key);
      return it == values.end() ? std::string() : it->second;
    };
    const std::string id = get("config1"), c2 = get("config2"), c3 = get("config3"), c4 = get("config4");
    int c5 = 0;
    try {
      // stoi reads a leading number ("1x" gives 1); an empty or non-numeric value throws and
      // counts as 0.
      c5 = std::stoi(get("config5"));
    } catch (...) {
      c5 = 0;
    }
    if (id.size() == 32) {
      const bool match = os::EqualsNoCaseA(c4, cpu_hash) &&
                         (os::EqualsNoCaseA(c2, mac_hash) || os::EqualsNoCaseA(c3, disk_hash));
      const int stored = (c2.empty() ? 0 : 1) + (c3.empty() ? 0 : 1) + (c4.empty() ? 0 : 1);
      const bool accept = match && present <= stored;
      // Example: config5 is 0, config2 is set, config3 is empty and config4 is set (stored 2),
      // with MAC and brand present (2). No clause holds, so the store is refused and the brand
      // joins the new material. With config5 1, the same store is accepted when config4 matches,
      // since empty config3 equals the empty disk hash.
      if (c5 != 0 || f.cpu_brand.empty() || (!c2.empty() && !c3.empty()) || present == 3 || present < stored) {
        if (accept) {
          std::string out;
          // Re-encodes the stored digits through HexValue, so upper case comes back lower case and
          // a non-hexadecimal digit becomes 0.
          for (std::size_t i = 0; i < 32; i += 2)
            out += fmt::format("{:02x}", HexValue(id[i]) * 16 + HexValue(id[i + 1]));
          return out;
        }
      } else {
        include_cpu = true;
      }
    }
  }

  // The new id is the MD5 hex of the MAC text and the disk text, plus the brand only when an old
  // store was refused above.
  std::string material = f.mac_hex + f.disk;
  if (include_cpu) material += f.cpu_brand;
  const std::string id = Md5Hex(material);
  // Truncating rewrite of the whole file. When it cannot be opened, the id is returned unstored
  // and is derived again on the next run.
  std::ofstream out(store, std::ios::binary | std::ios::trunc);
  if (out) {
    out << "[Profile]\r\n"
        << "config1=" << id << "\r\n"
        << "config2=" << mac_hash << "\r\n"
        << "config3=" << disk_hash << "\r\n"
        << "config4=" << cpu_hash << "\r\n"
        << "config5=1\r\n";
  }
  return id;
}

}  // namespace pellix_device_id
