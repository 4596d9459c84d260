/*
 * Core of the rich edit control. It builds the text host once, the first time DoInit runs. Text,
 * selection, undo, clipboard and scroll requests all become messages through TxSendMessage. The
 * property setters always store the value, so they work before DoInit, and push it to the host
 * only once the host exists. Notifications from the text services come back through OnTxNotify and
 * become skin notifications or WM_NOTIFY. Until DoInit succeeds, host_ is null and every request
 * sent to the text services fails quietly.
 */
#include "ui/ext/richedit/rich_edit.h"

#include <cwchar>
#include <new>
#include <vector>

#include "os/gui/window/window_api.h"
#include "ui/base/attribute_values.h"
#include "ui/ext/richedit/txt_win_host.h"

namespace DuiLib {

CRichEditUI::CRichEditUI() = default;

// Releases the one host reference, then removes the message filter that DoInit added only when it
// got a host.
CRichEditUI::~CRichEditUI() {
  if (host_) {
    host_->Release();
    host_ = nullptr;
    if (manager_) manager_->RemoveMessageFilter(this);
  }
}

CControlUI* CRichEditUI::Create() { return new CRichEditUI; }

const wchar_t* CRichEditUI::GetClass() const { return L"RichEditUI"; }

void* CRichEditUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"RichEdit") == 0) return this;
  if (name && std::wcscmp(name, L"WantTab") == 0) return static_cast<IWantTabUI*>(this);
  return CContainerUI::GetInterface(name);
}

std::uint32_t CRichEditUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_SETCURSOR : 0; }

// ---- Creation -------------------------------------------------------------------------------

void CRichEditUI::CreateHost() {
  // Only the style gathered from the attributes and the stored text are set here, and these are
  // what the host is made with.
  os::CREATESTRUCTW create;
  create.style = static_cast<os::LONG>(style_);
  create.lpszName = text_.GetData();
  // If allocation or Init fails, host_ stays null and the control carries on as a plain container
  // that keeps its text.
  auto* host = new (std::nothrow) CTxtWinHost;
  if (!host) return;
  if (!host->Init(this, &create)) {
    delete host;
    return;
  }
  host_ = host;
}

void CRichEditUI::DoInit() {
  // inited_ is set even when host creation failed, so a failed host is never retried by a later
  // Init.
  if (inited_) return;
  CreateHost();
  if (host_) {
    // Transparency may have been set by an attribute before the host existed, so it is pushed now.
    if (transparent_) host_->SetTransparent(true);
    os::LRESULT ignored = 0;
    TxSendMessage(os::EM_SETLANGOPTIONS, 0, 0, &ignored);
    // Turns on the change, drop-files and link notifications that OnTxNotify relays.
    TxSendMessage(os::EM_SETEVENTMASK, 0, os::ENM_CHANGE | os::ENM_DROPFILES | os::ENM_LINK, &ignored);
    host_->ActivateInPlace(nullptr);
    if (manager_) {
      manager_->AddMessageFilter(this);
      // The caret blink timer runs at the system's blink period; the timer event toggles
      // draw_caret_.
      manager_->SetTimer(this, kCaretTimerId, os::GetCaretBlinkTime());
      // A control that was disabled before init starts with the disabled text colour.
      if (!IsEnabled()) host_->SetColor(manager_->GetDefaultDisabledColor());
    }
  }
  inited_ = true;
}

// ---- Text -----------------------------------------------------------------------------------

CUIString CRichEditUI::GetText() const {
  // Without a host the text services cannot be asked: the stored text is
  // the text.
  if (!host_) return text_;
  // Two steps: ask for the length in wide characters, then fetch into a buffer one longer. A
  // failure or a negative length falls back to the stored text.
  os::GETTEXTLENGTHEX length_query;
  length_query.flags = os::GTL_DEFAULT;
  length_query.codepage = os::CP_WIDE_TEXT;
  os::LRESULT length = 0;
  if (TxSendMessage(os::EM_GETTEXTLENGTHEX, reinterpret_cast<os::WPARAM>(&length_query), 0, &length) != os::S_OK ||
      length < 0)
    return text_;
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, 0);
  os::GETTEXTEX text_query;
  // cb counts bytes, two per wide character plus the terminator, so a 5-character text gives 12.
  text_query.cb = static_cast<os::DWORD>((length + 1) * 2);
  text_query.flags = os::GT_DEFAULT;
  text_query.codepage = os::CP_WIDE_TEXT;
  os::LRESULT copied = 0;
  TxSendMessage(os::EM_GETTEXTEX, reinterpret_cast<os::WPARAM>(&text_query),
                reinterpret_cast<os::LPARAM>(buffer.data()), &copied);
  // The buffer is zero-filled, so a failed fetch yields an empty string rather than garbage.
  return CUIString(buffer.data());
}

void CRichEditUI::SetText(const wchar_t* text) {
  // The stored copy is always refreshed, so GetText has an answer without a host. With a host, the
  // whole text is selected and replaced without undo.
  text_ = text ? text : L"";
  if (!host_) return;
  SetSel(0, -1);
  ReplaceSel(text_.GetData(), false);
}

// Answers 0 without a host, because the result is left untouched.
os::LRESULT CRichEditUI::GetTextLength(os::DWORD flags) const {
  os::GETTEXTLENGTHEX query;
  query.flags = flags;
  query.codepage = os::CP_WIDE_TEXT;
  os::LRESULT result = 0;
  TxSendMessage(os::EM_GETTEXTLENGTHEX, reinterpret_cast<os::WPARAM>(&query), 0, &result);
  return result;
}

os::LRESULT CRichEditUI::SetSel(long start, long end) {
  os::CHARRANGE range{static_cast<os::LONG>(start), static_cast<os::LONG>(end)};
  os::LRESULT result = 0;
  TxSendMessage(os::EM_EXSETSEL, 0, reinterpret_cast<os::LPARAM>(&range), &result);
  return result;
}

os::CHARRANGE CRichEditUI::GetSel() const {
  os::CHARRANGE range;
  os::LRESULT result = 0;
  TxSendMessage(os::EM_EXGETSEL, 0, reinterpret_cast<os::LPARAM>(&range), &result);
  return range;
}

os::LRESULT CRichEditUI::ReplaceSel(const wchar_t* text, bool can_undo) {
  os::LRESULT result = 0;
  TxSendMessage(os::EM_REPLACESEL, can_undo ? 1 : 0, reinterpret_cast<os::LPARAM>(text), &result);
  return result;
}

os::WORD CRichEditUI::GetSelectionType() const {
  os::LRESULT result = 0;
  TxSendMessage(os::EM_SELECTIONTYPE, 0, 0, &result);
  return static_cast<os::WORD>(result);
}

namespace {

// True only when the text services accepted the message and answered exactly 1. Without a host the
// send returns S_FALSE, so the answer is false.
bool AnswersOne(const CRichEditUI& edit, os::UINT msg) {
  os::LRESULT result = 0;
  return edit.TxSendMessage(msg, 0, 0, &result) == os::S_OK && result == 1;
}

}  // namespace

bool CRichEditUI::CanUndo() const { return host_ && AnswersOne(*this, os::EM_CANUNDO); }
bool CRichEditUI::CanRedo() const { return host_ && AnswersOne(*this, os::EM_CANREDO); }
bool CRichEditUI::Undo() { return host_ && AnswersOne(*this, os::EM_UNDO); }
bool CRichEditUI::Redo() { return host_ && AnswersOne(*this, os::EM_REDO); }

// These four ignore the result and do nothing without a host.
void CRichEditUI::Cut() {
  os::LRESULT result = 0;
  TxSendMessage(os::WM_CUT, 0, 0, &result);
}
void CRichEditUI::Copy() {
  os::LRESULT result = 0;
  TxSendMessage(os::WM_COPY, 0, 0, &result);
}
void CRichEditUI::Paste() {
  os::LRESULT result = 0;
  TxSendMessage(os::WM_PASTE, 0, 0, &result);
}
void CRichEditUI::Clear() {
  os::LRESULT result = 0;
  TxSendMessage(os::WM_CLEAR, 0, 0, &result);
}

// ---- Properties -----------------------------------------------------------------------------

void CRichEditUI::SetTransparent(bool transparent) {
  // Same pattern for each setter below: store the value, then apply it to the host if there is
  // one.
  transparent_ = transparent;
  if (host_) host_->SetTransparent(transparent);
}

void CRichEditUI::SetRich(bool rich) {
  rich_ = rich;
  if (host_) host_->SetRich(rich);
}

void CRichEditUI::SetFont(int font) {
  font_ = font;
  // The paint manager resolves the font index to a font, so without a manager only the index is
  // kept.
  if (host_ && manager_) host_->SetFont(manager_->GetFont(font));
}

void CRichEditUI::SetTextColor(std::uint32_t colour) {
  text_colour_ = colour;
  if (host_) host_->SetColor(colour);
}

void CRichEditUI::SetLimitText(int limit) {
  limit_text_ = limit;
  // A limit below 1 means the default: maxchar 0 or -5 both give 32767.
  if (host_) host_->SetMaxLength(limit < 1 ? 32767 : limit);
}

void CRichEditUI::SetMultiLine(bool multi_line) {
  // Only the stored style changes; nothing is sent to a host that already exists.
  style_ = multi_line ? (style_ | os::ES_MULTILINE) : (style_ & ~os::ES_MULTILINE);
}

// Padding is stored unscaled and scaled on every read.
os::RECT CRichEditUI::GetTextPadding() const { return ScaleRect(text_padding_); }

void CRichEditUI::SetTextPadding(os::RECT padding) {
  text_padding_ = padding;
  Invalidate();
}

void CRichEditUI::SetTipValue(const wchar_t* text) {
  tip_value_ = text ? text : L"";
  Invalidate();
}

void CRichEditUI::SetTipValueColor(const wchar_t* text) {
  tip_value_colour_ = ParseColourValue(text ? text : L"", false);
  Invalidate();
}

void CRichEditUI::SetNormalImage(const wchar_t* image) {
  normal_image_ = image ? image : L"";
  Invalidate();
}
void CRichEditUI::SetHotImage(const wchar_t* image) {
  hot_image_ = image ? image : L"";
  Invalidate();
}
void CRichEditUI::SetFocusedImage(const wchar_t* image) {
  focused_image_ = image ? image : L"";
  Invalidate();
}
void CRichEditUI::SetDisabledImage(const wchar_t* image) {
  disabled_image_ = image ? image : L"";
  Invalidate();
}

void CRichEditUI::SetEnabled(bool enable) {
  CContainerUI::SetEnabled(enable);
  // Enabled shows the stored text colour; disabled shows the paint manager's default disabled
  // colour.
  if (host_ && manager_) host_->SetColor(enable ? text_colour_ : manager_->GetDefaultDisabledColor());
}

// Calls CControlUI directly, so the container's own size estimate is skipped.
os::SIZE CRichEditUI::EstimateSize(os::SIZE available) { return CControlUI::EstimateSize(available); }

// ---- The text services ----------------------------------------------------------------------

os::HRESULT CRichEditUI::TxSendMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, os::LRESULT* result) const {
  // The caller's result is left unchanged.
  if (!host_) return os::S_FALSE;
  // GetKeyState is negative while Ctrl is down. For example, with want_ctrl_return_ false,
  // Ctrl+Enter becomes "return", while a plain Enter still reaches the text services if
  // want_return_ is true.
  if (msg == os::WM_KEYDOWN && wParam == static_cast<os::WPARAM>(os::VK_RETURN)) {
    const bool ctrl = os::GetKeyState(os::VK_CONTROL) < 0;
    if (!want_return_ || (ctrl && !want_ctrl_return_)) {
      // SendNotify takes a non-const control, hence the cast in this const method.
      if (manager_) manager_->SendNotify(const_cast<CRichEditUI*>(this), L"return", 0, 0, false);
      return os::S_OK;
    }
  }
  // With a host present, the message and its result go straight to the text services.
  return host_->GetTextServices()->TxSendMessage(msg, wParam, lParam, result);
}

// Always accepts the view change.
bool CRichEditUI::OnTxViewChanged(os::BOOL) { return true; }

void CRichEditUI::OnTxNotify(os::DWORD code, void* data) {
  switch (code) {
    // Every text change becomes a "textchanged" notification to the paint manager.
    case os::EN_CHANGE:
      if (manager_) manager_->SendNotify(this, L"textchanged", 0, 0, false);
      return;
    case os::EN_MSGFILTER:
    case os::EN_SELCHANGE:
    case os::EN_DROPFILES:
    case os::EN_PROTECTED:
    case os::EN_STOPNOUNDO:
    case os::EN_SAVECLIPBOARD:
    case os::EN_OLEOPFAILED:
    case os::EN_OBJECTPOSITIONS:
    case os::EN_LINK:
    // For these codes, data must begin with an NMHDR. Its header is rewritten to name the paint
    // window and its ID, and then it is sent to that window as WM_NOTIFY.
    case os::EN_DRAGDROPDONE: {
      if (!data || !manager_) return;
      const os::HWND window = manager_->GetPaintWindow();
      auto* header = static_cast<os::NMHDR*>(data);
      header->hwndFrom = window;
      // The window ID is read as a LONG and widened through ULONG, so it is not sign-extended into
      // the pointer-sized field.
      header->idFrom = static_cast<std::uintptr_t>(static_cast<os::ULONG>(os::GetWindowLongW(window, os::GWL_ID)));
      header->code = code;
      os::SendMessageW(window, os::WM_NOTIFY, header->idFrom, reinterpret_cast<os::LPARAM>(data));
      return;
    }
    default:
      return;
  }
}

}  // namespace DuiLib
