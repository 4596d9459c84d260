/*
 * Parses typed command-line options from wide-character arguments. parse_arguments first maps each
 * short letter to its option, then walks the arguments and hands each option's text to
 * apply_option, which records every failure as an error message. Parsing continues after most
 * errors, and the call returns false only at the end. The exceptions are an empty argument list
 * and a short letter claimed by two options, which stop the call at once. ReadNumber backs the
 * numeric readers and signals bad text with std::bad_cast.
 */
#include "global_config/cmdline_parser.h"

#include <sstream>

namespace cmdline {

namespace {

template <class T>
T ReadNumber(const std::wstring& text) {
  // The stream would take "-1" for an unsigned type and wrap it round to
  // the largest value; no unsigned number is written with a minus sign.
  if constexpr (std::is_unsigned_v<T>) {
    if (text.find(L'-') != std::wstring::npos) throw std::bad_cast();
  }
  std::wistringstream in(text);
  T value{};
  in >> value;
  // Text must be exactly one number: "12x" or "12 " reads 12 but stops before eof and is refused,
  // and an empty text sets fail.
  if (in.fail() || !in.eof()) throw std::bad_cast();
  return value;
}

}  // namespace

std::int32_t default_reader<std::int32_t>::operator()(const std::wstring& text) const {
  return ReadNumber<std::int32_t>(text);
}

std::uint64_t default_reader<std::uint64_t>::operator()(const std::wstring& text) const {
  return ReadNumber<std::uint64_t>(text);
}

bool parser::parse_arguments(const std::vector<std::wstring>& args) {
  // The pointers refer to the caller's strings and stay valid only for the nested call below.
  std::vector<const wchar_t*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  return parse_arguments(static_cast<int>(argv.size()), argv.data());
}

bool parser::parse_arguments(int argc, const wchar_t* const argv[]) {
  // Only the error and leftover lists are cleared; option values and their set state carry over
  // from an earlier parse.
  errors_.clear();
  others_.clear();
  if (argc < 1) {
    errors_.push_back(L"argument number must be longer than 0");
    return false;
  }
  // The first call's program name is kept on later calls.
  if (program_name_.empty()) program_name_ = argv[0];

  std::map<wchar_t, std::wstring> lookup;
  // Registered names are checked before any argument is read, so one shared letter rejects the
  // whole parse.
  for (const auto& [name, opt] : options_) {
    if (name.empty() || opt->short_letter() == 0) continue;
    wchar_t letter = opt->short_letter();
    if (lookup.count(letter)) {
      errors_.push_back(std::wstring(L"short option '") + letter + L"' is ambiguous");
      return false;
    }
    lookup[letter] = name;
  }

  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg.rfind(L"--", 0) == 0) {
      std::wstring rest = arg.substr(2);
      // Splits at the first '=': "--a=b=c" gives option "a" with the value "b=c".
      std::size_t eq = rest.find(L'=');
      if (eq != std::wstring::npos) {
        apply_option(rest.substr(0, eq), rest.substr(eq + 1));
        continue;
      }
      auto it = options_.find(rest);
      if (it == options_.end()) {
        errors_.push_back(L"undefined option: --" + rest);
      } else if (it->second->takes_value()) {
        if (i + 1 >= argc) {
          errors_.push_back(L"option needs value: --" + rest);
          continue;
        }
        // The next argument is taken as the value even when it starts with "-".
        apply_option(rest, argv[++i]);
      } else {
        apply_option(rest);
      }
      continue;
    }
    if (arg.rfind(L"-", 0) == 0) {
      // A lone "-" is skipped; it is neither an option nor kept in others_.
      if (arg.size() == 1) continue;
      for (std::size_t j = 1; j < arg.size(); ++j) {
        wchar_t letter = arg[j];
        auto it = lookup.find(letter);
        if (it == lookup.end()) {
          errors_.push_back(std::wstring(L"undefined short option: -") + letter);
          continue;
        }
        const std::wstring& name = it->second;
        // In a cluster such as "-abc", a and b are applied as flags and only c may take the next
        // argument as its value.
        if (j + 1 < arg.size()) {
          apply_option(name);
        } else if (options_[name]->takes_value() && i + 1 < argc) {
          apply_option(name, argv[++i]);
        } else {
          apply_option(name);
        }
      }
      continue;
    }
    others_.push_back(arg);
  }

  for (const auto& [name, opt] : options_) {
    // Required options that were never given are reported in the map's key order.
    if (!opt->is_satisfied()) errors_.push_back(L"need option: --" + name);
  }
  return errors_.empty();
}

bool parser::is_given(const std::wstring& name) const {
  auto it = options_.find(name);
  return it != options_.end() && it->second->is_set();
}

void parser::apply_option(const std::wstring& name, const std::wstring& text) {
  auto it = options_.find(name);
  if (it == options_.end()) {
    errors_.push_back(L"undefined option: --" + name);
    return;
  }
  // A failed read leaves the option's old value and its unset state unchanged.
  if (!it->second->set_from_text(text)) errors_.push_back(L"option value is invalid: --" + name + L"=" + text);
}

void parser::apply_option(const std::wstring& name) {
  auto it = options_.find(name);
  if (it == options_.end()) {
    errors_.push_back(L"undefined option: --" + name);
    return;
  }
  // For option_with_value, set_flag always returns false, so a bare value-taking option becomes
  // this error.
  if (!it->second->set_flag()) errors_.push_back(L"option needs value: --" + name);
}

}  // namespace cmdline
