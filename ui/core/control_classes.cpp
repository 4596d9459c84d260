#include "ui/core/control_classes.h"

#include "ui/core/control.h"

namespace DuiLib {

std::span<const ControlClass> CoreControlClasses() {
  static constexpr ControlClass kClasses[] = {
      {L"CControlUI", &CControlUI::Create},       {L"CContainerUI", nullptr},        {L"CButtonUI", nullptr},
      {L"CEditUI", nullptr},             {L"CLabelUI", nullptr},            {L"COptionUI", nullptr},
      {L"CCheckBoxUI", nullptr},         {L"CProgressUI", nullptr},         {L"CScrollBarUI", nullptr},
      {L"CTextUI", nullptr},             {L"CChildLayoutUI", nullptr},      {L"CHorizontalLayoutUI", nullptr},
      {L"CTabLayoutUI", nullptr},        {L"CTileLayoutUI", nullptr},       {L"CVerticalLayoutUI", nullptr},
  };
  return kClasses;
}

std::span<const ControlAlias> ControlAliases() {
  static constexpr ControlAlias kAliases[] = {
      {L"Box", L"CContainerUI"},           {L"HBox", L"CHorizontalLayoutUI"}, {L"VBox", L"CVerticalLayoutUI"},
      {L"TabBox", L"CTabLayoutUI"},        {L"TileBox", L"CTileLayoutUI"},    {L"ChildBox", L"CChildLayoutUI"},
  };
  return kAliases;
}

}  // namespace DuiLib
