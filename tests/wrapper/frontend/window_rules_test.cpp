// The main window's rules for what comes from outside: the app's progress
// text of message 50001, and the app id that becomes a folder name under the
// installer's resources (a folder the window empties).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "wrapper/frontend/install_ui.h"
#include "wrapper/frontend/install_window.h"

namespace {

TEST(WindowRulesTest, AppProgressIsTakenOnlyAsAPlainFractionFromZeroToOne) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"0", 0.0},
      {"0.5", 0.5},
      {"1", 1.0},
      {"0.25", 0.25},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"0.5x", std::nullopt},
      {" 0.5", std::nullopt},
      {"1.5", std::nullopt},
      {"-0.1", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseAppProgress(c.text), c.value) << '"' << c.text << '"';
}

TEST(WindowRulesTest, CarouselFolderStaysInsideTheResourcesFolder) {
  const struct {
    const char* app_id;
    const wchar_t* folder;
  } cases[] = {
      {"", L"Kelvars"},       {"com.example.game", L"2000_com.example.game"},
      {"..\\..", L"Kelvars"}, {"../../etc", L"Kelvars"},
      {"a\\b", L"Kelvars"},   {"C:x", L"Kelvars"},
      {"x?y", L"Kelvars"},    {"trailing.", L"Kelvars"},
  };
  for (const auto& c : cases) EXPECT_EQ(CarouselFolderName(2000, c.app_id), c.folder) << c.app_id;
}

}  // namespace
