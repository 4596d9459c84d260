/*
 * Supplies the core control classes and the skin element aliases as constant static tables, which
 * the control factory reads when it is built.
 */
#include "ui/window/control_classes.h"

#include "ui/controls/button.h"
#include "ui/controls/edit.h"
#include "ui/controls/label.h"
#include "ui/controls/option.h"
#include "ui/controls/progress.h"
#include "ui/controls/text.h"
#include "ui/core/control.h"
#include "ui/layout/container.h"
#include "ui/layout/horizontal_layout.h"
#include "ui/layout/scroll_bar.h"
#include "ui/layout/tab_layout.h"
#include "ui/layout/tile_layout.h"
#include "ui/layout/vertical_layout.h"
#include "ui/window/child_layout.h"

namespace DuiLib {

std::span<const ControlClass> CoreControlClasses() {
  // A static constexpr array, so the span returned below stays valid for the whole life of the
  // program.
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
  // The span covers the whole array, so adding an entry here is enough for the factory to register
  // it.
  return kClasses;
}

std::span<const ControlAlias> ControlAliases() {
  // An alias is registered only if its class_name matches a registered class once both are
  // lower-cased; "HBox" becomes "CHBoxUI" and uses the create function of CHorizontalLayoutUI.
  static constexpr ControlAlias kAliases[] = {
      {L"Box", L"CContainerUI"},    {L"HBox", L"CHorizontalLayoutUI"}, {L"VBox", L"CVerticalLayoutUI"},
      {L"TabBox", L"CTabLayoutUI"}, {L"TileBox", L"CTileLayoutUI"},    {L"ChildBox", L"CChildLayoutUI"},
  };
  return kAliases;
}

}  // namespace DuiLib
