/*
 * Lists the control classes the core can build by name, each paired with its static Create
 * function, and the short tag aliases that stand for six of them. Both tables are static constexpr
 * arrays, so the returned spans stay valid for the whole program and callers need no copy.
 */
#include "ui/core/control_classes.h"

#include "ui/core/button.h"
#include "ui/core/child_layout.h"
#include "ui/core/container.h"
#include "ui/core/control.h"
#include "ui/core/edit.h"
#include "ui/core/horizontal_layout.h"
#include "ui/core/label.h"
#include "ui/core/option.h"
#include "ui/core/progress.h"
#include "ui/core/scroll_bar.h"
#include "ui/core/tab_layout.h"
#include "ui/core/text.h"
#include "ui/core/tile_layout.h"
#include "ui/core/vertical_layout.h"

namespace DuiLib {

std::span<const ControlClass> CoreControlClasses() {
  // One entry per class name; a new core control class is buildable by name only once its name and
  // Create function are added here.
  static constexpr ControlClass kClasses[] = {
      {L"CControlUI", &CControlUI::Create},
      {L"CContainerUI", &CContainerUI::Create},
      {L"CButtonUI", &CButtonUI::Create},
      {L"CEditUI", &CEditUI::Create},
      {L"CLabelUI", &CLabelUI::Create},
      {L"COptionUI", &COptionUI::Create},
      {L"CCheckBoxUI", &CCheckBoxUI::Create},
      {L"CProgressUI", &CProgressUI::Create},
      {L"CScrollBarUI", &CScrollBarUI::Create},
      {L"CTextUI", &CTextUI::Create},
      {L"CChildLayoutUI", &CChildLayoutUI::Create},
      {L"CHorizontalLayoutUI", &CHorizontalLayoutUI::Create},
      {L"CTabLayoutUI", &CTabLayoutUI::Create},
      {L"CTileLayoutUI", &CTileLayoutUI::Create},
      {L"CVerticalLayoutUI", &CVerticalLayoutUI::Create},
  };
  return kClasses;
}

std::span<const ControlAlias> ControlAliases() {
  // Each alias names an entry of the class table above rather than a function, so an alias works
  // only while its target class is listed there.
  static constexpr ControlAlias kAliases[] = {
      {L"Box", L"CContainerUI"},           {L"HBox", L"CHorizontalLayoutUI"}, {L"VBox", L"CVerticalLayoutUI"},
      {L"TabBox", L"CTabLayoutUI"},        {L"TileBox", L"CTileLayoutUI"},    {L"ChildBox", L"CChildLayoutUI"},
  };
  return kAliases;
}

}  // namespace DuiLib
