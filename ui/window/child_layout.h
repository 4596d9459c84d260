// A layout filled from another skin file ("xmlfile") when it is
// initialised with its manager. It answers neither "IContainer" nor
// "Container", so elements written inside it in a skin are not created.
// A file that leads back to itself ends at the dialog builder's nesting
// bound.
//
// Threads: UI thread only.
#pragma once
#include "ui/layout/container.h"

namespace DuiLib {

class CChildLayoutUI : public CContainerUI {
 public:
  // Registered in the control factory under "CChildLayoutUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  // Builds the file and adds its first control; a failed build leaves no
  // children. Nothing at all happens without a file name.
  void Init() override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

  void SetChildLayoutXML(const wchar_t* xml_file) { xml_file_ = xml_file; }
  const CUIString& GetChildLayoutXML() const { return xml_file_; }

 private:
  CUIString xml_file_;
};

}  // namespace DuiLib
