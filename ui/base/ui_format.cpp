/*
 * Formats a wide printf-style string one conversion at a time. FormatWideV copies literal text,
 * and at each '%' ParseSpec reads flags, width, precision, a length modifier and the conversion
 * letter into a Spec. The Append helper chosen by that letter then writes the piece: numbers go
 * through snprintf with a rebuilt narrow format, while text, characters and pointers are padded
 * here by hand. Every helper reads from the same copied va_list, so arguments, '*' counts
 * included, are consumed in format order. Any parse or conversion failure makes FormatWideV return
 * nullopt instead of a partial string.
 */
#include "ui/base/ui_format.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string_view>

#include "os/base/text.h"

namespace DuiLib {
namespace {

// One parsed conversion; width and precision stay -1 when absent, and flags holds each of "-+ #0"
// once, in first-seen order, to be pasted back into the snprintf format.
struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  enum Size { kDefault, kChar, kShort, k32, k64, kLongDouble } size = kDefault;
  bool narrow = false;  // "h" on a text or character conversion
  bool wide = false;    // "l" or "w" on a text or character conversion
  wchar_t conversion = 0;
};

bool HasFlag(const Spec& spec, char flag) { return spec.flags.find(flag) != std::string::npos; }

// Runs snprintf with a format made of the parsed flags, width and precision and the given conversion
// letters ("lld", "f"...). Numbers are ASCII, so widening is a copy.
template <class T>
bool AppendNumber(std::wstring& out, const Spec& spec, const char* conversion, T value) {
  // Worked: flags "0", width 8, no precision and conversion "llX" build "%08llX"; with 0xBEEF the
  // first snprintf reports n = 8, the second fills a 9-byte buffer with room for its NUL, and the
  // NUL is cut off before widening.
  std::string fmt = "%" + spec.flags;
  if (spec.width >= 0) fmt += std::to_string(spec.width);
  if (spec.precision >= 0) fmt += "." + std::to_string(spec.precision);
  fmt += conversion;
  // This first call only measures, so the output has no fixed size limit; a negative n is an
  // snprintf error and fails the conversion.
  const int n = std::snprintf(nullptr, 0, fmt.c_str(), value);
  if (n < 0) return false;
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), fmt.c_str(), value);
  text.resize(static_cast<std::size_t>(n));
  out.append(text.begin(), text.end());
  return true;
}

// Pads text to the width: on the right with "-", else on the left.
void AppendPadded(std::wstring& out, const Spec& spec, std::wstring_view text) {
  // A width of 0 or unset pads nothing, and text longer than the width is never cut here; only
  // spaces are used, so the '0' flag has no effect on text, characters or pointers.
  const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
  const std::size_t pad = width > text.size() ? width - text.size() : 0;
  if (!HasFlag(spec, '-')) out.append(pad, L' ');
  out.append(text);
  if (HasFlag(spec, '-')) out.append(pad, L' ');
}

bool AppendInteger(std::wstring& out, const Spec& spec, va_list& args) {
  // Every integer is widened to long long or unsigned long long and printed with an "ll"
  // conversion, so one snprintf format serves all sizes. Arguments smaller than int arrive
  // promoted, so "hh" and "h" read an int and cut it back: "%hu" with 70000 prints 4464.
  const bool is_signed = spec.conversion == L'd' || spec.conversion == L'i';
  const char* conv = nullptr;
  switch (spec.conversion) {
    case L'd':
    case L'i':
      conv = "lld";
      break;
    case L'u':
      conv = "llu";
      break;
    case L'o':
      conv = "llo";
      break;
    case L'x':
      conv = "llx";
      break;
    case L'X':
      conv = "llX";
      break;
    default:
      return false;
  }
  if (is_signed) {
    long long v = 0;
    switch (spec.size) {
      case Spec::kChar:
        v = static_cast<signed char>(va_arg(args, int));
        break;
      case Spec::kShort:
        v = static_cast<short>(va_arg(args, int));
        break;
      case Spec::k64:
        v = va_arg(args, long long);
        break;
      case Spec::kLongDouble:
        // "L" belongs to floating conversions; on an integer it fails the whole format.
        return false;
      // k32 ("l", "w", "I32") takes this path and reads an int, matching a 32-bit long.
      default:
        v = va_arg(args, int);
        break;
    }
    return AppendNumber(out, spec, conv, v);
  }
  unsigned long long v = 0;
  switch (spec.size) {
    case Spec::kChar:
      v = static_cast<unsigned char>(va_arg(args, unsigned));
      break;
    case Spec::kShort:
      v = static_cast<unsigned short>(va_arg(args, unsigned));
      break;
    case Spec::k64:
      v = va_arg(args, unsigned long long);
      break;
    case Spec::kLongDouble:
      return false;
    default:
      v = va_arg(args, unsigned);
      break;
  }
  return AppendNumber(out, spec, conv, v);
}

bool AppendFloat(std::wstring& out, const Spec& spec, va_list& args) {
  // The letter becomes a one-character narrow suffix; for "L" it is prefixed with 'L' and the
  // argument is read as a long double.
  const char letter[2] = {static_cast<char>(spec.conversion), '\0'};
  if (spec.size == Spec::kLongDouble) {
    const std::string conv = std::string("L") + letter;
    return AppendNumber(out, spec, conv.c_str(), va_arg(args, long double));
  }
  // Floating arguments arrive promoted to double; any other size modifier ("h", "ll"...) on a
  // floating conversion fails.
  if (spec.size != Spec::kDefault && spec.size != Spec::k32) return false;
  return AppendNumber(out, spec, letter, va_arg(args, double));
}

bool AppendText(std::wstring& out, const Spec& spec, va_list& args) {
  // Any "h" conversion, and "%S" without "l" or "w", reads narrow char text that os::AnsiToWide
  // converts; everything else reads wchar_t text directly.
  const bool narrow = spec.narrow || (spec.conversion == L'S' && !spec.wide);
  std::wstring converted;
  std::wstring_view text;
  if (narrow) {
    const char* s = va_arg(args, const char*);
    converted = s ? os::AnsiToWide(s) : std::wstring(L"(null)");
    text = converted;
  } else {
    const wchar_t* s = va_arg(args, const wchar_t*);
    text = s ? std::wstring_view(s) : std::wstring_view(L"(null)");
  }
  // Precision cuts the text to at most that many units before padding: "%.3s" with L"abcdef" gives
  // L"abc".
  if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision)) {
    text = text.substr(0, static_cast<std::size_t>(spec.precision));
  }
  AppendPadded(out, spec, text);
  return true;
}

bool AppendChar(std::wstring& out, const Spec& spec, va_list& args) {
  // Same narrow rule as AppendText; the argument is read as int because char and wchar_t are
  // promoted in a variadic call.
  const bool narrow = spec.narrow || (spec.conversion == L'C' && !spec.wide);
  const int value = va_arg(args, int);
  wchar_t ch = 0;
  if (narrow) {
    const char byte = static_cast<char>(value);
    const std::wstring w = os::AnsiToWide(std::string_view(&byte, 1));
    // A byte that converts to nothing becomes NUL, still appended as one unit.
    ch = w.empty() ? L'\0' : w[0];
  } else {
    ch = static_cast<wchar_t>(value);
  }
  AppendPadded(out, spec, std::wstring_view(&ch, 1));
  return true;
}

bool AppendPointer(std::wstring& out, const Spec& spec, va_list& args) {
  // Two hex digits per byte of uintptr_t, filled from the last digit backwards four bits at a
  // time, so leading zeros stay: 0x1A0 on a 64-bit build gives 13 zeros then "1A0".
  auto value = reinterpret_cast<std::uintptr_t>(va_arg(args, void*));
  std::wstring digits(2 * sizeof value, L'0');
  for (auto it = digits.rbegin(); it != digits.rend(); ++it, value >>= 4) *it = L"0123456789ABCDEF"[value & 15];
  AppendPadded(out, spec, digits);
  return true;
}

// Reads digits or '*' at p. Returns false on a width that does not fit.
bool ReadCount(const wchar_t*& p, va_list& args, int& value, bool& from_args) {
  // When p holds neither '*' nor a digit, value keeps what the caller set; that is how a bare "."
  // reads as precision 0.
  from_args = false;
  if (*p == L'*') {
    ++p;
    value = va_arg(args, int);
    from_args = true;
    return true;
  }
  if (*p < L'0' || *p > L'9') return true;
  long long v = 0;
  while (*p >= L'0' && *p <= L'9') {
    v = v * 10 + (*p - L'0');
    // Checked after each digit, so a count above 2147483647 fails the format instead of
    // overflowing.
    if (v > 0x7FFFFFFF) return false;
    ++p;
  }
  value = static_cast<int>(v);
  return true;
}

// Parses one conversion after its '%'; p ends past the conversion letter.
bool ParseSpec(const wchar_t*& p, va_list& args, Spec& spec) {
  while (*p && std::wstring_view(L"-+ #0").find(*p) != std::wstring_view::npos) {
    const char flag = static_cast<char>(*p++);
    if (!HasFlag(spec, flag)) spec.flags += flag;
  }
  bool from_args = false;
  if (!ReadCount(p, args, spec.width, from_args)) return false;
  // A negative '*' width means left-justify with its absolute value, as in printf; INT32_MIN has
  // no positive counterpart in int, so it becomes no width.
  if (from_args && spec.width < 0) {
    if (!HasFlag(spec, '-')) spec.flags += '-';
    spec.width = spec.width == INT32_MIN ? -1 : -spec.width;
  }
  if (*p == L'.') {
    ++p;
    spec.precision = 0;
    if (!ReadCount(p, args, spec.precision, from_args)) return false;
    if (spec.precision < 0) spec.precision = -1;  // a negative '*' precision is none
  }
  // Modifiers are tried longest first, "I32" and "I64" before "I", "hh" before "h", "ll" before
  // "l", so "%I64d" is not read as "I" followed by the text "64".
  const std::wstring_view rest(p);
  auto take = [&](std::wstring_view prefix) {
    if (rest.substr(0, prefix.size()) != prefix) return false;
    p += prefix.size();
    return true;
  };
  if (take(L"I32")) {
    spec.size = Spec::k32;
  } else if (take(L"I64") || take(L"ll") || take(L"I") || take(L"z") || take(L"j") || take(L"t")) {
    spec.size = Spec::k64;
  } else if (take(L"hh")) {
    spec.size = Spec::kChar;
  } else if (take(L"h")) {
    spec.size = Spec::kShort;
    // "h" also marks narrow for "%hs" and "%hc"; on an integer only kShort matters.
    spec.narrow = true;
  } else if (take(L"l") || take(L"w")) {
    spec.size = Spec::k32;
    spec.wide = true;
  } else if (take(L"L")) {
    spec.size = Spec::kLongDouble;
  }
  // A format ending right after '%' or after a modifier has no conversion letter and fails, e.g.
  // L"50%".
  if (!*p) return false;
  spec.conversion = *p++;
  return true;
}

}  // namespace

std::optional<std::wstring> FormatWideV(const wchar_t* fmt, va_list args) {
  if (!fmt) return std::nullopt;
  va_list ap;
  // The helpers take a va_list by reference and share it, so each va_arg advances one list; ap is
  // a local copy of args, ended before returning.
  va_copy(ap, args);
  std::wstring out;
  bool ok = true;
  for (const wchar_t* p = fmt; *p && ok;) {
    if (*p != L'%') {
      out += *p++;
      continue;
    }
    ++p;
    // "%%" emits one '%' and reads no argument.
    if (*p == L'%') {
      out += *p++;
      continue;
    }
    Spec spec;
    if (!ParseSpec(p, ap, spec)) {
      ok = false;
      break;
    }
    switch (spec.conversion) {
      case L'd':
      case L'i':
      case L'u':
      case L'o':
      case L'x':
      case L'X':
        ok = AppendInteger(out, spec, ap);
        break;
      case L'e':
      case L'E':
      case L'f':
      case L'F':
      case L'g':
      case L'G':
      case L'a':
      case L'A':
        ok = AppendFloat(out, spec, ap);
        break;
      case L's':
      case L'S':
        ok = AppendText(out, spec, ap);
        break;
      case L'c':
      case L'C':
        ok = AppendChar(out, spec, ap);
        break;
      case L'p':
        ok = AppendPointer(out, spec, ap);
        break;
      // Any other letter, %n included, stops the loop and fails the format.
      default:
        ok = false;
        break;
    }
  }
  va_end(ap);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace DuiLib
