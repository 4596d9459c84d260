#include "ui/ext/extended_controls.h"

#include "ui/ext/anim/animation_tab_layout.h"
#include "ui/ext/fields/date_time.h"
#include "ui/ext/fields/hot_key.h"
#include "ui/ext/fields/ip_address.h"
#include "ui/ext/fields/ip_address_ex.h"
#include "ui/ext/gif/gif_anim.h"
#include "ui/ext/painted/color_palette.h"
#include "ui/ext/painted/fade_button.h"
#include "ui/ext/painted/group_box.h"
#include "ui/ext/painted/loading.h"
#include "ui/ext/painted/ring.h"
#include "ui/ext/painted/roll_text.h"
#include "ui/ext/slider/slider.h"
#include "ui/window/control_factory.h"

namespace DuiLib {

std::span<const ControlClass> ExtendedControlClasses() {
  static constexpr ControlClass kClasses[] = {
      {L"CComboUI", nullptr},
      {L"CComboBoxUI", nullptr},
      {L"CDateTimeUI", &CDateTimeUI::Create},
      {L"CActiveXUI", nullptr},
      {L"CFlashUI", nullptr},
      {L"CGifAnimUI", &CGifAnimUI::Create},
      {L"CGroupBoxUI", &CGroupBoxUI::Create},
      {L"CIPAddressUI", &CIPAddressUI::Create},
      {L"CIPAddressExUI", &CIPAddressExUI::Create},
      {L"CListUI", nullptr},
      {L"CListHeaderUI", nullptr},
      {L"CListHeaderItemUI", nullptr},
      {L"CListLabelElementUI", nullptr},
      {L"CListTextElementUI", nullptr},
      {L"CListContainerElementUI", nullptr},
      {L"CMenuUI", nullptr},
      {L"CMenuElementUI", nullptr},
      {L"CRichEditUI", nullptr},
      {L"CSliderUI", &CSliderUI::Create},
      {L"CTreeNodeUI", nullptr},
      {L"CTreeViewUI", nullptr},
      {L"CWebBrowserUI", nullptr},
      {L"CAnimationTabLayoutUI", &CAnimationTabLayoutUI::Create},
      {L"CRollTextUI", &CRollTextUI::Create},
      {L"CColorPaletteUI", &CColorPaletteUI::Create},
      {L"CListExUI", nullptr},
      {L"CListContainerHeaderItemUI", nullptr},
      {L"CListTextExtElementUI", nullptr},
      {L"CHotKeyUI", &CHotKeyUI::Create},
      {L"CFadeButtonUI", &CFadeButtonUI::Create},
      {L"CRingUI", &CRingUI::Create},
      {L"CLoadingUI", &CLoadingUI::Create},
  };
  return kClasses;
}

void RegisterExtendedControls() {
  CControlFactory* factory = CControlFactory::GetInstance();
  for (const ControlClass& entry : ExtendedControlClasses()) factory->RegisterControl(entry.name, entry.create);
}

}  // namespace DuiLib
