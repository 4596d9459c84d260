/*
 * Gives a list header cell column rules and an optional check box. SetAttribute reads the three
 * rule flags itself, offers any other name to the box, and passes names the box refuses to the
 * header item. When the column is checkable, DoEvent shows events to the box before the header
 * item sees them. A press released inside the box flips it and sends "listheaditemchecked" with
 * the cell's index in its header as wParam and the new state as lParam. Painting draws the box
 * over the state images and moves the caption right by the box width.
 */
#include "ui/ext/listex/list_container_header_item.h"

#include "os/gui/text/text_out.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

CControlUI* CListContainerHeaderItemUI::Create() { return new CListContainerHeaderItemUI; }

const wchar_t* CListContainerHeaderItemUI::GetClass() const { return L"ListContainerHeaderItemUI"; }

void* CListContainerHeaderItemUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"ListContainerHeaderItem")) return this;
  return CListHeaderItemUI::GetInterface(name);
}

void CListContainerHeaderItemUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (IsAttributeName(name, L"editable"))
    editable_ = IsTrueValue(value);
  else if (IsAttributeName(name, L"comboable"))
    comboable_ = IsTrueValue(value);
  else if (IsAttributeName(name, L"checkable"))
    checkable_ = IsTrueValue(value);
  else if (!box_.SetAttribute(name, value))
    CListHeaderItemUI::SetAttribute(name, value);
}

void CListContainerHeaderItemUI::DoEvent(UiEvent& event) {
  // The box sees mouse events only while the cell accepts the mouse; every other event type always
  // reaches it.
  if (checkable_ && (IsMouseEnabled() || !IsMouseEvent(event.Type))) {
    bool handled = false;
    if (box_.HandleMouse(this, event, true, &handled) && parent_) {
      auto* header = static_cast<CContainerUI*>(parent_->GetInterface(L"Container"));
      // The index is -1 when the parent has no Container interface. CListExUI::Notify checks the
      // sender's parent and reads only lParam.
      const int index = header ? header->GetItemIndex(this) : -1;
      if (manager_)
        manager_->SendNotify(this, L"listheaditemchecked", static_cast<os::WPARAM>(index), box_.GetCheck() ? 1 : 0);
    }
    // When the box used the event, the header item's own handling is skipped.
    if (handled) return;
  }
  CListHeaderItemUI::DoEvent(event);
}

void CListContainerHeaderItemUI::PaintStatusImage(os::HDC dc) {
  CListHeaderItemUI::PaintStatusImage(dc);
  if (checkable_) box_.Paint(this, dc);
}

void CListContainerHeaderItemUI::PaintText(os::HDC dc) {
  // A zero colour counts as unset and is replaced by the manager's default, which then stays in
  // text_colour_.
  if (text_colour_ == 0 && manager_) text_colour_ = manager_->GetDefaultFontColor();
  const CUIString text = GetText();
  if (text.IsEmpty() || !manager_) return;
  os::RECT rc{pos_.left + text_padding_.left, pos_.top + text_padding_.top, pos_.right - text_padding_.right,
              pos_.bottom - text_padding_.bottom};
  // The caption starts after the box. With a left text padding of 4 and a box width of 16, the
  // text begins 20 pixels in from pos_.left.
  if (checkable_) rc.left += box_.Width();
  const unsigned style = text_style_ | os::DT_SINGLELINE;
  if (show_html_) {
    int links = 0;
    CRenderEngine::DrawHtmlText(dc, manager_, rc, text.GetData(), text_colour_, nullptr, nullptr, links, font_, style);
  } else {
    CRenderEngine::DrawText(dc, manager_, rc, text.GetData(), text_colour_, font_, style);
  }
}

}  // namespace DuiLib
