// The per-download parameters: the block of the own program file, the JSON
// given with the option "from-source" merged into it, and their conversion
// into InstallParams. Precedence, lowest first: defaults, the block,
// "from-source", the single command-line options (ParseCmd).
#pragma once
#include <string>

#include "global_config/global_config.h"
#include "global_config/install_params.h"
#include "global_config/param_block.h"

// What InitInstallConfig met, for its caller's log and for tests.
struct InstallConfigReport {
  ParamBlockStatus block = ParamBlockStatus::kFileUnavailable;
  bool parsed = false;  // the block text was JSON
  bool from_source_given = false;
  bool merge_failed = false;
  bool converted = false;
  std::string bad_key;  // the key that failed the conversion
};

// Reads the block of the program file (Windows path) into install_source and
// report_source (empty when there is no valid block).
ParamBlockStatus ReadInstallConfig(GlobalConfig& config, const std::wstring& program_path);
// The whole step: block, "from-source" merge, conversion (params replaced
// as a whole, install_source and report_source the compact JSON of the
// merged document with sorted keys), carousel entries, and the store URL
// emptied in the parameter texts.
InstallConfigReport InitInstallConfig(GlobalConfig& config, const std::wstring& program_path);
// rid := the query key "rid" of client_pseudo_protocol (after ParseCmd).
void ApplyRid(GlobalConfig& config);
