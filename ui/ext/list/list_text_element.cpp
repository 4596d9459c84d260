// The row of column texts with links.
#include <algorithm>

#include "os/gui/window/defs.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/list/list_element.h"
#include "ui/render/render_engine.h"
#include "ui/render/resource_manager.h"

namespace DuiLib {

CListTextElementUI::~CListTextElementUI() {
  // texts_ owns one heap CUIString per column, and slots never set hold null.
  for (int i = 0; i < texts_.GetSize(); ++i) delete static_cast<CUIString*>(texts_.GetAt(i));
}

CControlUI* CListTextElementUI::Create() { return new CListTextElementUI; }

const wchar_t* CListTextElementUI::GetClass() const { return L"ListTextElementUI"; }

void* CListTextElementUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"ListTextElement")) return this;
  return CListLabelElementUI::GetInterface(name);
}

std::uint32_t CListTextElementUI::GetControlFlags() const {
  // The cursor flag is added only while an enabled row has links from its last paint.
  return (IsEnabled() && link_count_ > 0) ? 4 | UIFLAG_SETCURSOR : 4;
}

void CListTextElementUI::SetOwner(CControlUI* owner) {
  CListLabelElementUI::SetOwner(owner);
  // owner_list_ is set only for owners that expose "IList"; for other owners SetText does nothing
  // and no cell text is drawn.
  owner_list_ = owner ? static_cast<IListUI*>(owner->GetInterface(L"IList")) : nullptr;
}

CUIString CListTextElementUI::GetText(int column) const {
  const auto* text = static_cast<const CUIString*>(texts_.GetAt(column));
  if (!text) return CUIString();
  // With resource text, the stored string is a key looked up in the resource manager.
  if (IsResourceText()) return CResourceManager::GetInstance()->GetText(text->GetData());
  return *text;
}

void CListTextElementUI::SetText(int column, const wchar_t* text) {
  if (!owner_list_) return;
  const ListInfo* info = owner_list_->GetListInfo();
  // Columns outside the owner's current column count are ignored.
  if (column < 0 || column >= info->nColumns) return;
  while (texts_.GetSize() < info->nColumns) texts_.Add(nullptr);
  auto* stored = static_cast<CUIString*>(texts_.GetAt(column));
  if (stored) {
    // An unchanged text, with null counted as empty, returns without a repaint.
    if (*stored == (text ? text : L"")) return;
    *stored = text;
  } else {
    // A null text for a column never set leaves the slot empty.
    if (!text) return;
    texts_.SetAt(column, new CUIString(text));
  }
  InvalidateListItem();
}

// The horizontal edges come from the header column and the vertical edges from the row; the
// padding here is not DPI-scaled, unlike ListItemState::DrawText.
os::RECT CListTextElementUI::CellTextRect(int column, const os::RECT& rc) const {
  const ListInfo& info = *owner_list_->GetListInfo();
  const os::RECT& c = info.rcColumn[column];
  return os::RECT{c.left + info.rcTextPadding.left, rc.top + info.rcTextPadding.top, c.right - info.rcTextPadding.right,
                  rc.bottom - info.rcTextPadding.bottom};
}

unsigned CListTextElementUI::CellTextStyle() const { return owner_list_->GetListInfo()->uTextStyle; }

// The link rects are the ones filled by the last DrawItemText, so hit tests reflect the last
// paint.
int CListTextElementUI::LinkAt(os::POINT pt) const {
  for (int i = 0; i < link_count_; ++i) {
    if (os::PtInRect(&link_rects_[i], pt)) return i;
  }
  return -1;
}

void CListTextElementUI::DoEvent(UiEvent& event) {
  // While the item ignores the mouse, mouse events go to the list so it can still scroll and
  // select.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (owner_list_)
      owner_list_->DoEvent(event);
    else
      CListLabelElementUI::DoEvent(event);
    return;
  }
  const int link = LinkAt(event.ptMouse);
  if (event.Type == UIEVENT_SETCURSOR && link >= 0) {
    os::SetCursor(os::LoadCursorW(nullptr, os::IDC_HAND));
    return;
  }
  if (event.Type == UIEVENT_BUTTONUP && IsEnabled() && link >= 0) {
    // "link" carries the link's index across all columns in wparam.
    if (manager_) manager_->SendNotify(this, L"link", static_cast<os::WPARAM>(link));
    return;
  }
  if (link_count_ > 0) {
    // The row is repainted when the hovered link changes, so the link's hover look follows the
    // pointer.
    if (event.Type == UIEVENT_MOUSEMOVE && link != hover_link_) {
      InvalidateListItem();
      hover_link_ = link;
    } else if (event.Type == UIEVENT_MOUSELEAVE && hover_link_ >= 0) {
      InvalidateListItem();
      hover_link_ = -1;
    }
  }
  CListLabelElementUI::DoEvent(event);
}

os::SIZE CListTextElementUI::EstimateSize(os::SIZE available) {
  // A fixed height returns the fixed size, width included, without measuring the font.
  if (GetFixedHeight() != 0) return GetFixedSize();
  os::SIZE size{GetFixedWidth(), 0};
  if (state_.owner && manager_) {
    const ListInfo& info = *state_.owner->GetListInfo();
    // Example: a font 16 pixels tall with a top and bottom padding of 2 gives a row height of 16 +
    // 8 + 2 + 2 = 28.
    size.cy = manager_->GetFontInfo(info.nFont)->tm.tmHeight + 8 + info.rcTextPadding.top + info.rcTextPadding.bottom;
  }
  (void)available;
  return size;
}

void CListTextElementUI::DrawItemText(os::HDC dc, const os::RECT& rc) {
  if (!owner_list_ || !manager_) return;
  const ListInfo& info = *owner_list_->GetListInfo();
  // Links are collected again on every paint.
  link_count_ = 0;
  int capacity = kMaxLinks;
  IListTextProvider* provider = owner_list_->GetTextProvider();
  auto* list_control = provider ? dynamic_cast<CControlUI*>(owner_list_) : nullptr;
  // The state codes are the ones IListTextProvider documents: 3 disabled, 2 selected, 1 hot, 0
  // normal.
  const int state = !IsEnabled() ? 3 : state_.selected ? 2 : IsHot() ? 1 : 0;
  for (int j = 0; j < info.nColumns && j < kMaxListColumns; ++j) {
    os::RECT r = CellTextRect(j, rc);
    CUIString text;
    std::uint32_t colour = 0;
    if (provider) {
      text = provider->GetCellText(list_control, state_.index, j);
      colour = provider->GetCellTextColor(list_control, state_.index, j, state);
    } else {
      text = GetText(j);
      colour = state_.TextColour(this);
    }
    if (info.bShowHtml) {
      // found goes in as the number of free slots and comes back as the links this column filled,
      // written from slot link_count_. Example: after 3 links in column 0, column 1 starts at slot
      // 3 with kMaxLinks - 3 slots.
      int found = capacity;
      CRenderEngine::DrawHtmlText(dc, manager_, r, text.GetData(), colour, &link_rects_[link_count_],
                                  &link_targets_[link_count_], found, info.nFont, CellTextStyle());
      // Clamping keeps link_count_ within kMaxLinks whatever the renderer returns.
      link_count_ += std::clamp(found, 0, capacity);
      capacity = kMaxLinks - link_count_;
    } else {
      CRenderEngine::DrawText(dc, manager_, r, text.GetData(), colour, info.nFont, CellTextStyle());
    }
  }
  // The slots beyond this paint's links are cleared so that rects from an earlier paint cannot
  // match LinkAt.
  for (int i = link_count_; i < kMaxLinks; ++i) {
    link_rects_[i] = os::RECT{};
    link_targets_[i].Empty();
  }
}

}  // namespace DuiLib
