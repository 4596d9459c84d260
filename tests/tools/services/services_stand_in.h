// Driver of the local stand-in of the maker's services
// (tools/services/kelvars_services.py) for tests: writes a scenario and its
// component files into a temporary folder, starts the stand-in on the test's
// machine root (it points the network map at itself and trusts its CA), and
// reads its request log.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/test_machine.h"
#include "tests/transfer/http/test_server.h"

namespace testing_support {

class ServicesStandIn {
 public:
  // files: component file name -> content, written next to the scenario.
  explicit ServicesStandIn(const nlohmann::json& scenario, const std::map<std::string, std::string>& files = {},
                           double max_life_s = 120);

  bool ok() const { return server_->https_port() != 0; }
  std::uint16_t port() const { return server_->https_port(); }
  // Log entries of one endpoint ("client_update", "component", ...), in order.
  std::vector<nlohmann::json> Requests(const std::string& endpoint) const;

 private:
  TempDir dir_;
  std::unique_ptr<TestServer> server_;
};

// The request body of a log entry as the bytes that were sent.
std::string RequestBody(const nlohmann::json& entry);

// Makes every transfer of the machine give up after about a second without
// data (network/timeouts.txt), so stalled servers end requests quickly.
void UseShortLowSpeedTime();

}  // namespace testing_support
