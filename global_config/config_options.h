// The installer's command-line options: 22 long options without short
// letters, each required with the default 0 or the empty text. Nothing here
// logs, so the fuzz build can take this file alone.
#pragma once
#include <array>

#include "global_config/cmdline_parser.h"

enum class ConfigOptionType { kInt, kUint64, kText };

struct ConfigOption {
  const wchar_t* name;
  ConfigOptionType type;
};

// In registration order.
extern const std::array<ConfigOption, 22> kConfigOptions;

// Registers the 22 options on the parser.
void RegisterConfigOptions(cmdline::parser& parser);
