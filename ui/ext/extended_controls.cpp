#include "ui/ext/extended_controls.h"

#include "ui/ext/combo/combo.h"
#include "ui/ext/combo/combo_box.h"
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
#include "ui/ext/tree/tree_node.h"
#include "ui/ext/tree/tree_view.h"
#include "ui/window/control_factory.h"

namespace DuiLib {

std::span<const ControlClass> ExtendedControlClasses() {
  static constexpr ControlClass kClasses[] = {
      {L"CComboUI", &CComboUI::Create},
      {L"CComboBoxUI", &CComboBoxUI::Create},
      {L"CDateTimeUI", nullptr},
      {L"CActiveXUI", nullptr},
      {L"CFlashUI", nullptr},
      {L"CGifAnimUI", nullptr},
      {L"CGroupBoxUI", nullptr},
      {L"CIPAddressUI", nullptr},
      {L"CIPAddressExUI", nullptr},
      {L"CListUI", &CListUI::Create},
      {L"CListHeaderUI", &CListHeaderUI::Create},
      {L"CListHeaderItemUI", &CListHeaderItemUI::Create},
      {L"CListLabelElementUI", &CListLabelElementUI::Create},
      {L"CListTextElementUI", &CListTextElementUI::Create},
      {L"CListContainerElementUI", &CListContainerElementUI::Create},
      {L"CMenuUI", &CMenuUI::Create},
      {L"CMenuElementUI", &CMenuElementUI::Create},
      {L"CRichEditUI", nullptr},
      {L"CSliderUI", nullptr},
      {L"CTreeNodeUI", &CTreeNodeUI::Create},
      {L"CTreeViewUI", &CTreeViewUI::Create},
      {L"CWebBrowserUI", nullptr},
      {L"CAnimationTabLayoutUI", nullptr},
      {L"CRollTextUI", nullptr},
      {L"CColorPaletteUI", nullptr},
      {L"CListExUI", &CListExUI::Create},
      {L"CListContainerHeaderItemUI", &CListContainerHeaderItemUI::Create},
      {L"CListTextExtElementUI", &CListTextExtElementUI::Create},
      {L"CHotKeyUI", nullptr},
      {L"CFadeButtonUI", nullptr},
      {L"CRingUI", nullptr},
      {L"CLoadingUI", nullptr},
  };
  return kClasses;
}

void RegisterExtendedControls() {
  CControlFactory* factory = CControlFactory::GetInstance();
  for (const ControlClass& entry : ExtendedControlClasses()) factory->RegisterControl(entry.name, entry.create);
}

}  // namespace DuiLib
