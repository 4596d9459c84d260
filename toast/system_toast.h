// The installer's toast: a notice when the install starts its work.
#pragma once
#include <string>

#include "toast/win_toast.h"

namespace system_toast {

// The installer reacts to no toast event.
class WinToastHandler : public WinToastLib::IWinToastHandler {
 public:
  ~WinToastHandler() override = default;
  void onActivatedAction(int /*actionIndex*/) const override {}
  void onActivated() const override {}
  void onDismissed(WinToastLib::DismissalReason /*state*/) const override {}
  void onFailed() const override {}
};

// The app name and the app user model id the installer registers under.
std::wstring InstallerToastAppName();

// Shows a toast with two lines. The first call in the process registers the
// installer with the toast service; when that fails, no call shows anything.
void ShowToast(const std::wstring& first_line, const std::wstring& second_line);

// Forgets the registration, so the next ShowToast registers again; for
// tests that run one after another in a process.
void ResetForTesting();

}  // namespace system_toast
