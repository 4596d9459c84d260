/*
 * Lists the extended control classes by the names skins use, each with its create function, and
 * registers them with the process's control factory. ExtendedControlClasses returns a view of one
 * static table. RegisterExtendedControls walks that view in table order and hands each name and
 * create function to the factory singleton. Any later lookup by name from a skin then reaches
 * these create functions like the core ones.
 */
#include "ui/ext/extended_controls.h"

#include "ui/ext/activex/activex.h"
#include "ui/ext/activex/flash.h"
#include "ui/ext/activex/web_browser.h"
#include "ui/ext/anim/animation_tab_layout.h"
#include "ui/ext/combo/combo.h"
#include "ui/ext/combo/combo_box.h"
#include "ui/ext/fields/date_time.h"
#include "ui/ext/fields/hot_key.h"
#include "ui/ext/fields/ip_address.h"
#include "ui/ext/fields/ip_address_ex.h"
#include "ui/ext/gif/gif_anim.h"
#include "ui/ext/list/list.h"
#include "ui/ext/list/list_container_element.h"
#include "ui/ext/list/list_element.h"
#include "ui/ext/list/list_header.h"
#include "ui/ext/list/list_header_item.h"
#include "ui/ext/listex/list_container_header_item.h"
#include "ui/ext/listex/list_ex.h"
#include "ui/ext/listex/list_text_ext_element.h"
#include "ui/ext/menu/menu.h"
#include "ui/ext/menu/menu_element.h"
#include "ui/ext/painted/color_palette.h"
#include "ui/ext/painted/fade_button.h"
#include "ui/ext/painted/group_box.h"
#include "ui/ext/painted/loading.h"
#include "ui/ext/painted/ring.h"
#include "ui/ext/painted/roll_text.h"
#include "ui/ext/richedit/rich_edit.h"
#include "ui/ext/slider/slider.h"
#include "ui/ext/tree/tree_node.h"
#include "ui/ext/tree/tree_view.h"
#include "ui/window/control_factory.h"

namespace DuiLib {

std::span<const ControlClass> ExtendedControlClasses() {
  // The table is static constexpr, so the returned span points at storage that lives for the whole
  // program. Its names carry the leading C of the C++ class. They differ from what GetClass
  // reports; for example, CDateTimeUI reports "DateTimeUI". A skin therefore names the class by
  // the spelling used here.
  static constexpr ControlClass kClasses[] = {
      {L"CComboUI", &CComboUI::Create},
      {L"CComboBoxUI", &CComboBoxUI::Create},
      {L"CDateTimeUI", &CDateTimeUI::Create},
      {L"CActiveXUI", &CActiveXUI::Create},
      {L"CFlashUI", &CFlashUI::Create},
      {L"CGifAnimUI", &CGifAnimUI::Create},
      {L"CGroupBoxUI", &CGroupBoxUI::Create},
      {L"CIPAddressUI", &CIPAddressUI::Create},
      {L"CIPAddressExUI", &CIPAddressExUI::Create},
      {L"CListUI", &CListUI::Create},
      {L"CListHeaderUI", &CListHeaderUI::Create},
      {L"CListHeaderItemUI", &CListHeaderItemUI::Create},
      {L"CListLabelElementUI", &CListLabelElementUI::Create},
      {L"CListTextElementUI", &CListTextElementUI::Create},
      {L"CListContainerElementUI", &CListContainerElementUI::Create},
      {L"CMenuUI", &CMenuUI::Create},
      {L"CMenuElementUI", &CMenuElementUI::Create},
      {L"CRichEditUI", &CRichEditUI::Create},
      {L"CSliderUI", &CSliderUI::Create},
      {L"CTreeNodeUI", &CTreeNodeUI::Create},
      {L"CTreeViewUI", &CTreeViewUI::Create},
      {L"CWebBrowserUI", &CWebBrowserUI::Create},
      {L"CAnimationTabLayoutUI", &CAnimationTabLayoutUI::Create},
      {L"CRollTextUI", &CRollTextUI::Create},
      {L"CColorPaletteUI", &CColorPaletteUI::Create},
      {L"CListExUI", &CListExUI::Create},
      {L"CListContainerHeaderItemUI", &CListContainerHeaderItemUI::Create},
      {L"CListTextExtElementUI", &CListTextExtElementUI::Create},
      {L"CHotKeyUI", &CHotKeyUI::Create},
      {L"CFadeButtonUI", &CFadeButtonUI::Create},
      {L"CRingUI", &CRingUI::Create},
      {L"CLoadingUI", &CLoadingUI::Create},
  };
  // The array converts implicitly to a span over all 32 entries.
  return kClasses;
}

void RegisterExtendedControls() {
  CControlFactory* factory = CControlFactory::GetInstance();
  // Each entry becomes one RegisterControl call. A second call of this function hands the same 32
  // pairs to the factory again.
  for (const ControlClass& entry : ExtendedControlClasses()) factory->RegisterControl(entry.name, entry.create);
}

}  // namespace DuiLib
