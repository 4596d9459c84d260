// A small parser of typed long options over wide-character arguments:
// "--name=value", "--name value", and flags without a value. Parse problems
// only add a text to the error list; an option that is wrong or missing is
// simply not set.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace cmdline {

// Reads a value of T from an option's text; throws std::bad_cast when the
// text is not exactly one T.
//  - int32 / uint64: the standard stream rules (leading white space skipped,
//    an optional sign, decimal digits), and the text must end right after
//    the number: trailing letters or blanks, a hexadecimal prefix, an empty
//    text and a number out of range are refused. A minus sign is refused for
//    the unsigned type (it would wrap round to a huge value).
//  - wide string: the text itself.
template <class T>
struct default_reader;

template <>
struct default_reader<std::int32_t> {
  std::int32_t operator()(const std::wstring& text) const;
};
template <>
struct default_reader<std::uint64_t> {
  std::uint64_t operator()(const std::wstring& text) const;
};
template <>
struct default_reader<std::wstring> {
  std::wstring operator()(const std::wstring& text) const { return text; }
};

// The name of a value type in help texts.
template <class T>
std::wstring type_name();
template <>
inline std::wstring type_name<std::int32_t>() {
  return L"int";
}
template <>
inline std::wstring type_name<std::uint64_t>() {
  return L"uint64";
}
template <>
inline std::wstring type_name<std::wstring>() {
  return L"string";
}

template <class T>
std::wstring value_text(const T& v) {
  if constexpr (std::is_same_v<T, std::wstring>)
    return v;
  else
    return std::to_wstring(v);
}

class parser {
 public:
  class option_base {
   public:
    virtual ~option_base() = default;
    virtual bool takes_value() const = 0;
    virtual bool set_from_text(const std::wstring& text) = 0;
    virtual bool set_flag() = 0;
    virtual bool is_set() const = 0;
    virtual bool is_satisfied() const = 0;
    virtual bool is_required() const = 0;
    virtual std::wstring long_name() const = 0;
    virtual wchar_t short_letter() const = 0;
    virtual std::wstring help_text() const = 0;
    virtual std::wstring usage_text() const = 0;
  };

  template <class T>
  class option_with_value : public option_base {
   public:
    option_with_value(std::wstring name, wchar_t letter, bool required, const std::wstring& description, T def)
        : name_(std::move(name)), letter_(letter), required_(required), value_(def) {
      help_ = description + L" (" + type_name<T>() + (required ? L"" : L" [=" + value_text(def) + L"]") + L")";
    }
    bool takes_value() const override { return true; }
    bool set_from_text(const std::wstring& text) override {
      try {
        value_ = read_value(text);
        set_ = true;
        return true;
      } catch (const std::exception&) {
        return false;
      }
    }
    bool set_flag() override { return false; }
    bool is_set() const override { return set_; }
    bool is_satisfied() const override { return !required_ || set_; }
    bool is_required() const override { return required_; }
    std::wstring long_name() const override { return name_; }
    wchar_t short_letter() const override { return letter_; }
    std::wstring help_text() const override { return help_; }
    std::wstring usage_text() const override { return L"--" + name_ + L"=" + type_name<T>(); }
    const T& value() const { return value_; }

   protected:
    virtual T read_value(const std::wstring& text) = 0;

   private:
    std::wstring name_;
    wchar_t letter_;
    bool required_;
    std::wstring help_;
    bool set_ = false;
    T value_;
  };

  template <class T, class Reader = default_reader<T>>
  class option_with_value_with_reader : public option_with_value<T> {
   public:
    using option_with_value<T>::option_with_value;

   protected:
    T read_value(const std::wstring& text) override { return Reader()(text); }
  };

  parser() = default;
  parser(const parser&) = delete;
  parser& operator=(const parser&) = delete;

  // Registers an option; false (nothing changed) when the name is taken.
  template <class T>
  bool add_option(const std::wstring& name, wchar_t short_letter, const std::wstring& description, bool required,
                  const T& default_value) {
    if (options_.count(name)) return false;
    auto opt =
        std::make_unique<option_with_value_with_reader<T>>(name, short_letter, required, description, default_value);
    options_.emplace(name, std::move(opt));
    return true;
  }

  // Parses the arguments (the first is the program); true when no error was
  // recorded.
  bool parse_arguments(int argc, const wchar_t* const argv[]);
  bool parse_arguments(const std::vector<std::wstring>& args);

  // False for a name that is not registered.
  bool is_given(const std::wstring& name) const;

  // The option's current value; nothing when the name is not registered
  // with the type T.
  template <class T>
  std::optional<T> value_of(const std::wstring& name) const {
    auto it = options_.find(name);
    if (it == options_.end()) return std::nullopt;
    auto* opt = dynamic_cast<const option_with_value<T>*>(it->second.get());
    if (!opt) return std::nullopt;
    return opt->value();
  }

  void apply_option(const std::wstring& name, const std::wstring& text);
  void apply_option(const std::wstring& name);

  const std::wstring& program_name() const { return program_name_; }
  const std::vector<std::wstring>& others() const { return others_; }
  const std::vector<std::wstring>& errors() const { return errors_; }

 private:
  std::map<std::wstring, std::unique_ptr<option_base>> options_;
  std::wstring program_name_;
  std::vector<std::wstring> others_;
  std::vector<std::wstring> errors_;
};

}  // namespace cmdline
