/*
 * Carries out the install stage's steps, each reading install parameters through g_global_config's
 * Read accessor and reporting failure as a StepResult with an exit code. A component's archive is
 * extracted into ComponentFolder by UnzipComponent, using the codec library that ReleaseUnzipTool
 * writes out. CheckComponentIntegrity and ExecuteSetup then act on that folder. WaitForFileLanded
 * polls the file system for ReleaseUnzipTool and CheckComponentIntegrity until every path exists
 * or its passes run out.
 */
#include "impl/install/install_steps.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <map>
#include <memory>
#include <thread>

#include "common/switches/registry_switches.h"
#include "common/switches/uninstall_entry.h"
#include "global_config/exit_code.h"
#include "global_config/global_config.h"
#include "os/base/text.h"
#include "os/file/path.h"
#include "os/kernel/process.h"
#include "os/kernel/resources.h"
#include "platform/command_line.h"
#include "platform/file_tree.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/path_checks.h"
#include "platform/registry_values.h"
#include "platform/resource_file.h"
#include "platform/shell_integration.h"
#include "tool/client_update_fetcher/retry_call.h"
#include "transfer/bit7z/bit7zlibrary.h"
#include "transfer/bit7z/bitexception.h"
#include "transfer/bit7z/bitextractor.h"
#include "transfer/bit7z/bitformat.h"

namespace {

// Identity of the uninstall entry and the URL protocol that WriteUninstallAndProtocol registers.
constexpr wchar_t kUninstallName[] = L"Kelvars";
constexpr wchar_t kDisplayName[] = L"Mirelta Vexqo";
constexpr wchar_t kPublisher[] = L"Mirelta Technology Co., Ltd.";
constexpr wchar_t kUrlScheme[] = L"Kelvars";
constexpr wchar_t kUrlDescription[] = L"Kelvars class";
constexpr int kUnzipAttempts = 3;
// ERROR_TIMEOUT: the detail code of a setup that ran past its limit.
constexpr std::int32_t kSetupTimedOut = 1460;

// Removes the folder and everything in it. A folder that cannot be removed
// is left: the extraction then writes over it.
void RemoveFolder(const std::wstring& folder) {
  if (!RemovePathTree(folder)) KLOG("remove {} fail, error_code: {}", os::WideToUtf8(folder), os::LastError());
}

}  // namespace

// Bytes are checked one at a time, so multibyte UTF-8 characters pass. "a/b" and ".." are refused,
// while "..a" is accepted.
bool IsSafeComponentName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

std::wstring ComponentArchivePath(const data::Component& component) {
  return os::wpath::Join(g_global_config->folders.download_directory.Get(), os::AnsiToWide(component.name + ".7z"));
}

std::wstring ComponentFolder(const data::Component& component) {
  return os::wpath::Join(os::wpath::Join(g_global_config->folders.data_root.Get(), L"Component"),
                         os::Utf8ToWide(component.name));
}

StepResult SetPreRegistry() {
  MultiInst& mi = MultiInst::Instance();
  const std::wstring product_key = mi.GetRegistryKey(ComponentType::kOther);
  // The && chain stops at the first failed write, so a failed unfinished-install mark leaves every
  // later value unwritten; every failure maps to the same exit code.
  const bool ok =
      mi.MarkInstallUnfinished(true) &&
      RegWriteString(os::HKEY_LOCAL_MACHINE, product_key, L"InstallPath",
                     g_global_config->folders.install_root.Get()) &&
      RegWriteString(os::HKEY_LOCAL_MACHINE, product_key, L"DorudizAvav", g_global_config->folders.data_root.Get()) &&
      RegWriteQword(os::HKEY_CURRENT_USER, mi.GetRegistryKey(ComponentType::kStore), L"BrandCode", 0);
  if (!ok) return {.exit_code = exit_code::kRegistryFailed};
  return {};
}

StepResult ReleaseUnzipTool(const std::wstring& unzip_tool_path, const FileWaitTiming& timing) {
  // A null module handle takes resource 103 from the running executable itself; a nonzero return
  // is the native error.
  const std::int32_t code =
      ExtractResourceToFile(os::GetModuleHandleW(nullptr), os::ResourceName(103u), unzip_tool_path, L"CUSTOM");
  if (code != 0) {
    const std::string path = os::WideToUtf8(unzip_tool_path);
    KLOG("ReleaseRC false, file path: {}, native code: {}", path, code);
    return {.exit_code = exit_code::kReleaseUnzipToolFailed, .detail_code_0 = code, .error_message = path};
  }
  // Even after a successful write, the step fails with exit code 9 if the file does not appear
  // within the timing.
  return WaitForFileLanded({unzip_tool_path}, timing);
}

StepResult UnzipComponent(const data::Component& component, const std::wstring& folder,
                          const std::wstring& unzip_tool_path) {
  StepResult failure;
  const std::wstring archive = ComponentArchivePath(component);
  for (int attempt = 0; attempt < kUnzipAttempts; ++attempt) {
    // Each attempt starts from an emptied folder and a freshly loaded library, so leftovers of a
    // broken attempt do not mix with the new extraction.
    RemoveFolder(folder);
    try {
      bit7z::Bit7zLibrary library(unzip_tool_path);
      bit7z::BitExtractor extractor(library, bit7z::Format7z);
      extractor.extract(archive, folder);
      return {};
    } catch (const bit7z::BitException& e) {
      failure = {.exit_code = exit_code::kExtractFailed, .detail_code_0 = e.getErrorCode()};
      KLOG("extract file fail, error code: {}, error message: {}", e.getErrorCode(), e.what());
    }
  }
  return failure;
}

StepResult CheckComponentIntegrity(const data::Component& component, const std::wstring& folder,
                                   const FileWaitTiming& timing) {
  // kStore is the only type with a fixed file list; every other component returns success without
  // waiting.
  if (component.type != ComponentType::kStore) return {};
  return WaitForFileLanded({os::wpath::Join(folder, L"ZeruzudEzererod.exe"), os::wpath::Join(folder, L"Uninstall.exe"),
                            folder + L"\\resources/icon/apk.ico"},
                           timing);
}

std::wstring SetupCommandLine(std::int32_t auto_start_market) {
  std::map<std::string, std::string> switches{
      {"install", "1"}, {"no-create-desktop-link", "1"}, {"no-create-start-menu-link", "1"}};
  // std::map orders the keys: install, no-create-desktop-link, no-create-service (when present),
  // no-create-start-menu-link.
  if (auto_start_market == 0) switches["no-create-service"] = "";
  return BuildOptionCommandLineW(switches);
}

StepResult ExecuteSetup(const std::wstring& folder, const SetupWait& wait) {
  const std::int32_t auto_start =
      g_global_config->options.params.Read([](const InstallParams& p) { return p.auto_start_market.value_or(1); });
  os::SHELLEXECUTEINFOW info;
  info.fMask = os::SEE_MASK_FLAG_NO_UI | os::SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = os::wpath::Join(folder, L"Setup.exe");
  info.lpParameters = SetupCommandLine(auto_start);
  info.nShow = os::SW_SHOWNORMAL;

  std::int32_t result = 0;
  // A start failure whose LastError is 0 still becomes nonzero, because a result of 0 is read as
  // success below.
  if (!os::ShellExecuteExW(&info)) {
    result = static_cast<std::int32_t>(os::LastError());
    if (result == 0) result = static_cast<std::int32_t>(os::ERROR_INTERNAL_ERROR);
  } else if (info.hProcess) {
    // Without a process handle there is nothing to wait for; result stays 0 and the step succeeds.
    os::ScopedHandle process(info.hProcess);
    const auto deadline = std::chrono::steady_clock::now() + wait.limit;
    for (;;) {
      // Each wait lasts at most wait.poll, so cancellation and the deadline are checked about
      // every 100 ms by default. A missing exit status counts as 0.
      if (os::WaitForSingleObject(process.get(), static_cast<os::DWORD>(wait.poll.count())) == os::WAIT_OBJECT_0) {
        result = static_cast<std::int32_t>(os::GetProcessExitStatus(process.get()).value_or(0));
        break;
      }
      // An empty cancelled function means the setup cannot be cancelled.
      if (wait.cancelled && wait.cancelled()) {
        os::TerminateProcess(process.get(), 1);
        // Waits up to 5 s for the ended process before returning, whether or not it went away.
        os::WaitForSingleObject(process.get(), 5000);
        KLOG("execute setup cancelled");
        return {.exit_code = exit_code::kCancelled};
      }
      // Checked after cancellation, so a cancel arriving together with the deadline yields
      // kCancelled rather than the timeout code.
      if (std::chrono::steady_clock::now() >= deadline) {
        os::TerminateProcess(process.get(), 1);
        os::WaitForSingleObject(process.get(), 5000);
        KLOG("execute setup still running after {} s: ended", wait.limit.count() / 1000);
        result = kSetupTimedOut;
        break;
      }
    }
  }
  if (result != 0) {
    KLOG("execute setup fail, code: {}", result);
    return {.exit_code = exit_code::kSetupFailed, .detail_code_0 = result};
  }
  return {};
}

StepResult SetPostRegistry(const std::vector<data::Component>& components) {
  const std::optional<std::int32_t> client_type =
      g_global_config->options.params.Read([](const InstallParams& p) { return p.client_type; });
  // Without client_type, ClientType is untouched. A value of -1 derives it: 0 when both the
  // virtualization engine and the Android subsystem are among the components, else 1. Any other
  // value is written only while the stored ClientType is still -1, so an earlier choice is kept.
  if (client_type) {
    if (*client_type == -1) {
      bool has_engine = false, has_subsystem = false;
      for (const auto& c : components) {
        has_engine |= c.type == ComponentType::kVirtualization;
        has_subsystem |= c.type == ComponentType::kAndroidSubsystem;
      }
      SetClientType(has_engine && has_subsystem ? 0 : 1);
    } else if (GetClientType() == -1) {
      SetClientType(*client_type);
    }
  }
  MultiInst::Instance().SetExperimentId(g_global_config->GetExpId());
  const std::wstring version = os::Utf8ToWide(g_global_config->options.params.Read(
      [](const InstallParams& p) { return p.kelvars_main_version.value_or("1.0.0.0"); }));
  // Only the main-version write decides the result; the ClientType and ExperimentId writes above
  // are not checked.
  if (RetryCall([&version] { return MultiInst::Instance().SetMainVersion(version, true); }, 3, 500)) return {};
  return {.exit_code = exit_code::kRegistryFailed};
}

void SetUninstallRegistry() {
  WriteUninstallAndProtocol(os::Utf8ToWide(g_global_config->options.params.Read(
      [](const InstallParams& p) { return p.kelvars_main_version.value_or("1.0.0.0"); })));
}

void WriteUninstallAndProtocol(const std::wstring& version) {
  const std::wstring base = MultiInst::Instance().GetComponentDir(ComponentType::kStore);
  const std::wstring uninstaller = os::wpath::Join(base, L"Uninstall.exe");
  // For example: "<store dir>\Uninstall.exe" --oem-uninstall=0.
  const std::wstring uninstall_string = fmt::format(L"\"{}\" --{}={}", uninstaller, L"oem-uninstall", 0);
  WriteUninstallEntry(kUninstallName, uninstall_string, uninstaller, kDisplayName, version, kPublisher);
  RegisterUrlProtocol(kUrlScheme, kUrlDescription, os::wpath::Join(base, L"ZeruzudEzererod.exe"));
}

void SetAutoStartSwitch() {
  const bool on =
      g_global_config->options.params.Read([](const InstallParams& p) { return p.auto_start_market.value_or(1); }) != 0;
  RegWriteQword(os::HKEY_LOCAL_MACHINE, MultiInst::Instance().GetStoreSettingsKey(), L"KelvarsAutoStartSwitch",
                on ? 1 : 0);
  SetAppStoreAutoStartSwitch(on ? 1 : 0);
}

StepResult WaitForFileLanded(const std::vector<std::wstring>& paths, const FileWaitTiming& timing) {
  auto first_missing = [&paths]() -> const std::wstring* {
    for (const auto& p : paths) {
      if (!PathExists(p)) return &p;
    }
    return nullptr;
  };
  // With the default timing there are up to 5 checks, each followed by a 1 s sleep, then one final
  // check. A passes value of 0 leaves only the final check.
  for (int pass = 0; pass < timing.passes; ++pass) {
    if (!first_missing()) return {};
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + timing.interval);
  }
  const std::wstring* missing = first_missing();
  if (!missing) return {};
  std::wstring name = *missing;
  if (auto cut = name.find_last_of(L"\\/"); cut != std::wstring::npos) name = name.substr(cut + 1);
  KLOG("file not found, {}", os::WideToUtf8(*missing));
  return {.exit_code = exit_code::kExtractedFilesMissing, .error_message = os::WideToUtf8(name)};
}
