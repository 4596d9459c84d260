// Fuzz target of the configuration's readers of untrusted input: the
// parameter block at the end of the program file, the parameter JSON with
// its "from-source" merge and conversion, and the command-line options.
//
// The first input byte chooses the reader, the rest is its input:
//   bit 0 set        the rest is the tail of a program file (block reader);
//                    a block that passes is parsed and converted;
//   bit 1 set        the rest is two JSON texts split at the first NUL: the
//                    block text and the "from-source" text, merged and
//                    converted as at start-up;
//   neither          the rest is a command line, arguments split at NUL
//                    bytes (UTF-8), parsed with the installer's 22 options.
//
// Built with libFuzzer by tests/fuzz/run-config-fuzz.sh (clang); the test
// FuzzTargetSmokeTest (tests/global_config) runs the same function over a fixed set
// of generated inputs in every build.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "global_config/cmdline_parser.h"
#include "global_config/config_options.h"
#include "global_config/install_params.h"
#include "global_config/param_block.h"
#include "os/base/json_parse.h"
#include "os/base/text.h"

namespace {

void Convert(const nlohmann::json& document) {
  InstallParams params;
  params.SetDefaults();
  try {
    InstallParamsFromJson(document, params);
    (void)document.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const std::exception&) {
  }
}

void FuzzBlock(std::string_view bytes) {
  ParamBlock block = ParseParamBlock(bytes);
  if (block.status != ParamBlockStatus::kOk) return;
  if (block.text.size() > block.block_length || block.payload_size + block.block_length + 40 != bytes.size())
    __builtin_trap();
  try {
    Convert(os::ParseJson(block.text));
  } catch (const std::exception&) {
  }
}

void FuzzMerge(std::string_view bytes) {
  const std::size_t split = bytes.find('\0');
  const std::string_view first = bytes.substr(0, split);
  const std::string_view second = split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1);
  nlohmann::json document;
  try {
    document = os::ParseJson(first);
  } catch (const std::exception&) {
    document = nullptr;
  }
  try {
    MergeJson(document, os::ParseJson(second));
  } catch (const std::exception&) {
  }
  Convert(document);
}

void FuzzOptions(std::string_view bytes) {
  std::vector<std::wstring> args{L"RuzivivEzodidori.exe"};
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    args.push_back(os::Utf8ToWide(bytes.substr(start, end - start)));
    start = end + 1;
  }
  cmdline::parser parser;
  RegisterConfigOptions(parser);
  parser.parse_arguments(args);
  for (const auto& option : kConfigOptions) {
    if (!parser.is_given(option.name)) continue;
    switch (option.type) {
      case ConfigOptionType::kInt:
        (void)parser.value_of<std::int32_t>(option.name);
        break;
      case ConfigOptionType::kUint64:
        (void)parser.value_of<std::uint64_t>(option.name);
        break;
      case ConfigOptionType::kText:
        (void)parser.value_of<std::wstring>(option.name);
        break;
    }
  }
  // The unsigned reader never takes a sign (it would wrap round).
  for (const auto& a : args) {
    try {
      (void)cmdline::default_reader<std::uint64_t>()(a);
      if (a.find(L'-') != std::wstring::npos) __builtin_trap();
    } catch (const std::bad_cast&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1)
    FuzzBlock(rest);
  else if (data[0] & 2)
    FuzzMerge(rest);
  else
    FuzzOptions(rest);
  return 0;
}
