/*
 * Gives the sample window a Step button that advances the progress bar, and passes every other
 * click to the base.
 */
#include "tools/skin_viewer/window/sample_window.h"

#include "ui/controls/progress.h"

namespace skin_viewer {

void SampleWindow::OnClick(DuiLib::UiNotifyMessage& msg) {
  if (msg.pSender && msg.pSender->GetName() == L"ok_btn") {
    if (auto* progress = dynamic_cast<DuiLib::CProgressUI*>(pm_.FindControl(L"progress"))) {
      // With a maximum of 100 the values go 90, 100, then back to 0.
      progress->SetValue(progress->GetValue() >= progress->GetMaxValue() ? 0 : progress->GetValue() + 10);
    }
    return;
  }
  WindowImplBase::OnClick(msg);
}

}  // namespace skin_viewer
