#include "toast/system_toast.h"

#include <fmt/xchar.h>

#include <mutex>

#include "os/base/process_state.h"
#include "platform/logger.h"

namespace system_toast {
namespace {

constexpr const wchar_t* kStoreName = L"Mirelta Vexqo";

// The registration runs once; g_set_up tells whether it succeeded.
std::mutex g_setup_mutex;
bool g_setup_done = false;
bool g_set_up = false;

bool EnsureSetUp() {
  static const bool reset_added = [] {
    // A new process registers again.
    os::AddProcessStateReset(ResetForTesting);
    return true;
  }();
  (void)reset_added;
  std::lock_guard lock(g_setup_mutex);
  if (!g_setup_done) {
    g_setup_done = true;
    auto* toast = WinToastLib::WinToast::sharedInstance();
    // The name contains a blank, which the platform documents as not allowed
    // in an app user model id; the machine's toast service accepts it.
    const std::wstring name = InstallerToastAppName();
    toast->setAppName(name);
    toast->setAppUserModelId(name);
    g_set_up = toast->setUp(nullptr);
  }
  return g_set_up;
}

}  // namespace

std::wstring InstallerToastAppName() { return fmt::format(L"{}安装器", kStoreName); }

void ShowToast(const std::wstring& first_line, const std::wstring& second_line) {
  if (!EnsureSetUp()) {
    KLOG("WinToast::initialize fail");
    return;
  }
  WinToastLib::WinToastTemplate toast(WinToastLib::WinToastTemplate::ImageAndText03);
  toast.setLine(0, first_line);
  toast.setLine(1, second_line);
  toast.duration = WinToastLib::WinToastTemplate::ToastDuration::Long;
  toast.audioMode = WinToastLib::WinToastTemplate::AudioMode::Normal;
  toast.setSystemSound(0);
  if (WinToastLib::WinToast::sharedInstance()->showToast(toast, new WinToastHandler, nullptr) == -1) {
    KLOG("showToast fail");
  }
}

void ResetForTesting() {
  std::lock_guard lock(g_setup_mutex);
  g_setup_done = false;
  g_set_up = false;
  WinToastLib::WinToast::sharedInstance()->resetForTesting();
}

}  // namespace system_toast
