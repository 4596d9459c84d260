// The feedback page's URL (every value percent-encoded), the detail code
// and the clipboard text; the page opened without a diagnosis.
#include "tool/feedback/feedback_actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "global_config/global_config.h"
#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/probes/probes.h"
#include "os/registry/registry.h"
#include "os/shell/clipboard.h"
#include "platform/multi_inst.h"
#include "report/pellix/pellix_client.h"
#include "tests/support/fake_cpu_brand.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace {

// The brand keeps its leading spaces and holds an '&', and the expected clientInfo keeps both as
// they are, so the URL has to escape them rather than trim or split on them.
constexpr char kBrand[] = "  Intel(R) Core(TM) i5 & Co CPU @ 2.9GHz";

// Turns each "%XY" into the byte whose hex value is XY and copies every other character unchanged;
// a '%' needs two characters after it to count as an escape, and '+' is not turned into a space.
std::string Decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The query's keys in order with their decoded values; the raw values may
// hold nothing but unreserved characters and escapes.
std::vector<std::pair<std::string, std::string>> Query(const std::string& url) {
  // With no '?', find gives npos and npos + 1 is 0, so the whole text is read as the query.
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string query = url.substr(url.find('?') + 1);
  std::size_t start = 0;
  // Using <= means an empty query or a trailing '&' still yields one pair with an empty key and
  // value.
  while (start <= query.size()) {
    // The last pair has no '&' after it; min turns npos into the query's end, so start becomes
    // size + 1 and the loop stops.
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string pair = query.substr(start, end - start);
    const std::size_t eq = pair.find('=');
    // A pair without '=' has eq at npos, so both the key and the raw value come out as the whole
    // pair.
    const std::string raw = pair.substr(eq + 1);
    // Only unreserved characters and '%' may remain, so '&', '=', '|', spaces and every non-ASCII
    // byte must be escaped; for example, "a&b=c|d" must arrive as a%26b%3Dc%7Cd.
    EXPECT_EQ(raw.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
              std::string::npos)
        << raw;
    pairs.emplace_back(pair.substr(0, eq), Decode(raw));
    start = end + 1;
  }
  return pairs;
}

// Each test gets a fixed CPU brand and a system.json that lists three display adapters, one of
// them twice; TearDown clears the fake cpuid source so later tests read the real one.
class FeedbackActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MultiInst::Instance().Init(L"Kelvars");
    testing_support::InstallCpuBrand(kBrand);
    // The expected clientInfo in the first test lists these names as "Adapter A;Radeon & Co (R)
    // 7": the duplicate is dropped and the names come in sorted order, not file order.
    testing_support::WriteFile(os::MachineRoot() / "system.json", R"({"display_adapters": [
        {"description": "Radeon & Co (R) 7"}, {"description": "Adapter A"}, {"description": "Adapter A"}]})");
  }
  void TearDown() override { os::SetCpuidSourceForTesting(nullptr); }
};

// The returned URL begins with the support page and product path, and nickname is its first query
// key; rfind with position 0 serves as a starts-with test.
TEST_F(FeedbackActionsTest, EveryUrlValueIsEncoded) {
  const std::string id = "0123456789abcdef0123456789abcd9f";
  const std::string url = BuildSupportPageUrl(id, "kelvars-install", "a&b=c|d", "", "");
  EXPECT_EQ(url.rfind("https://support.kelvars.example/product/436210?nickname=", 0), 0u) << url;
  // The memory part of clientInfo depends on the machine, so the expectation reads the same status
  // the code reads.
  os::MEMORYSTATUSEX memory;
  ASSERT_TRUE(os::GlobalMemoryStatusEx(&memory));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"nickname", "隐士cd9f"},
      {"avatar", "\"https://static.kelvars.example/static/desktop/img/products/def-product-logo.png\""},
      {"openid", id},
      {"clientInfo", std::string(kBrand) + "|Adapter A;Radeon & Co (R) 7|" + std::to_string(memory.ullTotalPhys >> 30)},
      {"clientVersion", "1.0.0.0|1.0.0.0|Mirelta"},
      {"osVersion", "windows|10.0.19045"},
      {"customInfo", "kelvars-install|a&b=c|d|null|null|null|0"},
  };
  EXPECT_EQ(Query(url), expected);
  // A fifth argument replaces the whole clientVersion value instead of filling one part of it.
  EXPECT_EQ(Query(BuildSupportPageUrl(id, "", "", "", "5.1.0.2"))[4].second, "5.1.0.2");
  // With every argument empty, each empty field in customInfo is written as "null".
  EXPECT_EQ(Query(BuildSupportPageUrl(id, "", "", "", ""))[6].second, "null|null|null|null|null|0");
}

TEST_F(FeedbackActionsTest, DetailCodeAndClipboardText) {
  // g_global_config is shared by every test, so the values set here are put back to zero at the
  // end.
  g_global_config->error.exit_code = 5;
  g_global_config->error.detail_code_0 = -2147024891;
  g_global_config->error.detail_code_3 = 7;
  // Fields are joined with '-', so the negative d0 shows up as "d0--2147024891", and unset d1 and
  // d2 appear as 0.
  EXPECT_EQ(BuildDetailCode(), "code-5-d0--2147024891-d1-0-d2-0-d3-7");
  CopyDiagnosisToClipboard("kelvars/diagnosis/2026/01/02/id/1.7z", BuildDetailCode());
  const auto text = os::ReadClipboardBytes(os::CF_TEXT);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(
      std::string(text->c_str()),
      "Diagnosis Path: kelvars/diagnosis/2026/01/02/id/1.7z\nChannel Id: 2000\ncode-5-d0--2147024891-d1-0-d2-0-d3-7");
  g_global_config->error.exit_code = 0;
  g_global_config->error.detail_code_0 = 0;
  g_global_config->error.detail_code_3 = 0;
}

// Without the diagnosis the page carries the detail code and the clipboard
// stays as it was.
TEST_F(FeedbackActionsTest, FeedbackPageWithoutDiagnosis) {
  const std::filesystem::path browser = os::MachineRoot() / "browser.sh";
  // A shell script stands in for the browser: it appends its first argument and a newline to
  // opened.txt under the machine root.
  testing_support::WriteFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$KELVARS_MACHINE_ROOT/opened.txt\"\n");
  std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
  // The script is registered as the https open command, with "%1" standing for the URL.
  os::RegPutValue(os::HKEY_CLASSES_ROOT, L"https\\shell\\open\\command", L"", os::REG_SZ,
                  os::WideToUtf16le(L"\"" + os::FromHostPath(browser) + L"\" \"%1\"", true));
  OpenFeedbackPage(false);
  // The browser is not waited for: wait for what it records.
  std::string opened;
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] {
        opened = testing_support::ReadFile(os::MachineRoot() / "opened.txt");
        // The trailing newline shows that printf has finished, so a line still being written is
        // never parsed.
        return !opened.empty() && opened.back() == '\n';
      },
      std::chrono::seconds(20)));
  // The URL without its newline.
  const auto query = Query(opened.substr(0, opened.size() - 1));
  EXPECT_EQ(query[2].second, PellixClient::PellixDeviceId());
  // The detail code is all zeros because no error values are set here.
  EXPECT_EQ(query[6].second, "kelvars-install|code-0-d0-0-d1-0-d2-0-d3-0|null|null|null|0");
  EXPECT_FALSE(os::ReadClipboardBytes(os::CF_TEXT).has_value());
}

}  // namespace
