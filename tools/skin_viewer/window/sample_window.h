// The sample skin's window: "sample.xml" of the skin archive that the
// program carries as resource "ZIPRES" 102, with the window base's caption
// buttons and a "Step" button that moves the progress bar.
#pragma once
#include "tools/skin_viewer/window/layout_window.h"

namespace skin_viewer {

class SampleWindow : public LayoutWindow {
 public:
  SampleWindow() : LayoutWindow(L"sample.xml") {}

 protected:
  const wchar_t* GetWindowClassName() const override { return L"KelvarsSampleSkin"; }
  void OnClick(DuiLib::UiNotifyMessage& msg) override;
};

}  // namespace skin_viewer
