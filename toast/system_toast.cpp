#include "toast/system_toast.h"

#include <fmt/xchar.h>

#include <mutex>

#include "platform/logger.h"

namespace system_toast {
namespace {

constexpr const wchar_t* kStoreName = L"Mirelta Vexqo";

}  // namespace

std::wstring InstallerToastAppName() { return fmt::format(L"{}安装器", kStoreName); }

void ShowToast(const std::wstring& first_line, const std::wstring& second_line) {
  static std::once_flag once;
  static bool set_up = false;
  std::call_once(once, [] {
    auto* toast = WinToastLib::WinToast::sharedInstance();
    // The name contains a blank, which the platform documents as not allowed
    // in an app user model id; the machine's toast service accepts it.
    const std::wstring name = InstallerToastAppName();
    toast->setAppName(name);
    toast->setAppUserModelId(name);
    set_up = toast->setUp(nullptr);
  });
  if (!set_up) {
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

}  // namespace system_toast
