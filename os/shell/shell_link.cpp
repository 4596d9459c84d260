/*
 * Saves and loads shell links as JSON documents tagged with a format name, first mapping the
 * link's Windows path to a host path. Save checks the folder and the path before writing, then
 * replaces the file atomically; load rejects any JSON that lacks the tag. A process-wide atomic
 * HRESULT lets tests make every save fail once the path checks have passed.
 */
#include "os/shell/shell_link.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "os/base/error.h"
#include "os/base/json_parse.h"
#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"

namespace os {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFormat = "kelvars-shell-link";
std::atomic<HRESULT> g_save_failure{S_OK};

}  // namespace

void SetShellLinkSaveFailureForTesting(HRESULT hr) { g_save_failure.store(hr); }

HRESULT SaveShellLink(std::wstring_view path, const ShellLink& link) {
  const fs::path host = ToHostPath(path);
  // An unmapped path, or one with no file name part, has nowhere to put the file.
  if (host.empty() || wpath::FileName(path).empty()) return HResultFromWin32(ERROR_PATH_NOT_FOUND);
  std::error_code ec;
  if (!fs::is_directory(host.parent_path(), ec)) return HResultFromWin32(ERROR_PATH_NOT_FOUND);
  if (fs::is_directory(host, ec)) return HResultFromWin32(ERROR_ACCESS_DENIED);
  // The injected failure comes after the path checks, so a bad path still reports its own error
  // rather than the injected one.
  if (const HRESULT injected = g_save_failure.load(); Failed(injected)) return injected;

  // The version is written but LoadShellLink does not read it.
  const nlohmann::json j = {{"format", kFormat},
                            {"version", 1},
                            {"target", WideToUtf8(link.target)},
                            {"arguments", WideToUtf8(link.arguments)},
                            {"working_directory", WideToUtf8(link.working_directory)},
                            {"icon_location", WideToUtf8(link.icon_location)},
                            {"icon_index", link.icon_index},
                            {"description", WideToUtf8(link.description)},
                            {"app_user_model_id", WideToUtf8(link.app_user_model_id)}};
  if (!WriteFileAtomically(host, j.dump(2) + '\n')) return HResultFromWin32(ERROR_CANTWRITE);
  return S_OK;
}

HRESULT LoadShellLink(std::wstring_view path, ShellLink* link) {
  if (!link) return E_POINTER;
  const fs::path host = ToHostPath(path);
  std::error_code ec;
  if (host.empty() || !fs::is_regular_file(host, ec)) return HResultFromWin32(ERROR_FILE_NOT_FOUND);
  std::ifstream in(host, std::ios::binary);
  if (!in) return HResultFromWin32(ERROR_CANTREAD);
  const auto j = ParseJsonOrDiscarded(in);
  // A JSON object without the format tag, or with another value in it, is not a link of this
  // format.
  if (!j.is_object() || j.value("format", std::string()) != kFormat) return HResultFromWin32(ERROR_BAD_FORMAT);
  // A field of the wrong JSON type makes value() throw; *link is assigned only after every field
  // has been read, so a failed load leaves it unchanged.
  try {
    ShellLink out;
    out.target = Utf8ToWide(j.value("target", std::string()));
    out.arguments = Utf8ToWide(j.value("arguments", std::string()));
    out.working_directory = Utf8ToWide(j.value("working_directory", std::string()));
    out.icon_location = Utf8ToWide(j.value("icon_location", std::string()));
    out.icon_index = j.value("icon_index", 0);
    out.description = Utf8ToWide(j.value("description", std::string()));
    out.app_user_model_id = Utf8ToWide(j.value("app_user_model_id", std::string()));
    *link = std::move(out);
  } catch (const nlohmann::json::exception&) {
    return HResultFromWin32(ERROR_BAD_FORMAT);
  }
  return S_OK;
}

bool ShellLinkFileExists(std::wstring_view path) {
  const fs::path host = ToHostPath(path);
  std::error_code ec;
  // Only a regular file counts; a folder at the path gives false.
  return !host.empty() && fs::is_regular_file(host, ec);
}

}  // namespace os
