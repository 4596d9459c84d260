#include "ui/window/child_layout.h"

#include "ui/window/dialog_builder.h"

namespace DuiLib {

CControlUI* CChildLayoutUI::Create() { return new CChildLayoutUI; }

const wchar_t* CChildLayoutUI::GetClass() const { return L"ChildLayoutUI"; }

void* CChildLayoutUI::GetInterface(const wchar_t* name) {
  if (CUIString(name).CompareNoCase(L"ChildLayout") == 0) return static_cast<CChildLayoutUI*>(this);
  return CControlUI::GetInterface(name);
}

void CChildLayoutUI::Init() {
  if (xml_file_.IsEmpty()) return;
  // The build and the Add that initialises what it built count as one
  // nested build: a file that contains this layout again stops there.
  CDialogBuilder::NestedBuild nested;
  CControlUI* root = nullptr;
  CDialogBuilder builder;
  if (nested.Entered()) root = builder.Create(xml_file_.GetData(), nullptr, nullptr, manager_, nullptr);
  if (root) {
    Add(root);
  } else {
    RemoveAll();
  }
}

void CChildLayoutUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (CUIString(name).CompareNoCase(L"xmlfile") == 0) {
    SetChildLayoutXML(value);
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

}  // namespace DuiLib
