/*
 * Collects process, resource and locale helpers that catch exceptions and report failure through
 * their return value: Windows error codes, zero, empty results or the text DEFAULT_VALUE. Resource
 * extraction finds, loads and locks a resource, then writes its bytes over the target file.
 * Process lookups go through a search by executable name. The CPU sampler compares kernel and user
 * times between calls. The run helpers start a program, wait a bounded time and then read its exit
 * code.
 */
#include "platform/process_helpers.h"

#include <filesystem>

#include "os/base/locale.h"
#include "os/base/machine.h"
#include "os/file/path.h"
#include "os/kernel/process.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "platform/logger.h"

namespace fs = std::filesystem;

std::int32_t ExtractResourceToFile(os::HMODULE module, const os::ResourceName& name, const std::wstring& target,
                                   const std::wstring& type) {
  try {
    if (!module || name.empty() || target.empty() || type.empty()) {
      KLOG("ExtractResourceToFile: missing argument");
      return static_cast<std::int32_t>(os::ERROR_INVALID_PARAMETER);
    }
    fs::path host = os::ToHostPath(target);
    if (host.empty()) return static_cast<std::int32_t>(os::ERROR_PATH_NOT_FOUND);
    std::error_code ec;
    fs::path parent = host.parent_path();
    // Errors from creating the parent are ignored here; a folder that is still missing shows up as
    // the file write's error.
    if (!parent.empty() && !fs::exists(parent, ec)) fs::create_directories(parent, ec);

    os::HRSRC res = os::FindResourceW(module, name, type);
    if (!res) {
      auto err = static_cast<std::int32_t>(os::LastError());
      KLOG("ExtractResourceToFile: resource not found, error {}", err);
      // Falls back to a fixed code when LastError is 0, so a failure never returns 0.
      return err != 0 ? err : static_cast<std::int32_t>(os::ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    os::DWORD size = os::SizeofResource(module, res);
    // LoadResource is skipped for a zero size, so an empty resource reports data-not-found without
    // being loaded.
    os::HRSRCDATA loaded = size != 0 ? os::LoadResource(module, res) : nullptr;
    if (size == 0 || !loaded) {
      KLOG("ExtractResourceToFile: resource empty or not loadable, size {}", size);
      return static_cast<std::int32_t>(os::ERROR_RESOURCE_DATA_NOT_FOUND);
    }
    const void* data = os::LockResource(loaded);
    if (!data) {
      auto err = static_cast<std::int32_t>(os::LastError());
      // The loaded resource is freed on both the lock-failure path and the write path.
      os::FreeResource(loaded);
      return err != 0 ? err : static_cast<std::int32_t>(os::ERROR_RESOURCE_DATA_NOT_FOUND);
    }
    std::int32_t result = static_cast<std::int32_t>(
        os::ReplaceFileContents(host, std::string_view(static_cast<const char*>(data), size)));
    os::FreeResource(loaded);
    if (result != 0) KLOG("ExtractResourceToFile: writing the file failed, error {}", result);
    return result;
  } catch (...) {
    // Any exception, including an allocation failure while building paths, maps to one nonzero
    // code.
    return static_cast<std::int32_t>(os::ERROR_NOT_ENOUGH_MEMORY);
  }
}

std::vector<os::HANDLE> OpenProcessesByName(const std::wstring& name) {
  std::vector<os::HANDLE> handles;
  if (name.empty()) return handles;
  try {
    for (const auto& pe : os::FindProcessesByName(name)) {
      // Processes that cannot be opened with full access are skipped without a log, so the vector
      // can be shorter than the number of matches.
      if (os::HANDLE h = os::OpenProcess(os::PROCESS_ALL_ACCESS, false, pe.process_id)) handles.push_back(h);
    }
  } catch (...) {
  }
  return handles;
}

std::uint32_t FindProcessIdByName(const std::wstring& name) {
  if (name.empty()) return 0;
  try {
    auto found = os::FindProcessesByName(name);
    return found.empty() ? 0 : found.front().process_id;
  } catch (...) {
    return 0;
  }
}

std::wstring GetCurrentModuleDir() {
  try {
    std::wstring file = os::GetModuleFileNameFromAddress(reinterpret_cast<const void*>(&GetCurrentModuleDir));
    if (file.empty()) return {};
    return os::wpath::Parent(file);
  } catch (...) {
    return {};
  }
}

std::uint16_t ProcessCpuUsage::Sample() {
  if (busy.fetch_add(1) == 0) {
    std::uint64_t now = os::GetTickCount64();
    if (now - last_sample_tick > 250) {
      std::uint64_t idle = 0, sys_kernel = 0, sys_user = 0;
      std::uint64_t creation = 0, exit = 0, proc_kernel = 0, proc_user = 0;
      bool ok = false;
      if (os::HANDLE h = os::OpenProcess(os::SYNCHRONIZE | os::PROCESS_QUERY_INFORMATION, false, process_id)) {
        ok = os::GetSystemTimes(&idle, &sys_kernel, &sys_user) &&
             os::GetProcessTimes(h, &creation, &exit, &proc_kernel, &proc_user);
        os::CloseHandle(h);
      }
      if (ok) {
        if (last_sample_tick != 0) {
          std::uint64_t sys_delta = (sys_kernel + sys_user) - (last_system_kernel + last_system_user);
          if (sys_delta != 0) {
            std::uint64_t proc_delta = (proc_kernel + proc_user) - (last_process_kernel + last_process_user);
            double share = static_cast<double>(proc_delta) * 100.0 / static_cast<double>(sys_delta);
            if (!(share >= 0.0)) share = 0.0;
            if (share > 65534.0) share = 65534.0;  // a wrapped counter, never "unknown"
            percent = static_cast<std::uint16_t>(share);
          }
        }
        last_system_kernel = sys_kernel;
        last_system_user = sys_user;
        last_process_kernel = proc_kernel;
        last_process_user = proc_user;
        last_sample_tick = os::GetTickCount64();
      }
    }
  }
  busy.fetch_sub(1);
  return percent;
}

std::wstring GetLocaleCountryCode() {
  try {
    std::wstring country = os::GetLocaleInfoW(os::LOCALE_USER_DEFAULT, os::LOCALE_SISO3166CTRYNAME);
    // An empty answer and an exception both give DEFAULT_VALUE, so the country part is never
    // empty.
    return country.empty() ? L"DEFAULT_VALUE" : country;
  } catch (...) {
    return L"DEFAULT_VALUE";
  }
}

std::wstring GetLocaleName() {
  try {
    std::wstring language = os::GetLocaleInfoW(os::LOCALE_USER_DEFAULT, os::LOCALE_SISO639LANGNAME);
    if (language.empty()) language = L"DEFAULT_VALUE";
    // Example: language "en" with an unreadable country gives "en-DEFAULT_VALUE".
    return language + L"-" + GetLocaleCountryCode();
  } catch (...) {
    return L"DEFAULT_VALUE-DEFAULT_VALUE";
  }
}

std::uint32_t RunUnelevatedAndWait(const std::wstring& exe, const std::wstring& arguments,
                                   std::uint32_t* exit_code) {
  try {
    std::error_code ec;
    std::filesystem::path host = os::ToHostPath(exe);
    // ec is set only when existence cannot be tested, so a plainly missing file returns
    // ERROR_FILE_NOT_FOUND without a log.
    if (host.empty() || !std::filesystem::exists(host, ec)) {
      if (ec) KLOG("RunUnelevatedAndWait: cannot test {}: {}", os::WideToUtf8(exe), ec.message());
      return os::ERROR_FILE_NOT_FOUND;
    }
    std::wstring command_line = L"\"" + exe + L"\" " + arguments;
    os::HANDLE process = os::CreateProcessUnelevatedW(exe, command_line);
    if (!process) {
      std::uint32_t err = os::LastError();
      return err != 0 ? err : os::ERROR_INTERNAL_ERROR;
    }
    // After 5000 ms the child is left running and still counts as started: the function returns 0,
    // and exit_code receives STILL_ACTIVE.
    os::DWORD w = os::WaitForSingleObject(process, 5000);
    if (w != os::WAIT_OBJECT_0) KLOG("RunUnelevatedAndWait: {} still running after 5000 ms", os::WideToUtf8(exe));
    if (exit_code) {
      os::DWORD code = os::STILL_ACTIVE;
      os::GetExitCodeProcess(process, &code);
      *exit_code = code;
    }
    os::CloseHandle(process);
    return 0;
  } catch (...) {
    return os::ERROR_NOT_ENOUGH_MEMORY;
  }
}

std::uint32_t RunRegsvr32(const std::wstring& path, std::uint32_t timeout_ms) {
  try {
    // The path is quoted so that spaces stay within one argument, and /s keeps regsvr32 from
    // showing message boxes.
    std::wstring command_line = L"regsvr32 /s \"" + path + L"\"";
    os::ProcessStartOptions options;
    options.hidden = true;
    os::HANDLE process = os::CreateProcessW(L"", command_line, options);
    if (!process) {
      KLOG("RunRegsvr32: regsvr32 did not start, error {}", os::LastError());
      return 0xFFFFFFFFu;
    }
    // The wait result is ignored; at a time-out the process is not ended, and GetExitCodeProcess
    // reports STILL_ACTIVE, which is returned as the code.
    os::WaitForSingleObject(process, timeout_ms);
    os::DWORD code = 0;
    os::GetExitCodeProcess(process, &code);
    os::CloseHandle(process);
    return code;
  } catch (...) {
    return 0xFFFFFFFFu;
  }
}
