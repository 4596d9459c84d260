// ShellExecuteExW "open": programs are started, URLs go to the handler that
// the machine's registry names for their scheme.
#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>

#include "os/base/text.h"
#include "os/file/path.h"
#include "os/kernel/process.h"
#include "os/registry/registry.h"

namespace os {
namespace {

// The scheme of "scheme://...", empty when the text is not such a URL. One
// letter before ":" is a drive, not a scheme.
std::wstring UrlScheme(std::wstring_view file) {
  std::size_t colon = file.find(L"://");
  if (colon == std::wstring_view::npos || colon < 2) return {};
  std::wstring_view scheme = file.substr(0, colon);
  // The first character must be an ASCII letter; the rest may be ASCII letters, digits, "+", "-"
  // or ".".
  if (!std::iswalpha(static_cast<wint_t>(scheme[0])) || scheme[0] > 0x7F) return {};
  for (wchar_t c : scheme) {
    bool ok = (c < 0x80 && std::iswalnum(static_cast<wint_t>(c))) || c == L'+' || c == L'-' || c == L'.';
    if (!ok) return {};
  }
  return std::wstring(scheme);
}

// The default value of HKEY_CLASSES_ROOT\<scheme>\shell\open\command.
bool ReadOpenCommand(const std::wstring& scheme, std::wstring* command) {
  auto value = RegGetValue(HKEY_CLASSES_ROOT, scheme + L"\\shell\\open\\command", L"");
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return false;
  std::wstring text = Utf16leToWide(value->data.data(), value->data.size());
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  *command = std::move(text);
  return !command->empty();
}

void ReplaceAllIn(std::wstring* text, std::wstring_view from, std::wstring_view to, bool* replaced) {
  std::size_t pos = 0;
  while ((pos = text->find(from, pos)) != std::wstring::npos) {
    text->replace(pos, from.size(), to);
    // Searching resumes after the inserted text, so a replacement that itself contains the pattern
    // is not replaced again.
    pos += to.size();
    *replaced = true;
  }
}

// Sets the last error and returns false, so each failure path is a single return.
bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

}  // namespace

bool ShellExecuteExW(SHELLEXECUTEINFOW* info) noexcept {
  if (!info) return Fail(ERROR_INVALID_PARAMETER);
  try {
    // Cleared first so that every failure leaves no process handle in the structure.
    info->hProcess = nullptr;
    // An empty verb is treated as "open"; any other verb is not supported.
    if (!info->lpVerb.empty() && !EqualsNoCase(info->lpVerb, L"open")) return Fail(ERROR_NOT_SUPPORTED);
    if (info->lpFile.empty()) return Fail(ERROR_FILE_NOT_FOUND);

    ProcessStartOptions options;
    options.working_dir = info->lpDirectory;
    options.hidden = info->nShow == SW_HIDE;

    std::wstring application;
    std::wstring command_line;
    std::wstring scheme = UrlScheme(info->lpFile);
    if (!scheme.empty()) {
      std::wstring command;
      if (!ReadOpenCommand(scheme, &command)) return Fail(ERROR_NO_ASSOCIATION);
      bool replaced = false;
      ReplaceAllIn(&command, L"%1", info->lpFile, &replaced);
      ReplaceAllIn(&command, L"%L", info->lpFile, &replaced);
      if (!replaced) command += L" \"" + info->lpFile + L"\"";
      if (!info->lpParameters.empty()) command += L" " + info->lpParameters;
      command_line = std::move(command);
    } else {
      std::filesystem::path host = ResolveProgramPath(info->lpFile);
      if (host.empty()) return false;  // last error set
      // Documents would need a file association; only programs are opened.
      if (::access(host.c_str(), X_OK) != 0) return Fail(ERROR_NO_ASSOCIATION);
      application = info->lpFile;
      command_line = L"\"" + info->lpFile + L"\"";
      if (!info->lpParameters.empty()) command_line += L" " + info->lpParameters;
    }

    HANDLE process = CreateProcessW(application, command_line, options, nullptr);
    if (!process) return false;  // last error set
    // With SEE_MASK_NOCLOSEPROCESS the caller owns the handle and must close it; otherwise it is
    // closed here.
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
      info->hProcess = process;
    } else {
      CloseHandle(process);
    }
    SetLastError(ERROR_SUCCESS);
    return true;
  } catch (...) {
    // Exceptions, such as from building the strings, are reported as out of memory, since the
    // function is noexcept.
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

}  // namespace os
