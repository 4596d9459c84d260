#include "impl/install/install_util.h"

#include <algorithm>
#include <cctype>

#include "impl/install/install_impl.h"
#include "os/file/path.h"
#include "platform/file_tree.h"

namespace install_util {

std::int32_t MillisecondsSince(std::int64_t start_ns) {
  return static_cast<std::int32_t>((SteadyNowNs() - start_ns) / 1000000);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void RemovePath(const std::wstring& path) { RemovePathTree(path); }

}  // namespace install_util
