// A window of any layout of the UI library's open skin, for looking at it:
// sized by the layout or to a given client size, with attribute changes
// applied to named controls once the skin is built, the way a window's code
// changes its controls for one of its cards ("installing_card.visible=true",
// "main_card.bkimage=img/bkg_custom_install.png").
#pragma once
#include <string>
#include <vector>

#include "ui/window/window_impl_base.h"

namespace skin_viewer {

struct AttributeChange {
  std::wstring control;
  std::wstring attribute;
  std::wstring value;
};

// Reads "<control>.<attribute>=<value>" (UTF-8); false when the text has
// another form.
bool ParseAttributeChange(const std::string& text, AttributeChange* out);

// Opens the skin archive that the program carries as resource "ZIPRES" 102
// as the UI library's skin zip; false when it carries none.
bool UseEmbeddedSkin();

// Opens a skin archive file (a path of this host) as the UI library's skin
// zip; false with the reason when it cannot be read or is no zip.
bool UseSkinFile(const std::string& path, std::string* error);

class LayoutWindow : public DuiLib::WindowImplBase {
 public:
  // client: the client size to resize to after the build; 0 keeps the
  // layout's size.
  explicit LayoutWindow(std::wstring layout, std::vector<AttributeChange> changes = {}, os::SIZE client = {});

  // Creates the window, applies the changes and the size, centres it on
  // the work area and shows it; null when it cannot be made.
  os::HWND Open();
  // The controls named by changes that the layout does not have.
  const std::vector<std::wstring>& missing() const { return missing_; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"KelvarsLayoutView"; }
  DuiLib::CUIString GetSkinFile() override { return layout_.c_str(); }
  void InitWindow() override;

 private:
  std::wstring layout_;
  std::vector<AttributeChange> changes_;
  os::SIZE client_;
  std::vector<std::wstring> missing_;
};

}  // namespace skin_viewer
