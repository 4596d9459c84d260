/*
 * Decides whether a downloaded installer may run: a digest named by the service must equal the
 * file's MD5 without regard to case, and without one the file's final URL must be https to a maker
 * host. NewInstallerRefusal returns an empty string to allow and a reason for the log otherwise.
 */
#include "tool/self_update/installer_check.h"

#include <fmt/format.h>

#include "os/base/text.h"
#include "platform/service_hosts.h"

namespace {

constexpr std::string_view kHttps = "https://";

bool AllDigits(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool IsMakerHttpsUrl(std::string_view url) {
  if (url.size() < kHttps.size() || !os::EqualsNoCaseA(url.substr(0, kHttps.size()), kHttps)) return false;
  std::string_view authority = url.substr(kHttps.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  std::string_view host = authority;
  // User information is refused through this check: "u:p@H" leaves "p@H" after the colon, which is
  // not digits, and "u@H" has no colon and then matches no host.
  if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    if (!AllDigits(authority.substr(colon + 1))) return false;
    host = authority.substr(0, colon);
  }
  for (const char* maker : hosts::kMakerHosts)
    if (os::EqualsNoCaseA(host, maker)) return true;
  return false;
}

std::string NewInstallerRefusal(std::string_view file_md5, std::string_view expected_md5, std::string_view final_url) {
  if (!expected_md5.empty()) {
    // When a digest is named it alone decides; the source URL is not looked at.
    if (os::EqualsNoCaseA(file_md5, expected_md5)) return {};
    return fmt::format("its MD5 {} is not the {} the update service named", file_md5, expected_md5);
  }
  if (IsMakerHttpsUrl(final_url)) return {};
  return fmt::format(
      "the update service named no MD5 and the file came from {}, not over HTTPS from a host of "
      "the maker",
      final_url.empty() ? std::string_view("an unknown place") : final_url);
}
