/*
 * Makes a list into the root of a menu. The header is hidden at construction, and the item methods
 * refuse any control without the "MenuElement" interface. Adding an item first hides the menu
 * items nested inside it, so they show only when its submenu opens. EstimateSize measures the
 * widest visible item and the sum of their heights, then fixes every visible item to that width.
 */
#include "ui/ext/menu/menu.h"

#include <algorithm>

#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/list/list_header.h"

namespace DuiLib {

namespace {

bool IsMenuItem(CControlUI* c) { return c && c->GetInterface(L"MenuElement") != nullptr; }

// Sub-items stay out of sight until their submenu opens.
void HideSubItems(CControlUI* item) {
  // An item without a Container interface has nothing to hide. SetInternVisible is used so each
  // sub-item's own visible flag is left alone.
  auto* container = static_cast<CContainerUI*>(item->GetInterface(L"Container"));
  if (!container) return;
  for (int i = 0; i < container->GetCount(); ++i) {
    CControlUI* child = container->GetItemAt(i);
    if (IsMenuItem(child)) child->SetInternVisible(false);
  }
}

}  // namespace

CMenuUI::CMenuUI() { GetHeader()->SetVisible(false); }

CMenuUI::~CMenuUI() = default;

CControlUI* CMenuUI::Create() { return new CMenuUI; }

const wchar_t* CMenuUI::GetClass() const { return L"MenuUI"; }

void* CMenuUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"Menu")) return this;
  return CListUI::GetInterface(name);
}

os::SIZE CMenuUI::EstimateSize(os::SIZE available) {
  int width = 0, height = 0;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* item = GetItemAt(i);
    // Hidden items add neither width nor height.
    if (!item->IsVisible()) continue;
    const os::SIZE sz = item->EstimateSize(available);
    width = std::max<int>(width, sz.cx);
    height += sz.cy;
  }
  // The estimated width is scaled, so it is divided back before SetFixedWidth; at scale 150, a
  // width of 300 becomes 200. A scale of 0 leaves the width as it is, and with no manager the
  // scale is 100.
  const int scale = manager_ ? manager_->GetDPIObj()->GetScale() : 100;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* item = GetItemAt(i);
    if (item->IsVisible()) item->SetFixedWidth(scale > 0 ? width * 100 / scale : width);
  }
  return os::SIZE{width, height};
}

// Returns -1 for a child that is not a menu item, even if it is in the list.
int CMenuUI::GetItemIndex(CControlUI* control) const {
  if (!IsMenuItem(control)) return -1;
  return CListUI::GetItemIndex(control);
}

bool CMenuUI::SetItemIndex(CControlUI* control, int index) {
  if (!IsMenuItem(control)) return false;
  return CListUI::SetItemIndex(control, index);
}

bool CMenuUI::Add(CControlUI* control) {
  if (!IsMenuItem(control)) return false;
  HideSubItems(control);
  return CListUI::Add(control);
}

bool CMenuUI::AddAt(CControlUI* control, int index) {
  if (!IsMenuItem(control)) return false;
  HideSubItems(control);
  return CListUI::AddAt(control, index);
}

bool CMenuUI::Remove(CControlUI* control) {
  if (!IsMenuItem(control)) return false;
  return CListUI::Remove(control);
}

}  // namespace DuiLib
