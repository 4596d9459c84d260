#include "common/data/service_url.h"

#include <fmt/format.h>

#include "os/network.h"
#include "platform/multi_inst.h"

std::string MakerServiceUrl(std::string_view path) {
  const char* host = MultiInst::Instance().IsApiDebugMode() ? os::hosts::kApiTest : os::hosts::kApi;
  return fmt::format("https://{}{}", host, path);
}
