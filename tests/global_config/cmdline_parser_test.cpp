// The option parser and ParseCmd.
#include "global_config/cmdline_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "global_config/config_options.h"
#include "global_config/global_config.h"
#include "os/base/text.h"

namespace {

using Args = std::vector<std::wstring>;

// The ToText overloads turn every checked field into text so that rows of different field types
// share one string column. The std::string overload keeps strings away from the template, since
// std::to_string has no string form. bool gives "true"/"false", matching rows such as
// show_install_tips.
std::string ToText(const std::string& v) { return v; }
std::string ToText(bool v) { return v ? "true" : "false"; }
template <class T>
std::string ToText(const T& v) {
  return std::to_string(v);
}
// An empty optional prints "absent"; otherwise the contained value is printed through the matching
// overload.
template <class T>
std::string ToText(const std::optional<T>& v) {
  return v ? ToText(*v) : "absent";
}

// The parser treats the first argument as the program name, as the registration test shows.
// Without this path, each case's first option would be taken as the name and never parsed.
GlobalConfig Parse(Args args) {
  args.insert(args.begin(), L"C:\\RuzivivEzodidori.exe");
  return GlobalConfig(args);
}

// Each case parses one command line. mode counts as given only when its value reads as exactly one
// int32: one optional sign, decimal digits, a leading blank allowed, nothing after, and within
// range.
TEST(CmdlineParserTest, NumericReadersTakeExactlyOneNumber) {
  struct Case {
    Args args;
    std::optional<std::int32_t> mode;  // nothing: not given
  } cases[] = {
      {{L"--mode=2"}, 2},
      {{L"--mode", L"2"}, 2},
      {{L"--mode"}, std::nullopt},             // last on the line: no value
      {{L"--mode= 2"}, 2},                     // leading blank skipped
      {{L"--mode=2 "}, std::nullopt},          // trailing blank refused
      {{L"--mode=0x10"}, std::nullopt},        // no hexadecimal
      {{L"--mode=2a"}, std::nullopt},          // trailing letters
      {{L"--mode="}, std::nullopt},            // empty
      {{L"--mode=2147483648"}, std::nullopt},  // out of range
      {{L"--mode=-2147483648"}, -2147483647 - 1},
      {{L"--mode=+3"}, 3},
      {{L"--mode=1", L"--mode=4"}, 4},  // last one wins
      {{L"--mode=1", L"--mode=x"}, 1},  // a bad later value keeps the earlier
      {{L"-", L"--mode=5"}, 5},         // a lone dash is ignored
      {{L"-m", L"2"}, std::nullopt},    // no short letters
      {{L"--MODE=2"}, std::nullopt},    // names are case-sensitive
  };
  for (const auto& c : cases) {
    // The trace shows the argument count and the first argument, narrowed one wide character per
    // char. This is readable here because every case is ASCII.
    SCOPED_TRACE(testing::PrintToString(c.args.size()) + " " + std::string(c.args[0].begin(), c.args[0].end()));
    GlobalConfig config = Parse(c.args);
    // A refused value leaves the option not given, so it looks the same as leaving the option out.
    // The exception is an earlier good value, which stays given.
    EXPECT_EQ(config.options.parser.is_given(L"mode"), c.mode.has_value());
    if (c.mode) {
      EXPECT_EQ(config.options.parser.value_of<std::int32_t>(L"mode"), c.mode);
    }
  }
}

// force-channel is the unsigned 64-bit option. A sign makes it not given, even on zero or after a
// blank, and so does 2^64, one past the maximum.
TEST(CmdlineParserTest, UnsignedOptionRefusesASign) {
  struct Case {
    std::wstring text;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {L"123", 123},
      {L"18446744073709551615", 18446744073709551615ull},
      {L"18446744073709551616", std::nullopt},
      {L"-1", std::nullopt},
      {L" -1", std::nullopt},
      {L"-0", std::nullopt},
  };
  for (const auto& c : cases) {
    GlobalConfig config = Parse({L"--force-channel=" + c.text});
    EXPECT_EQ(config.options.parser.is_given(L"force-channel"), c.value.has_value())
        << std::string(c.text.begin(), c.text.end());
    if (c.value) {
      EXPECT_EQ(config.options.parser.value_of<std::uint64_t>(L"force-channel"), c.value);
    }
  }
}

// This uses a bare parser rather than GlobalConfig. Registering a name twice fails even with
// another type. s, registered with true as its fourth argument, is reported as needed when it gets
// no value.
TEST(CmdlineParserTest, ErrorsOthersAndRegistration) {
  cmdline::parser p;
  EXPECT_TRUE(p.add_option<std::int32_t>(L"n", 0, L"count", false, 7));
  EXPECT_FALSE(p.add_option<std::wstring>(L"n", 0, L"again", false, L""));
  EXPECT_TRUE(p.add_option<std::wstring>(L"s", 0, L"", true, L""));
  // Errors appear in argument order, and the "need option" check comes last. loose is the only
  // argument kept in others. The parse fails as a whole while still filling in what it could.
  EXPECT_FALSE(p.parse_arguments(Args{L"prog", L"--nope", L"loose", L"-x", L"--n=q", L"--s"}));
  EXPECT_EQ(p.program_name(), L"prog");
  EXPECT_EQ(p.others(), Args{L"loose"});
  EXPECT_EQ(p.errors(), (Args{L"undefined option: --nope", L"undefined short option: -x",
                              L"option value is invalid: --n=q", L"option needs value: --s", L"need option: --s"}));
  // A refused value keeps the registered default. Asking for a value under a type other than the
  // registered one gives an empty result.
  EXPECT_EQ(p.value_of<std::int32_t>(L"n"), 7);  // the default stays
  EXPECT_FALSE(p.value_of<std::wstring>(L"n"));  // wrong type
  EXPECT_FALSE(p.is_given(L"unknown"));
  // A later successful parse keeps the program name from the first parse, so "other" is not taken.
  EXPECT_TRUE(p.parse_arguments(Args{L"other", L"--s", L"v"}));
  EXPECT_EQ(p.program_name(), L"prog");
  // An empty argument list fails with a single error, and the earlier parse's errors are gone.
  EXPECT_FALSE(p.parse_arguments(Args{}));
  EXPECT_EQ(p.errors(), Args{L"argument number must be longer than 0"});
}

// One row per option: the argument, and the record's field after ParseCmd
// as text. Every row starts from the same record (block values and a chosen
// download folder already in place), so each shows its option winning.
TEST(CmdlineParserTest, ParseCmdMapsEveryOption) {
  using Field = std::function<std::string(const GlobalConfig&)>;
  // param reads a member of the InstallParams through Params(), and plain reads a member of
  // options directly. Both are wrapped as Field so that one row type holds either.
  auto param = [](auto member) {
    return Field([member](const GlobalConfig& c) { return ToText(c.Params().*member); });
  };
  auto plain = [](auto member) { return Field([member](const GlobalConfig& c) { return ToText(c.options.*member); }); };
  struct Row {
    std::wstring arg;
    Field field;
    std::string before;  // without the option
    std::string after;
  } rows[] = {
      {L"--force-channel=3000", param(&InstallParams::channel_id), "5", "3000"},
      {L"--mode=2", param(&InstallParams::install_mode), "0", "2"},
      {L"--pullup-type=0", param(&InstallParams::pullup_type), "1", "0"},
      {L"--show-install-tips=1", plain(&ConfigOptions::show_install_tips), "false", "true"},
      {L"--disable-self-update=1", plain(&ConfigOptions::disable_self_update), "false", "true"},
      {L"--full-install=7", plain(&ConfigOptions::full_install), "false", "true"},
      {L"--auto-start-market=0", param(&InstallParams::auto_start_market), "1", "0"},
      {L"--client-type=2", param(&InstallParams::client_type), "-1", "2"},
      {L"--create-desktop-link=0", param(&InstallParams::create_desktop_link), "1", "0"},
      {L"--create-start-menu-link=0", param(&InstallParams::create_start_menu_link), "1", "0"},
      {L"--show-tray-icon=0", param(&InstallParams::show_tray_icon), "1", "0"},
      {L"--engine-type=3", plain(&ConfigOptions::engine_type), "0", "3"},
      {L"--install-action=1", plain(&ConfigOptions::install_action), "0", "1"},
      {L"--install-ui=1", plain(&ConfigOptions::install_ui), "0", "1"},
      {L"--app-install-mode=4", param(&InstallParams::install_priority), "0", "4"},
      {L"--auto-authorize=1", param(&InstallParams::auto_authorize), "0", "1"},
      {L"--app-id=com.example.\u00fc", param(&InstallParams::app_id), "com.block", "com.example.\xC3\xBC"},
      // Registered, but merged by the parameter step, not copied here.
      {L"--from-source={\"app_id\":\"x\"}", param(&InstallParams::app_id), "com.block", "com.block"},
      {L"--download-directory=D:\\dl dir",
       Field([](const GlobalConfig& c) { return os::WideToUtf8(c.folders.download_directory.Get()); }), "E:\\chosen",
       "D:\\dl dir"},
      {L"--pseudo-protocol=kelvars://x?rid=9", param(&InstallParams::client_pseudo_protocol), "", "kelvars://x?rid=9"},
      {L"--sdk-product=Sarnu", plain(&ConfigOptions::sdk_product), "", "Sarnu"},
      {L"--window-config={\"w\":1}", plain(&ConfigOptions::window_config), "", "{\"w\":1}"},
  };
  // run seeds channel_id 5, app_id "com.block" and a chosen download folder after construction but
  // before ParseCmd. The "before" column therefore shows these seeds, and each option must
  // overwrite them.
  auto run = [](const std::vector<std::wstring>& args) {
    std::unique_ptr<GlobalConfig> c(new GlobalConfig([&] {
      Args a = args;
      a.insert(a.begin(), L"C:\\RuzivivEzodidori.exe");
      return a;
    }()));
    c->options.params.Update([](InstallParams& p) {
      p.channel_id = 5;
      p.app_id = "com.block";
    });
    c->folders.download_directory = L"E:\\chosen";
    ParseCmd(*c);
    return c;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(os::WideToUtf8(row.arg));
    // The first run has no arguments, which pins the row's "before" value. The second run adds
    // only the row's argument.
    EXPECT_EQ(row.field(*run({})), row.before);
    auto c = run({row.arg});
    EXPECT_EQ(row.field(*c), row.after);
    // Registered and well formed: only the other 21 "need option" errors.
    EXPECT_EQ(c->options.parser.errors().size(), 21u);
  }
  // Each option name is cut from after "--" up to "=". For "--mode=2", find gives 6, and substr(2,
  // 4) gives "mode". Every entry of kConfigOptions must be covered, so an option added without a
  // row fails here.
  std::set<std::wstring> covered;
  for (const auto& row : rows) covered.insert(row.arg.substr(2, row.arg.find(L'=') - 2));
  for (const auto& option : kConfigOptions) EXPECT_TRUE(covered.count(option.name)) << os::WideToUtf8(option.name);
}

// These cases check values that ParseCmd must not apply. Nothing is seeded here, so an untouched
// channel reads 2000 and an untouched mode reads 0, as Parse builds the config.
TEST(CmdlineParserTest, ParseCmdEdgeValues) {
  struct Case {
    Args args;
    std::wstring download_directory;
    std::uint64_t channel_id;
    std::int32_t install_mode;
  } cases[] = {
      // An empty value never wipes the chosen folder.
      {{L"--download-directory="}, L"E:\\chosen", 2000, 0},
      {{L"--download-directory", L""}, L"E:\\chosen", 2000, 0},
      {{L"--download-directory=D:\\a", L"--download-directory="},
       L"E:\\chosen",
       2000,
       0},  // the last wins, and is empty
      // A sign on the unsigned option leaves the channel alone.
      {{L"--force-channel=-1"}, L"E:\\chosen", 2000, 0},
      {{L"--force-channel=18446744073709551615"}, L"E:\\chosen", 18446744073709551615ull, 0},
      {{L"--force-channel=7", L"--force-channel", L"8"}, L"E:\\chosen", 8, 0},
      {{L"--mode", L"--force-channel=9"}, L"E:\\chosen", 2000, 0},  // the next argument is mode's (bad) value
      {{L"-m", L"2"}, L"E:\\chosen", 2000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args.size()) + " " + os::WideToUtf8(c.args[0]));
    GlobalConfig config = Parse(c.args);
    // The folder is set before ParseCmd so the test can see that empty values leave it in place.
    config.folders.download_directory = L"E:\\chosen";
    ParseCmd(config);
    EXPECT_EQ(config.folders.download_directory.Get(), c.download_directory);
    EXPECT_EQ(config.Params().channel_id, c.channel_id);
    EXPECT_EQ(config.Params().install_mode, c.install_mode);
  }
}

}  // namespace
