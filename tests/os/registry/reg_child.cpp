// Helper process of the registry tests.
//   reg_child put <key> <name> <text>      REG_SZ under HKCU
//   reg_child get <key> <name>             prints the REG_SZ text, exit 1 when missing
//   reg_child burst <key> <prefix> <count> sets <count> REG_QWORD values and
//                                          as many sub-keys, exit 1 on any failure
#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/base/text.h"
#include "os/registry/registry.h"

int main(int argc, char** argv) {
  using namespace os;
  if (argc < 2) return 2;
  std::string mode = argv[1];
  if (mode == "put" && argc == 5) {
    return RegPutValue(HKEY_CURRENT_USER, Utf8ToWide(argv[2]), Utf8ToWide(argv[3]), REG_SZ,
                       RegStringBytes(Utf8ToWide(argv[4]))) == ERROR_SUCCESS
               ? 0
               : 1;
  }
  if (mode == "get" && argc == 4) {
    auto v = RegGetValue(HKEY_CURRENT_USER, Utf8ToWide(argv[2]), Utf8ToWide(argv[3]));
    if (!v || v->type != REG_SZ || v->data.size() < 2) return 1;
    std::string text = WideToUtf8(Utf16leToWide(v->data.data(), v->data.size() - 2));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (mode == "burst" && argc == 5) {
    std::wstring key = Utf8ToWide(argv[2]);
    std::wstring prefix = Utf8ToWide(argv[3]);
    int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
      std::uint64_t value = static_cast<std::uint64_t>(i);
      std::string bytes(reinterpret_cast<const char*>(&value), 8);
      if (RegPutValue(HKEY_CURRENT_USER, key, fmt::format(L"{}_{}", prefix, i), REG_QWORD, bytes) != ERROR_SUCCESS)
        return 1;
      HKEY k = nullptr;
      if (RegCreateKeyExW(HKEY_CURRENT_USER, fmt::format(L"{}\\shared\\{}_{}", key, prefix, i), KEY_WRITE, &k,
                          nullptr) != ERROR_SUCCESS)
        return 1;
      RegCloseKey(k);
    }
    return 0;
  }
  return 2;
}
