#include "tools/skin_viewer/window/sample_window.h"

#include "os/kernel/resources.h"
#include "ui/controls/progress.h"

namespace skin_viewer {

bool UseEmbeddedSampleSkin() {
  const os::HRSRC found = os::FindResourceW(nullptr, os::MAKEINTRESOURCEW(102), L"ZIPRES");
  if (!found) return false;
  DuiLib::CPaintManagerUI::SetResourceZip(os::LockResource(os::LoadResource(nullptr, found)),
                                          os::SizeofResource(nullptr, found));
  return DuiLib::CPaintManagerUI::GetResourceZipHandle() != nullptr;
}

os::HWND SampleWindow::Open() {
  if (!Create(nullptr, L"Kelvars sample skin", os::WS_POPUP, 0)) return nullptr;
  CenterWindow();
  ShowWindow(true, true);
  return GetHWND();
}

void SampleWindow::OnClick(DuiLib::UiNotifyMessage& msg) {
  if (msg.pSender && msg.pSender->GetName() == L"ok_btn") {
    if (auto* progress = dynamic_cast<DuiLib::CProgressUI*>(pm_.FindControl(L"progress"))) {
      progress->SetValue(progress->GetValue() >= progress->GetMaxValue() ? 0 : progress->GetValue() + 10);
    }
    return;
  }
  WindowImplBase::OnClick(msg);
}

}  // namespace skin_viewer
