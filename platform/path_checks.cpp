#include "platform/path_checks.h"

#include <filesystem>
#include <system_error>

#include "os/file/path.h"

bool PathExists(std::wstring_view path) {
  if (path.empty()) return false;
  std::filesystem::path host = os::ToHostPath(path);
  if (host.empty()) return false;
  std::error_code ec;
  return std::filesystem::exists(host, ec);
}

bool EnsureDirectory(std::wstring_view path) {
  if (path.empty()) return false;
  std::filesystem::path host = os::ToHostPath(path);
  if (host.empty()) return false;
  std::error_code ec;
  auto status = std::filesystem::status(host, ec);
  if (!ec && std::filesystem::exists(status)) return true;
  std::filesystem::create_directories(host, ec);
  return std::filesystem::is_directory(host, ec);
}
