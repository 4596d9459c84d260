// A menu item's events, check state, command record and submenu.
#include "ui/ext/menu/menu_element.h"

#include <algorithm>
#include <cwchar>

#include "os/gui/text/text_out.h"
#include "os/gui/window/defs.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/base/attribute_values.h"
#include "ui/base/ui_string_ptr_map.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/menu/menu.h"
#include "ui/ext/menu/menu_command.h"
#include "ui/ext/menu/menu_observer.h"
#include "ui/ext/menu/menu_wnd.h"
#include "ui/render/dpi_scaler.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

namespace {

bool IsMenuItem(CControlUI* c) { return c && c->GetInterface(L"MenuElement") != nullptr; }

// Copies text into a field, cut so that the field keeps its terminator.
template <std::size_t N>
void CopyField(wchar_t (&field)[N], const CUIString& text) {
  // wcsncpy does not terminate the field when the text has N - 1 or more characters, so the next
  // line does it. A 300-character name is cut to 255 in a 256 field.
  std::wcsncpy(field, text.GetData(), N - 1);
  field[N - 1] = L'\0';
}

// Returns null when the control has no manager.
os::HWND PaintWindowOf(const CControlUI* c) { return c->GetManager() ? c->GetManager()->GetPaintWindow() : nullptr; }

}  // namespace

// Default size of 150 by 30, unscaled. SetLineType treats a height of 30 as not set.
CMenuElementUI::CMenuElementUI() { fixed_size_ = os::SIZE{150, 30}; }

CMenuElementUI::~CMenuElementUI() = default;

CControlUI* CMenuElementUI::Create() { return new CMenuElementUI; }

const wchar_t* CMenuElementUI::GetClass() const { return L"MenuElementUI"; }

void* CMenuElementUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"MenuElement")) return this;
  return CListContainerElementUI::GetInterface(name);
}

// Only children with the "MenuElement" interface count; other child controls do not.
bool CMenuElementUI::HasSubItems() const {
  for (int i = 0; i < items_.GetSize(); ++i) {
    if (IsMenuItem(ChildAt(i))) return true;
  }
  return false;
}

// Both flags are set because CMenuUI's Add cleared the intern visibility. Returns false when there
// are no sub-items.
bool CMenuElementUI::ShowSubItems() {
  bool any = false;
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = ChildAt(i);
    if (!IsMenuItem(child)) continue;
    child->SetVisible(true);
    child->SetInternVisible(true);
    any = true;
  }
  return any;
}

// The check state is kept in the observer's map under the item's name, not in the item. Items with
// the same name share one state, and an unnamed item always reads as unchecked.
bool CMenuElementUI::GetChecked() const {
  CUIStringPtrMap* map = GetMenuObserver().GetMenuCheckInfo();
  if (name_.IsEmpty() || !map) return false;
  const auto* info = static_cast<const MenuCheckInfo*>(map->Find(name_.GetData()));
  return info && info->bChecked;
}

void CMenuElementUI::SetChecked(bool checked) {
  CUIStringPtrMap* map = GetMenuObserver().GetMenuCheckInfo();
  if (name_.IsEmpty() || !map) return;
  if (auto* info = static_cast<MenuCheckInfo*>(map->Find(name_.GetData()))) {
    info->bChecked = checked;
    return;
  }
  // A new record goes into the map. It is freed here if Insert refuses it.
  auto* info = new MenuCheckInfo;
  CopyField(info->szName, name_);
  info->bChecked = checked;
  if (!map->Insert(name_.GetData(), info)) delete info;
}

void CMenuElementUI::SetLineType() {
  draw_line_ = true;
  // Only a zero height or the default 30 shrinks to 6; any other height is kept. The separator
  // then takes no mouse input and is disabled.
  if (fixed_size_.cy == 0 || fixed_size_.cy == 30) SetFixedHeight(6);
  SetMouseChildEnabled(false);
  SetMouseEnabled(false);
  SetEnabled(false);
}

void CMenuElementUI::CreateMenuWnd() {
  // An item has at most one submenu at a time.
  if (sub_menu_) return;
  sub_menu_ = new CMenuWnd;
  GetMenuObserver().Broadcast({MenuCloseParam::kCloseBelow, PaintWindowOf(this)});
  sub_menu_->Init(this, L"", os::POINT{}, nullptr, nullptr, 6);
}

void CMenuElementUI::SubMenuGone() {
  // Clears the pointer so a later hover, Right key or release can open a new submenu, and drops
  // the pushed look.
  sub_menu_ = nullptr;
  state_.button_state &= ~UISTATE_PUSHED;
  Invalidate();
}

void CMenuElementUI::SelectInOwner(int index) {
  if (state_.owner) state_.owner->SelectItem(index, true);
}

void CMenuElementUI::PostCommand() {
  CPaintManagerUI* app = GetMenuObserver().GetManager();
  const os::HWND own = PaintWindowOf(this);
  // Nothing is posted without the observer's manager or a live window of this item. Nothing is
  // posted while this menu's window is closing either.
  if (!app || !own || !os::IsWindow(own)) return;
  CControlUI* root = manager_->GetRoot();
  auto* menu = root ? static_cast<CMenuUI*>(root->GetInterface(L"Menu")) : nullptr;
  if (menu && menu->GetMenuWnd() && menu->GetMenuWnd()->IsClosing()) return;
  auto command = std::make_unique<MenuCommand>();
  CopyField(command->szName, name_);
  CopyField(command->szUserData, GetUserData());
  CopyField(command->szText, GetText());
  command->bChecked = GetChecked() ? 1 : 0;
  // On success the receiver owns the record through wParam and takes it back with TakeMenuCommand.
  // If posting fails, the unique_ptr frees it.
  if (os::PostMessageW(app->GetPaintWindow(), kMenuCommandMessage, reinterpret_cast<os::WPARAM>(command.get()),
                       reinterpret_cast<os::LPARAM>(this)))
    command.release();  // the receiver owns it now
}

void CMenuElementUI::DoEvent(UiEvent& event) {
  // While the item's submenu is open, nothing happens. An item with sub-items is selected and
  // opens its submenu. A leaf broadcasts kCloseBelow for its window and is then selected.
  const auto reach = [this] {
    if (sub_menu_) return;
    if (ShowSubItems()) {
      SelectInOwner(state_.index);
      CreateMenuWnd();
    } else {
      GetMenuObserver().Broadcast({MenuCloseParam::kCloseBelow, PaintWindowOf(this)});
      SelectInOwner(state_.index);
    }
  };
  switch (event.Type) {
    case UIEVENT_MOUSEENTER:
      CListContainerElementUI::DoEvent(event);
      reach();
      return;
    case UIEVENT_KEYDOWN:
      // Right arrow acts like a hover; any other key goes to the base handler.
      if (event.chKey == os::VK_RIGHT) {
        reach();
        return;
      }
      break;
    case UIEVENT_MOUSELEAVE:
      // Leaving a leaf clears the owner's selection. An item with sub-items stays selected.
      if (!HasSubItems()) SelectInOwner(-1);
      break;
    case UIEVENT_BUTTONUP: {
      // A disabled item, such as a separator, ignores the release entirely.
      if (!IsEnabled()) return;
      CListContainerElementUI::DoEvent(event);
      if (sub_menu_) return;
      if (HasSubItems()) {
        CreateMenuWnd();
        return;
      }
      // Only check items keep a check state.
      if (check_item_) SetChecked(!GetChecked());
      const os::HWND own = PaintWindowOf(this);
      PostCommand();
      GetMenuObserver().Broadcast({MenuCloseParam::kCloseAll, own});
      return;
    }
    default:
      break;
  }
  CListContainerElementUI::DoEvent(event);
}

void CMenuElementUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const auto is = [name](const wchar_t* expected) { return IsAttributeName(name, expected); };
  if (is(L"icon")) {
    SetIcon(value);
  } else if (is(L"iconsize")) {
    SetIconSize(ParseSizeValue(value));
  } else if (is(L"checkitem")) {
    SetCheckItem(IsTrueValue(value));
  } else if (is(L"ischeck")) {
    // "ischeck" only sets a first value: if the map already has an entry under this name, compared
    // without case, the stored state wins. SetChecked needs name_, so "name" must come before
    // "ischeck".
    CUIStringPtrMap* map = GetMenuObserver().GetMenuCheckInfo();
    if (!map) return;
    for (int i = 0; i < map->GetSize(); ++i) {
      if (const wchar_t* key = map->GetAt(i); key && name_.CompareNoCase(key) == 0) return;
    }
    SetChecked(IsTrueValue(value));
  } else if (is(L"linetype")) {
    if (IsTrueValue(value)) SetLineType();
  } else if (is(L"expland")) {
    SetShowExplandIcon(IsTrueValue(value));
  } else if (is(L"linecolor")) {
    SetLineColor(ParseColourValue(value, false));
  } else if (is(L"linepadding")) {
    SetLinePadding(ParseRectValue(value));
  } else if (is(L"height")) {
    SetFixedHeight(ParseIntValue(value));
  } else {
    CListContainerElementUI::SetAttribute(name, value);
  }
}

os::SIZE CMenuElementUI::EstimateSize(os::SIZE available) {
  const os::SIZE fixed = ScaleSize(fixed_size_);
  os::SIZE size{0, 0};
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = ChildAt(i);
    if (!child->IsVisible()) continue;
    const os::SIZE sz = child->EstimateSize(available);
    size.cy += sz.cy;
    size.cx = std::max<int>(size.cx, sz.cx);
  }
  // With no visible child, the size comes from measuring the text. The measuring rect is 9999 tall
  // and as wide as the larger of the available and fixed widths, less the padding; the padding is
  // then added back.
  if (size.cy == 0 && manager_ && state_.owner) {
    const ListInfo& info = *state_.owner->GetListInfo();
    const os::RECT pad = ScaleRect(info.rcTextPadding);
    os::RECT rc{0, 0, std::max<int>(available.cx, fixed_size_.cx), 9999};
    rc.left += pad.left;
    rc.right -= pad.right;
    const unsigned style = info.uTextStyle | os::DT_CALCRECT;
    const CUIString text = GetText();
    if (info.bShowHtml) {
      int links = 0;
      CRenderEngine::DrawHtmlText(manager_->GetPaintDC(), manager_, rc, text.GetData(), 0, nullptr, nullptr, links,
                                  info.nFont, style);
    } else {
      CRenderEngine::DrawText(manager_->GetPaintDC(), manager_, rc, text.GetData(), 0, info.nFont, style);
    }
    size.cx = rc.right - rc.left + pad.left + pad.right;
    size.cy = rc.bottom - rc.top + pad.top + pad.bottom;
  }
  // A fixed height overrides the measured one. The width is at least the unscaled fixed width, 150
  // by default.
  if (fixed.cy != 0) size.cy = fixed.cy;
  size.cx = std::max<int>(size.cx, fixed_size_.cx);
  return size;
}

bool CMenuElementUI::DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop) {
  os::RECT shown{};
  if (!os::IntersectRect(&shown, &paint, &pos_)) return true;
  const os::SIZE fixed = ScaleSize(fixed_size_);
  // A separator draws only a 1-pixel line at half the scaled fixed height, inset by the line
  // padding. With a height of 6 at scale 100, the line sits at pos_.top + 3.
  if (draw_line_) {
    const os::RECT pad = ScaleRect(line_padding_);
    const int y = pos_.top + fixed.cy / 2;
    CRenderEngine::DrawLine(dc, {pos_.left + pad.left, y, pos_.right - pad.right, y}, 1, line_colour_);
    return true;
  }
  CRenderClip clip;
  CRenderClip::GenerateClip(dc, shown, clip);
  DrawItemBk(dc, pos_);
  DrawItemText(dc, pos_);
  DrawItemIcon(dc);
  DrawItemExpland(dc);
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = ChildAt(i);
    if (child == stop) return false;
    // Sub-items are skipped here because they are painted in the submenu. Reaching stop returns
    // false, which ends painting.
    if (IsMenuItem(child) || !child->IsVisible()) continue;
    if (!child->Paint(dc, paint, stop)) return false;
  }
  return true;
}

void CMenuElementUI::DrawItemText(os::HDC dc, const os::RECT& rc) {
  const CUIString text = GetText();
  if (text.IsEmpty() || !state_.owner || !manager_) return;
  const ListInfo& info = *state_.owner->GetListInfo();
  const os::RECT pad = ScaleRect(info.rcTextPadding);
  os::RECT r{rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
  const std::uint32_t colour = state_.TextColour(this);
  const unsigned style = info.uTextStyle | os::DT_SINGLELINE;
  if (info.bShowHtml) {
    int links = 0;
    CRenderEngine::DrawHtmlText(dc, manager_, r, text.GetData(), colour, nullptr, nullptr, links, info.nFont, style);
  } else {
    CRenderEngine::DrawText(dc, manager_, r, text.GetData(), colour, info.nFont, style);
  }
}

void CMenuElementUI::DrawItemIcon(os::HDC dc) {
  // A check item draws its icon only while it is checked.
  if (icon_.IsEmpty() || (check_item_ && !GetChecked()) || !state_.owner) return;
  const os::SIZE icon = ScaleSize(icon_size_);
  const int left = Scale(state_.owner->GetListInfo()->rcTextPadding.left);
  // The icon is centred across the left text padding and down the fixed height. With padding 30, a
  // 16 by 16 icon and height 30 at scale 100, dest is 7,7,23,23.
  const int x = (left - icon.cx) / 2, y = (Scale(fixed_size_.cy) - icon.cy) / 2;
  CUIString modifier;
  modifier.FormatShort(L"dest='%d,%d,%d,%d'", x, y, x + static_cast<int>(icon.cx), y + static_cast<int>(icon.cy));
  DrawImage(dc, icon_.GetData(), modifier.GetData());
}

void CMenuElementUI::DrawItemExpland(os::HDC dc) {
  if (!show_expand_ || !manager_) return;
  const wchar_t* image = manager_->GetDefaultAttributeList(L"ExplandIcon");
  if (!image) return;
  const ImageInfo* info = manager_->GetImageEx(image);
  if (!info) return;
  const os::SIZE fixed = ScaleSize(fixed_size_);
  // The arrow sits a third of 20 (scaled) in from the right of the fixed width, centred
  // vertically; the image's width is nX and its height nY. At scale 100, with 150 by 30 and an 8
  // by 12 image, dest is {136, 9, 144, 21}, and it is then scaled back.
  const int m = Scale(20) / 3;
  os::RECT dest{fixed.cx - info->nX - m, (fixed.cy - info->nY) / 2, fixed.cx - m, (fixed.cy - info->nY) / 2 + info->nY};
  manager_->GetDPIObj()->ScaleBackRect(&dest);
  CUIString modifier;
  modifier.FormatShort(L"dest='%d,%d,%d,%d'", static_cast<int>(dest.left), static_cast<int>(dest.top),
                       static_cast<int>(dest.right), static_cast<int>(dest.bottom));
  DrawImage(dc, image, modifier.GetData());
}

}  // namespace DuiLib
