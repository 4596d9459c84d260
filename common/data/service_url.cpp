/*
 * Builds service URLs and picks the test or production host on every call; the path is appended as
 * given, so it must begin with "/".
 */
#include "common/data/service_url.h"

#include <fmt/format.h>

#include "platform/multi_inst.h"
#include "platform/service_hosts.h"

std::string MakerServiceUrl(std::string_view path) {
  const char* host = MultiInst::Instance().IsApiDebugMode() ? hosts::kApiTest : hosts::kApi;
  return fmt::format("https://{}{}", host, path);
}
