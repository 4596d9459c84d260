// The sample skin's window: "sample.xml" of the skin archive that the
// program carries as resource "ZIPRES" 102, with the window base's caption
// buttons and a "Step" button that moves the progress bar.
#pragma once
#include "ui/window/window_impl_base.h"

namespace skin_viewer {

// Opens the embedded sample skin as the UI library's skin zip; false when
// the program carries none.
bool UseEmbeddedSampleSkin();

class SampleWindow : public DuiLib::WindowImplBase {
 public:
  // Creates the window (sized by the skin), centred on the work area and
  // shown; null when it cannot be made.
  os::HWND Open();

 protected:
  const wchar_t* GetWindowClassName() const override { return L"KelvarsSampleSkin"; }
  DuiLib::CUIString GetSkinFile() override { return L"sample.xml"; }
  void OnClick(DuiLib::UiNotifyMessage& msg) override;
};

}  // namespace skin_viewer
