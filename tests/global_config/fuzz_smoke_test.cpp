// Runs the fuzz target (tests/fuzz/config_fuzz.cpp) over a fixed set of
// generated inputs (seeded, so every run is the same): stamped blocks with
// random bytes changed or cut, random trailers, parameter JSON pairs with
// random damage, and option lines mixing the option names with noise. The
// option lines also go through ParseCmd on a whole record.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "global_config/global_config.h"
#include "global_config/param_block.h"
#include "os/base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void Feed(char selector, const std::string& body) {
  std::string input(1, selector);
  input += body;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(FuzzTargetSmokeTest, GeneratedInputsNeverCrash) {
  std::mt19937 rng(12345);
  auto byte = [&] { return static_cast<char>(rng() & 0xFF); };
  auto damage = [&](std::string s) {
    const int changes = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < changes && !s.empty(); ++k) s[rng() % s.size()] = byte();
    if (!s.empty() && rng() % 4 == 0) s.resize(rng() % s.size());
    return s;
  };

  const std::string good = "MZ" + MakeParamBlock(R"({"channel_id":5,"carousel_image_url":["a"]})", 2);
  for (int i = 0; i < 1500; ++i) {
    Feed(1, damage(good));
    std::string random(rng() % 80, '\0');
    for (auto& c : random) c = byte();
    Feed(1, random);
  }

  const std::string block = R"({"channel_id":5.5,"report_info":{"a":[1,{"b":null}]},"install_mode":1})";
  const std::string from_source = R"({"report_info":{"a":2},"show_tray_icon":true,"app_id":"x"})";
  for (int i = 0; i < 1500; ++i) {
    Feed(2, damage(block) + '\0' + damage(from_source));
  }

  const char* words[] = {"--mode",
                         "--mode=",
                         "--force-channel=-1",
                         "--force-channel",
                         "--download-directory=",
                         "-",
                         "--",
                         "--from-source={\"a\":",
                         "2",
                         "--app-id=\xC3\xBC\xFF",
                         "-m",
                         "--x=y",
                         "--pullup-type= 0",
                         "18446744073709551616",
                         "--download-directory",
                         "--force-channel= +7"};
  for (int i = 0; i < 1500; ++i) {
    std::string line;
    std::vector<std::wstring> args{L"RuzivivEzodidori.exe"};
    const int n = static_cast<int>(rng() % 6);
    for (int k = 0; k < n; ++k) {
      std::string word = rng() % 5 ? std::string(words[rng() % std::size(words)]) : std::string(1, byte());
      if (k) line += '\0';
      line += word;
      args.push_back(os::Utf8ToWide(word));
    }
    Feed(0, line);
    auto config = std::make_unique<GlobalConfig>(args);
    config->folders.download_directory = L"E:\\chosen";
    ParseCmd(*config);
    EXPECT_FALSE(config->folders.download_directory.Get().empty());
  }
}

}  // namespace
