/*
 * Base of every control. It holds the position, the sizes stored unscaled (the getters scale them
 * through the manager's DPI object), the visibility and enabled flags, the text with optional
 * resource lookup, and owned custom attribute strings. Changes travel up in two ways: Invalidate
 * repaints the position clipped by every ancestor, and NeedParentUpdate asks the parent and the
 * manager for a relayout. Events pass OnEvent and then DoEvent, and what a control does not handle
 * bubbles to its parent's DoEvent. Most setters return early when nothing changes, so they do not
 * repaint.
 */
#include "ui/core/control.h"

#include <algorithm>

#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"
#include "ui/render/resource_manager.h"

namespace DuiLib {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
  // The destroy callback runs while the control is still whole, before the attribute strings are
  // freed and the manager forgets it.
  if (OnDestroy) OnDestroy(this);
  RemoveAllCustomAttributes();
  if (manager_) manager_->ForgetControl(this);
}

CControlUI* CControlUI::Create() { return new CControlUI; }

CUIString CControlUI::GetName() const { return name_; }
void CControlUI::SetName(const wchar_t* name) { name_ = name; }
const wchar_t* CControlUI::GetClass() const { return L"ControlUI"; }

void* CControlUI::GetInterface(const wchar_t* name) {
  // Name matching ignores case. Any other name ends the derived classes' chain with nullptr.
  if (name && CUIString(name).CompareNoCase(L"Control") == 0) return this;
  return nullptr;
}

std::uint32_t CControlUI::GetControlFlags() const { return 0; }
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }
CPaintManagerUI* CControlUI::GetManager() const { return manager_; }

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  manager_ = manager;
  parent_ = parent;
  // Init runs only with the init flag and a parent, so a root control is not initialised here.
  if (init && parent_) Init();
}

CControlUI* CControlUI::GetParent() const { return parent_; }

CUIString CControlUI::GetText() const {
  // With resource text on, text_ is a key, and the shown text comes from the resource manager.
  if (!resource_text_) return text_;
  return CResourceManager::GetInstance()->GetText(text_.GetData());
}

void CControlUI::SetText(const wchar_t* text) {
  // The comparison uses the stored, already-replaced text. "a{\n}b" is stored as a real line
  // break, so setting it again stores and repaints again.
  if (text_ == text) return;
  text_ = text;
  text_.Replace(L"{\\n}", L"\n");
  Invalidate();
}

bool CControlUI::IsResourceText() const { return resource_text_; }
void CControlUI::SetResourceText(bool resource) {
  if (resource_text_ == resource) return;
  resource_text_ = resource;
  Invalidate();
}
bool CControlUI::IsDragEnabled() const { return drag_enabled_; }
void CControlUI::SetDragEnable(bool enable) { drag_enabled_ = enable; }
bool CControlUI::IsDropEnabled() const { return drop_enabled_; }
void CControlUI::SetDropEnable(bool enable) { drop_enabled_ = enable; }
bool CControlUI::IsRichEvent() const { return rich_event_; }
void CControlUI::SetRichEvent(bool enable) { rich_event_ = enable; }

// ---- Geometry ---------------------------------------------------------------

int CControlUI::Scale(int value) const { return manager_ ? manager_->GetDPIObj()->Scale(value) : value; }

os::RECT CControlUI::ScaleRect(os::RECT rect) const {
  if (manager_) manager_->GetDPIObj()->ScaleRect(&rect);
  return rect;
}

os::SIZE CControlUI::ScaleSize(os::SIZE size) const {
  if (manager_) manager_->GetDPIObj()->ScaleSize(&size);
  return size;
}

os::RECT CControlUI::GetRelativePos() const {
  // Without a parent, the relative position is the empty rectangle.
  if (!parent_) return os::RECT{};
  os::RECT r = pos_;
  const os::RECT& parent = parent_->GetPos();
  os::OffsetRect(&r, -parent.left, -parent.top);
  return r;
}

os::RECT CControlUI::GetClientPos() const { return pos_; }
const os::RECT& CControlUI::GetPos() const { return pos_; }

void CControlUI::SetPos(os::RECT rc, bool need_invalidate) {
  // An inverted rectangle collapses to zero size. For example, left 10 and right 5 become 10..10.
  rc.right = std::max(rc.left, rc.right);
  rc.bottom = std::max(rc.top, rc.bottom);
  // The repaint area starts from the old position, unless that was empty, so both old and new
  // places get repainted.
  os::RECT area = os::IsRectEmpty(&pos_) ? rc : pos_;
  pos_ = rc;
  if (!manager_) return;
  // The flag stops an OnSize handler that calls SetPos again from recursing.
  if (!in_size_event_) {
    in_size_event_ = true;
    if (OnSize) OnSize(this);
    in_size_event_ = false;
  }
  // Being placed satisfies any pending layout request of this control.
  update_needed_ = false;
  if (!need_invalidate || !IsVisible()) return;
  area = os::RECT{std::min(area.left, pos_.left), std::min(area.top, pos_.top), std::max(area.right, pos_.right),
                  std::max(area.bottom, pos_.bottom)};
  // Each ancestor clips the area. An invisible ancestor, or no overlap, means nothing is
  // repainted.
  for (CControlUI* p = parent_; p; p = p->GetParent()) {
    if (!p->IsVisible()) return;
    const os::RECT& parent_pos = p->GetPos();
    if (!os::IntersectRect(&area, &area, &parent_pos)) return;
  }
  manager_->Invalidate(area);
}

void CControlUI::Move(os::SIZE offset, bool /*need_invalidate*/) {
  // The offset adds to the unscaled fixed position, and the parent relayouts to apply it.
  fixed_xy_.cx += offset.cx;
  fixed_xy_.cy += offset.cy;
  NeedParentUpdate();
}

int CControlUI::GetWidth() const { return pos_.right - pos_.left; }
int CControlUI::GetHeight() const { return pos_.bottom - pos_.top; }
int CControlUI::GetX() const { return pos_.left; }
int CControlUI::GetY() const { return pos_.top; }

// Padding is stored unscaled and returned scaled.
os::RECT CControlUI::GetPadding() const { return ScaleRect(padding_); }
void CControlUI::SetPadding(os::RECT padding) {
  padding_ = padding;
  NeedParentUpdate();
}

os::SIZE CControlUI::GetFixedXY() const { return ScaleSize(fixed_xy_); }
void CControlUI::SetFixedXY(os::SIZE xy) {
  fixed_xy_ = xy;
  NeedParentUpdate();
}

os::SIZE CControlUI::GetFixedSize() const { return ScaleSize(fixed_size_); }
int CControlUI::GetFixedWidth() const { return Scale(fixed_size_.cx); }
void CControlUI::SetFixedWidth(int cx) {
  // Negative sizes are ignored. A size of 0 is accepted and stored.
  if (cx < 0) return;
  fixed_size_.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetFixedHeight() const { return Scale(fixed_size_.cy); }
void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  fixed_size_.cy = cy;
  NeedParentUpdate();
}

namespace {
// The min/max setters: a negative or unchanged value is ignored.
bool StoreSize(int& field, int value) {
  // A layout request is made only when a value is actually stored.
  if (value < 0 || field == value) return false;
  field = value;
  return true;
}
}  // namespace

int CControlUI::GetMinWidth() const { return Scale(min_size_.cx); }
void CControlUI::SetMinWidth(int cx) {
  if (StoreSize(min_size_.cx, cx)) NeedParentUpdate();
}
int CControlUI::GetMaxWidth() const { return Scale(max_size_.cx); }
void CControlUI::SetMaxWidth(int cx) {
  if (StoreSize(max_size_.cx, cx)) NeedParentUpdate();
}
int CControlUI::GetMinHeight() const { return Scale(min_size_.cy); }
void CControlUI::SetMinHeight(int cy) {
  if (StoreSize(min_size_.cy, cy)) NeedParentUpdate();
}
int CControlUI::GetMaxHeight() const { return Scale(max_size_.cy); }
void CControlUI::SetMaxHeight(int cy) {
  if (StoreSize(max_size_.cy, cy)) NeedParentUpdate();
}

TPercentInfo CControlUI::GetFloatPercent() const { return float_percent_; }
void CControlUI::SetFloatPercent(TPercentInfo percent) {
  float_percent_ = percent;
  NeedParentUpdate();
}
void CControlUI::SetFloatAlign(std::uint32_t align) {
  float_align_ = align;
  NeedParentUpdate();
}
std::uint32_t CControlUI::GetFloatAlign() const { return float_align_; }

// The base estimate is just the scaled fixed size.
os::SIZE CControlUI::EstimateSize(os::SIZE /*available*/) { return GetFixedSize(); }

// ---- Text, tooltip and plain values ----------------------------------------------

CUIString CControlUI::GetToolTip() const {
  if (!resource_text_) return tooltip_;
  return CResourceManager::GetInstance()->GetText(tooltip_.GetData());
}

void CControlUI::SetToolTip(const wchar_t* text) {
  tooltip_ = text;
  // "<n>" in tooltips becomes CR LF.
  tooltip_.Replace(L"<n>", L"\r\n");
}

void CControlUI::SetToolTipWidth(int width) { tooltip_width_ = width; }
int CControlUI::GetToolTipWidth() const { return Scale(tooltip_width_); }
os::WORD CControlUI::GetCursor() const { return cursor_; }
void CControlUI::SetCursor(os::WORD cursor) {
  cursor_ = cursor;
  Invalidate();
}
wchar_t CControlUI::GetShortcut() const { return shortcut_; }
void CControlUI::SetShortcut(wchar_t ch) { shortcut_ = ch; }
bool CControlUI::IsContextMenuUsed() const { return menu_used_; }
void CControlUI::SetContextMenuUsed(bool used) { menu_used_ = used; }
const CUIString& CControlUI::GetUserData() const { return user_data_; }
void CControlUI::SetUserData(const wchar_t* text) { user_data_ = text; }
std::uintptr_t CControlUI::GetTag() const { return tag_; }
void CControlUI::SetTag(std::uintptr_t tag) { tag_ = tag; }

// ---- State ----------------------------------------------------------------------

bool CControlUI::IsVisible() const { return visible_ && intern_visible_; }

void CControlUI::SetVisible(bool visible) {
  if (visible_ == visible) return;
  // The relayout depends on effective visibility, which also needs intern_visible_. Showing a
  // control whose intern flag is off changes nothing visible, so no relayout is requested.
  const bool was_visible = IsVisible();
  visible_ = visible;
  // Any visibility change clears the focus flag. Hiding the focused control also takes the
  // manager's focus away.
  focused_ = false;
  if (!visible && manager_ && manager_->GetFocus() == this) manager_->SetFocus(nullptr);
  if (IsVisible() != was_visible) NeedParentUpdate();
}

// Intern visibility never requests a layout. It only gives up the focus when hiding.
void CControlUI::SetInternVisible(bool visible) {
  intern_visible_ = visible;
  if (!visible && manager_ && manager_->GetFocus() == this) manager_->SetFocus(nullptr);
}

bool CControlUI::IsEnabled() const { return enabled_; }
void CControlUI::SetEnabled(bool enable) {
  if (enabled_ == enable) return;
  enabled_ = enable;
  Invalidate();
}
bool CControlUI::IsMouseEnabled() const { return mouse_enabled_; }
void CControlUI::SetMouseEnabled(bool enable) { mouse_enabled_ = enable; }
bool CControlUI::IsKeyboardEnabled() const { return keyboard_enabled_; }
void CControlUI::SetKeyboardEnabled(bool enable) { keyboard_enabled_ = enable; }
bool CControlUI::IsFocused() const { return focused_; }
void CControlUI::SetFocus() {
  if (manager_) manager_->SetFocus(this);
}
bool CControlUI::IsFloat() const { return float_; }
void CControlUI::SetFloat(bool is_float) {
  if (float_ == is_float) return;
  float_ = is_float;
  NeedParentUpdate();
}

CControlUI* CControlUI::FindControl(FINDCONTROLPROC proc, void* data, std::uint32_t flags) {
  if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  // For hit tests, data must point at an os::POINT, and controls with the mouse off are never
  // found.
  if (flags & UIFIND_HITTEST) {
    if (!mouse_enabled_ || !data) return nullptr;
    if (!os::PtInRect(&pos_, *static_cast<const os::POINT*>(data))) return nullptr;
  }
  // The callback decides the result for this control.
  return proc(this, data);
}

// ---- Invalidation and layout requests -----------------------------------------------

void CControlUI::Invalidate() {
  // Hidden controls do not repaint. The area shrinks to what every ancestor shows.
  if (!IsVisible()) return;
  os::RECT area = pos_;
  for (CControlUI* p = parent_; p; p = p->GetParent()) {
    const os::RECT& parent_pos = p->GetPos();
    if (!os::IntersectRect(&area, &area, &parent_pos)) return;
  }
  if (manager_) manager_->Invalidate(area);
}

void CControlUI::NeedUpdate() {
  if (!IsVisible()) return;
  // The flag stays set until the next SetPos clears it.
  update_needed_ = true;
  Invalidate();
  if (manager_) manager_->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
  // A child's size or place is the parent's layout, so the parent relayouts and repaints. A root
  // asks for its own update.
  if (parent_) {
    parent_->NeedUpdate();
    parent_->Invalidate();
  } else {
    NeedUpdate();
  }
  if (manager_) manager_->NeedUpdate();
}

CUIString CControlUI::GetVirtualWnd() const {
  // An empty name is inherited from the nearest ancestor that has one.
  if (!virtual_wnd_.IsEmpty()) return virtual_wnd_;
  return parent_ ? parent_->GetVirtualWnd() : CUIString();
}

void CControlUI::SetVirtualWnd(const wchar_t* name) {
  virtual_wnd_ = name;
  if (manager_) manager_->SetUsedVirtualWnd(true);
}

// ---- Events ------------------------------------------------------------------------

void CControlUI::Init() {
  DoInit();
  if (OnInit) OnInit(this);
}

void CControlUI::DoInit() {}

void CControlUI::Event(UiEvent& event) {
  // The OnEvent callback can veto the event before DoEvent sees it.
  if (OnEvent(&event)) DoEvent(event);
}

void CControlUI::DoEvent(UiEvent& event) {
  switch (event.Type) {
    case UIEVENT_SETCURSOR: {
      // A cursor_ of 0 falls back to the default id.
      const os::WORD id = cursor_ ? cursor_ : 32512;
      os::SetCursor(os::LoadCursorW(nullptr, reinterpret_cast<const wchar_t*>(std::uintptr_t{id})));
      return;
    }
    case UIEVENT_SETFOCUS:
      focused_ = true;
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      focused_ = false;
      Invalidate();
      return;
    case UIEVENT_TIMER:
      if (manager_) manager_->SendNotify(this, L"timer", event.wParam, event.lParam);
      return;
    case UIEVENT_CONTEXTMENU:
      // Without menu use, the context menu bubbles to the parent.
      if (menu_used_) {
        if (manager_) manager_->SendNotify(this, L"menu", event.wParam, event.lParam);
        return;
      }
      break;
    default:
      break;
  }
  // Everything not returned above bubbles to the parent.
  if (parent_) parent_->DoEvent(event);
}

// ---- Helpers of derived controls ---------------------------------------------------------

void CControlUI::AddCustomAttribute(const wchar_t* name, const wchar_t* value) {
  // Empty names or values are ignored, and an existing name keeps its first value.
  if (!name || !*name || !value || !*value) return;
  if (custom_attributes_.Find(name)) return;
  auto* copy = new CUIString(value);
  // The table holds owned copies. A failed insert frees the copy at once.
  if (!custom_attributes_.Insert(name, copy)) delete copy;
}

const CUIString* CControlUI::GetCustomAttribute(const wchar_t* name) const {
  if (!name || !*name) return nullptr;
  return static_cast<const CUIString*>(custom_attributes_.Find(name, false));
}

void CControlUI::RemoveAllCustomAttributes() {
  for (int i = 0; i < custom_attributes_.GetSize(); ++i) {
    // The values are owned and freed here, before the table is resized.
    delete static_cast<CUIString*>(custom_attributes_.Find(custom_attributes_.GetAt(i), false));
  }
  custom_attributes_.Resize(83);
}

std::uint32_t CControlUI::GetAdjustColor(std::uint32_t colour) const {
  if (!color_hsl_) return colour;
  // These defaults are passed in and stay if GetHSL leaves them unchanged.
  short hue = 180;
  short saturation = 100;
  short lightness = 100;
  CPaintManagerUI::GetHSL(&hue, &saturation, &lightness);
  return CRenderEngine::AdjustColor(colour, hue, saturation, lightness);
}

bool CControlUI::SetTimer(os::UINT id, os::UINT elapse) {
  // Without a manager, no timer is set and false comes back.
  return manager_ ? manager_->SetTimer(this, id, elapse) : false;
}

void CControlUI::KillTimer(os::UINT id) {
  if (manager_) manager_->KillTimer(this, id);
}

}  // namespace DuiLib
