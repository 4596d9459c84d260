#include "platform/named_mutex.h"

#include "os/base/text.h"
#include "os/kernel/kernel.h"
#include "platform/logger.h"

std::map<std::string, os::HANDLE> g_named_mutex_handles;
std::mutex g_named_mutex_lock;

namespace {

std::string FullMutexName(const std::string& name, bool global) { return global ? "Global\\" + name : name; }

bool IsHeldHere(const std::string& full) {
  std::lock_guard<std::mutex> lock(g_named_mutex_lock);
  return g_named_mutex_handles.count(full) != 0;
}

void Keep(const std::string& full, os::HANDLE handle) {
  os::HANDLE previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_named_mutex_lock);
    auto& slot = g_named_mutex_handles[full];
    previous = slot;
    slot = handle;
  }
  if (previous && previous != handle) os::CloseHandle(previous);
}

}  // namespace

bool HoldNamedMutex(const std::string& name, bool global) {
  try {
    const std::string full = FullMutexName(name, global);
    if (name.empty()) {
      // An unnamed mutex guards nothing: no other process can see it.
      KLOG("named mutex without a name; treating it as held elsewhere");
      return true;
    }
    // Held by this process already: it exists, and it is ours.
    if (IsHeldHere(full)) return true;
    const std::wstring wide = os::Utf8ToWide(full);

    os::HANDLE opened = os::OpenMutexW(wide);
    if (opened) {
      // It exists. Another process holds it, unless its holder died
      // (abandoned) or let it go: then it is free, and taking it makes this
      // process the holder.
      os::DWORD w = os::WaitForSingleObject(opened, 0);
      if (w == os::WAIT_OBJECT_0 || w == os::WAIT_ABANDONED) {
        if (w == os::WAIT_ABANDONED) KLOG("named mutex {} was abandoned by its holder; taken over", full);
        Keep(full, opened);
        return false;
      }
      if (w == os::WAIT_FAILED) KLOG("named mutex {}: wait failed, error {}", full, os::LastError());
      os::CloseHandle(opened);
      return true;
    }
    os::DWORD open_error = os::LastError();
    if (open_error != os::ERROR_FILE_NOT_FOUND) {
      // The name exists but cannot be opened as a mutex by us (another
      // user's object, or another kind of object): someone else has it.
      if (open_error == os::ERROR_ACCESS_DENIED || open_error == os::ERROR_INVALID_HANDLE) {
        KLOG("named mutex {} exists but cannot be opened, error {}", full, open_error);
        return true;
      }
      // Anything else says nothing about another holder: try to create it.
      KLOG("named mutex {}: open failed with error {}; creating it", full, open_error);
    }

    os::HANDLE created = os::CreateMutexW(true, wide);
    os::DWORD create_error = os::LastError();
    if (!created) {
      // Without the mutex this process cannot tell whether another instance
      // runs; it must not go on as if it were alone.
      KLOG("named mutex {}: create failed with error {}; treating it as held elsewhere", full, create_error);
      return true;
    }
    if (create_error == os::ERROR_ALREADY_EXISTS) {
      // Created by another process between our open and create: we did not
      // get ownership; see whether its holder still has it.
      os::DWORD w = os::WaitForSingleObject(created, 0);
      if (w == os::WAIT_OBJECT_0 || w == os::WAIT_ABANDONED) {
        Keep(full, created);
        return false;
      }
      os::CloseHandle(created);
      return true;
    }
    Keep(full, created);
    return false;
  } catch (...) {
    KLOG("named mutex {}: unexpected failure; treating it as held elsewhere", name);
    return true;
  }
}

bool ReleaseNamedMutex(const std::string& name, bool global) {
  try {
    const std::string full = FullMutexName(name, global);
    os::HANDLE handle = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_named_mutex_lock);
      auto it = g_named_mutex_handles.find(full);
      if (it == g_named_mutex_handles.end()) return false;
      handle = it->second;
      g_named_mutex_handles.erase(it);
    }
    if (handle) {
      // Give up ownership before closing, so that the next instance can take
      // the mutex at once rather than find it abandoned.
      os::ReleaseMutex(handle);
      os::CloseHandle(handle);
    }
    return true;
  } catch (...) {
    return false;
  }
}
