// Runs the IPC body fuzz target (tests/fuzz/ipc_body_fuzz.cpp) over generated
// inputs in every build: the valid bodies and packets of every incoming
// message with numbers at and beyond their fields' edges, and with random
// bytes changed and cut.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using json = nlohmann::json;

void Feed(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::vector<std::string> ValidInputs() {
  const json bodies[] = {
      {{"app_id", "com.a"},
       {"state", "downloading"},
       {"progress", "50"},
       {"completed_size", "5"},
       {"total_size", "10"},
       {"download_speed", "1"},
       {"is_installing_engine", false},
       {"app_type", 2},
       {"engine_name", "e"}},
      {{"code", 1.9}, {"app_id", "com.a"}, {"source", "Sarnu"}},
      {{"app_id", "com.x"}, {"pseudo_protocol", "kelvars://client/windowActive"}, {"show", true}},
      {{"channel_id", 2000}},
  };
  std::vector<std::string> out;
  for (int kind = 0; kind < 4; ++kind) {
    out.push_back(std::string(1, static_cast<char>(kind)) + bodies[kind].dump());
    const json packet = {{"from", 20001},        {"to", 10008}, {"msg_id", 50001 + kind},
                         {"data", bodies[kind]}, {"uac", true}, {"send_time_us", 1}};
    out.push_back(std::string(1, '\x10') + packet.dump());
  }
  return out;
}

TEST(IpcBodyFuzzSmoke, GeneratedInputsNeverCrash) {
  const std::vector<std::string> valid = ValidInputs();

  // Numbers at and beyond the edges of int32 and uint64, in every field that
  // takes one.
  const char* numbers[] = {"1e300",
                           "-1e300",
                           "2147483647.9",
                           "2147483648",
                           "-2147483649",
                           "-0.0",
                           "18446744073709551615",
                           "18446744073709551616.0",
                           "-1",
                           "9.2233720368547758e18",
                           "1e-300",
                           "4294967296"};
  const std::pair<int, const char*> fields[] = {{0, "app_type"}, {1, "code"}, {3, "channel_id"}};
  for (const auto& [kind, key] : fields) {
    json body = json::parse(valid[static_cast<std::size_t>(kind) * 2].substr(1));
    for (const char* number : numbers) {
      body[key] = json::parse(number);
      Feed(std::string(1, static_cast<char>(kind)) + body.dump());
    }
  }

  std::mt19937 rng(4242);
  for (int i = 0; i < 4000; ++i) {
    std::string s = valid[rng() % valid.size()];
    const int changes = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < changes; ++k) s[1 + rng() % (s.size() - 1)] = static_cast<char>(rng() & 0xFF);
    if (rng() % 4 == 0) s.resize(1 + rng() % (s.size() - 1));
    Feed(s);
  }
}

}  // namespace
