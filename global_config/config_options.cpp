/*
 * Lists the installer's 22 command-line options by name and value type and registers them on a
 * parser, choosing each option's value type from its table entry.
 */
#include "global_config/config_options.h"

#include <cstdint>
#include <string>

// The parser stores options in a map, so the order here does not survive registration.
const std::array<ConfigOption, 22> kConfigOptions = {{
    {L"force-channel", ConfigOptionType::kUint64},
    {L"mode", ConfigOptionType::kInt},
    {L"pullup-type", ConfigOptionType::kInt},
    {L"show-install-tips", ConfigOptionType::kInt},
    {L"disable-self-update", ConfigOptionType::kInt},
    {L"full-install", ConfigOptionType::kInt},
    {L"auto-start-market", ConfigOptionType::kInt},
    {L"client-type", ConfigOptionType::kInt},
    {L"create-desktop-link", ConfigOptionType::kInt},
    {L"create-start-menu-link", ConfigOptionType::kInt},
    {L"show-tray-icon", ConfigOptionType::kInt},
    {L"engine-type", ConfigOptionType::kInt},
    {L"install-action", ConfigOptionType::kInt},
    {L"install-ui", ConfigOptionType::kInt},
    {L"app-install-mode", ConfigOptionType::kInt},
    {L"auto-authorize", ConfigOptionType::kInt},
    {L"app-id", ConfigOptionType::kText},
    {L"from-source", ConfigOptionType::kText},
    {L"download-directory", ConfigOptionType::kText},
    {L"pseudo-protocol", ConfigOptionType::kText},
    {L"sdk-product", ConfigOptionType::kText},
    {L"window-config", ConfigOptionType::kText},
}};

// add_option's result is ignored, so a repeated name would keep its first registration without any
// error.
void RegisterConfigOptions(cmdline::parser& parser) {
  for (const auto& o : kConfigOptions) {
    switch (o.type) {
      case ConfigOptionType::kInt:
        // Letter 0 keeps these options out of the short-letter lookup, so every "-x" argument is
        // reported as undefined. Because each option is marked required, any option not given adds
        // a "need option" error, and its default then stays the value.
        parser.add_option<std::int32_t>(o.name, 0, L"", true, 0);
        break;
      case ConfigOptionType::kUint64:
        parser.add_option<std::uint64_t>(o.name, 0, L"", true, 0);
        break;
      case ConfigOptionType::kText:
        parser.add_option<std::wstring>(o.name, 0, L"", true, std::wstring());
        break;
    }
  }
}
