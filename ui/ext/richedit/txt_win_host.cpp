/*
 * Implements the text host that lets the text services run inside a windowless rich edit control.
 * Init copies the owner's font, colour, style and limit into a default character format, paragraph
 * format and flag bits, then creates the services with this host. The Set methods update that
 * state and tell the services through OnTxPropertyBitsChange which property to read again. The
 * services then call back into the Tx methods, which answer from the same fields or pass the
 * request on to the owner control and its paint manager: DC, window, scroll bars, caret, timers,
 * capture and invalidation.
 */
#include "ui/ext/richedit/txt_win_host.h"

#include <algorithm>

#include "os/gui/bridge/metafile.h"
#include "os/gui/raster/objects.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/richedit/rich_edit.h"
#include "ui/render/dpi_scaler.h"
#include "ui/render/render_engine.h"

namespace DuiLib {
namespace {

// ARGB to COLORREF (0x00BBGGRR).
os::COLORREF ToColorRef(std::uint32_t argb) { return ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF); }

}  // namespace

// The services are told to leave in-place mode before their reference is dropped, so they stop
// calling back into a host that is being destroyed.
CTxtWinHost::~CTxtWinHost() {
  if (services_) {
    services_->OnTxInPlaceDeactivate();
    services_->Release();
  }
}

bool CTxtWinHost::Init(CRichEditUI* owner, const os::CREATESTRUCTW* create) {
  owner_ = owner;
  // This is the control's single reference; Release deletes the host when the count reaches zero.
  refs_ = 1;
  CPaintManagerUI* manager = owner->GetManager();
  char_format_ = os::CHARFORMAT2W{};
  char_format_.dwMask = os::CFM_BOLD | os::CFM_ITALIC | os::CFM_UNDERLINE | os::CFM_CHARSET | os::CFM_OFFSET |
                        os::CFM_FACE | os::CFM_COLOR | os::CFM_SIZE;
  // Without a paint manager the face, size and effects stay zeroed even though the mask names
  // them, and only the colour below is filled in.
  if (manager) FontIntoCharFormat(manager->GetFont(owner->GetFont()));
  std::uint32_t colour = owner->GetTextColor();
  // On a layered window the colour goes through NudgePureBlack before it is converted.
  if (manager && manager->IsLayered()) colour = NudgePureBlack(colour);
  // ToColorRef reorders the bytes and drops alpha, so 0xFF112233 becomes 0x00332211.
  char_format_.crTextColor = ToColorRef(colour);

  para_format_ = os::PARAFORMAT2{};
  para_format_.dwMask = os::PFM_ALL;
  para_format_.wAlignment = os::PFA_LEFT;
  para_format_.cTabCount = 1;
  // One default tab stop at 720 twips, which is half an inch.
  para_format_.rgxTabs[0] = 720;

  style_ = os::ES_MULTILINE;
  if (owner->IsRich()) flags_ |= kHostRich;
  // A limit below 1 counts as no explicit limit and falls back to 32767 characters.
  max_length_ = owner->GetLimitText() < 1 ? 32767 : owner->GetLimitText();
  if (create) {
    // The create style replaces the default ES_MULTILINE entirely, so a caller that wants several
    // lines must include it.
    style_ = static_cast<os::DWORD>(create->style);
    // Word wrap is on only when the text may not scroll sideways, that is with neither
    // ES_AUTOHSCROLL nor WS_HSCROLL.
    if (!(style_ & (os::ES_AUTOHSCROLL | os::WS_HSCROLL))) flags_ |= kHostWordWrap;
    if (style_ & os::ES_CENTER)
      para_format_.wAlignment = os::PFA_CENTER;
    else if (style_ & os::ES_RIGHT)
      para_format_.wAlignment = os::PFA_RIGHT;
  }
  // The host is marked active before the services exist; ActivateInPlace clears the bit again if a
  // later activation fails.
  flags_ |= kHostInPlaceActive;

  // The text services are part of the program: no library is loaded here.
  os::ITextServices* made = nullptr;
  if (os::CreateTextServices(nullptr, this, &made) != os::S_OK || !made) return false;
  void* queried = nullptr;
  // The interface is queried from the created object and the creation reference is released, so
  // services_ ends up holding only the queried reference.
  const os::HRESULT hr = made->QueryInterface(os::IID_ITextServices, &queried);
  made->Release();
  if (hr != os::S_OK || !queried) return false;
  services_ = static_cast<os::ITextServices*>(queried);
  // Any initial text comes from the create struct's window name. If setting it fails, Init returns
  // false but services_ stays set and is released by the destructor.
  if (create && create->lpszName && services_->TxSetText(create->lpszName) != os::S_OK) return false;
  return true;
}

void CTxtWinHost::FontIntoCharFormat(os::HFONT font) {
  if (!font) return;
  os::LOGFONTW lf;
  if (os::GetObjectW(font, sizeof(lf), &lf) == 0) return;
  const int dpi =
      owner_ && owner_->GetManager() ? os::GetDeviceCaps(owner_->GetManager()->GetPaintDC(), os::LOGPIXELSY) : 96;
  // Converts pixel height to twips. A negative lfHeight is the character height, so the sign is
  // flipped: -16 at 96 dpi gives 16 * 1440 / 96 = 240 twips, which is 12 points. A dpi that is not
  // positive falls back to 96.
  char_format_.yHeight = -lf.lfHeight * 1440 / (dpi > 0 ? dpi : 96);
  char_format_.yOffset = 0;
  char_format_.dwEffects = 0;
  // Weight 700 and above counts as bold; the effects are rebuilt from zero on each call.
  if (lf.lfWeight >= 700) char_format_.dwEffects |= os::CFE_BOLD;
  if (lf.lfItalic) char_format_.dwEffects |= os::CFE_ITALIC;
  if (lf.lfUnderline) char_format_.dwEffects |= os::CFE_UNDERLINE;
  char_format_.bCharSet = lf.lfCharSet;
  char_format_.bPitchAndFamily = lf.lfPitchAndFamily;
  // Copies the whole fixed-size face name array, terminator included.
  std::copy(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), char_format_.szFaceName);
}

os::HWND CTxtWinHost::PaintWindow() const {
  return owner_ && owner_->GetManager() ? owner_->GetManager()->GetPaintWindow() : nullptr;
}

bool CTxtWinHost::Layered() const { return owner_ && owner_->GetManager() && owner_->GetManager()->IsLayered(); }

void CTxtWinHost::SetClientRect(const os::RECT& rect) {
  client_ = rect;
  const os::HDC dc = owner_->GetManager() ? owner_->GetManager()->GetPaintDC() : nullptr;
  const int dpi_x = os::GetDeviceCaps(dc, os::LOGPIXELSX);
  const int dpi_y = os::GetDeviceCaps(dc, os::LOGPIXELSY);
  // The extent is in HIMETRIC units, 2540 per inch: a 200-pixel width at 96 dpi gives MulDiv(200,
  // 2540, 96) = 5292 after rounding.
  extent_.cx = MulDiv(rect.right - rect.left, 2540, dpi_x > 0 ? dpi_x : 96);
  extent_.cy = MulDiv(rect.bottom - rect.top, 2540, dpi_y > 0 ? dpi_y : 96);
  // Both the mask and the value carry the bit, so the services read the client rect again.
  if (services_) services_->OnTxPropertyBitsChange(os::TXTBIT_CLIENTRECTCHANGE, os::TXTBIT_CLIENTRECTCHANGE);
}

void CTxtWinHost::SetColor(std::uint32_t argb) {
  char_format_.crTextColor = ToColorRef(argb);
  if (services_) services_->OnTxPropertyBitsChange(os::TXTBIT_CHARFORMATCHANGE, os::TXTBIT_CHARFORMATCHANGE);
}

void CTxtWinHost::SetFont(os::HFONT font) {
  if (!font) return;
  FontIntoCharFormat(font);
  if (services_) services_->OnTxPropertyBitsChange(os::TXTBIT_CHARFORMATCHANGE, os::TXTBIT_CHARFORMATCHANGE);
}

void CTxtWinHost::SetTransparent(bool transparent) {
  flags_ = transparent ? (flags_ | kHostTransparent) : (flags_ & ~kHostTransparent);
  // Only the change is signalled; the services read the new style back through TxGetBackStyle.
  if (services_) services_->OnTxPropertyBitsChange(os::TXTBIT_BACKSTYLECHANGE, 0);
}

void CTxtWinHost::SetRich(bool rich) {
  flags_ = rich ? (flags_ | kHostRich) : (flags_ & ~kHostRich);
  // TXTBIT_RICHTEXT is a state bit rather than a change bit, so its value itself tells the
  // services the new mode.
  if (services_) services_->OnTxPropertyBitsChange(os::TXTBIT_RICHTEXT, rich ? os::TXTBIT_RICHTEXT : 0);
}

void CTxtWinHost::SetMaxLength(os::LONG length) {
  max_length_ = length;
  if (services_) services_->OnTxPropertyBitsChange(os::TXTBIT_MAXLENGTHCHANGE, os::TXTBIT_MAXLENGTHCHANGE);
}

os::HRESULT CTxtWinHost::ActivateInPlace(const os::RECT* rect) {
  flags_ |= kHostInPlaceActive;
  const os::HRESULT hr = services_ ? services_->OnTxInPlaceActivate(rect) : os::E_FAIL;
  // The bit stays set only when the services accept activation. With no services, the bit is
  // cleared and E_FAIL is returned.
  if (os::Failed(hr)) flags_ &= ~kHostInPlaceActive;
  return hr;
}

bool CTxtWinHost::DoSetCursor(const os::RECT* rect, const os::POINT* pt) {
  const os::RECT area = rect ? *rect : client_;
  // A null rect means the stored client rect. Points outside it, a null point or missing services
  // return false and leave the cursor to the caller.
  if (!pt || !services_ || !os::PtInRect(&area, *pt)) return false;
  const bool active = (flags_ & kHostInPlaceActive) != 0;
  // The stored client rect is passed only when the host is not in place active.
  services_->OnTxSetCursor(os::DVASPECT_CONTENT, -1, nullptr, nullptr, owner_->GetManager()->GetPaintDC(), nullptr,
                           active ? nullptr : &client_, pt->x, pt->y);
  return true;
}

// ---- ITextHost ------------------------------------------------------------------------------

os::HRESULT CTxtWinHost::QueryInterface(const os::Guid& iid, void** object) {
  if (!object) return os::E_POINTER;
  // On success the host is handed out with an added reference that the caller must release; for
  // any other interface the out pointer is nulled.
  if (iid == os::IID_IUnknown || iid == os::IID_ITextHost) {
    *object = static_cast<ITextHost*>(this);
    AddRef();
    return os::S_OK;
  }
  *object = nullptr;
  return os::E_NOINTERFACE;
}

os::ULONG CTxtWinHost::AddRef() { return ++refs_; }

os::ULONG CTxtWinHost::Release() {
  const os::ULONG left = --refs_;
  // The count is read into a local first because the object's members are gone after delete.
  if (left == 0) delete this;
  return left;
}

os::HDC CTxtWinHost::TxGetDC() { return owner_->GetManager() ? owner_->GetManager()->GetPaintDC() : nullptr; }

// The DC belongs to the paint manager, so there is nothing to release here.
int CTxtWinHost::TxReleaseDC(os::HDC) { return 1; }

os::BOOL CTxtWinHost::TxShowScrollBar(int bar, os::BOOL show) {
  CScrollBarUI* vertical = owner_->GetVerticalScrollBar();
  CScrollBarUI* horizontal = owner_->GetHorizontalScrollBar();
  if (vertical && (bar == os::SB_VERT || bar == os::SB_BOTH)) vertical->SetVisible(show == os::TRUE);
  if (horizontal && (bar == os::SB_HORZ || bar == os::SB_BOTH)) horizontal->SetVisible(show == os::TRUE);
  return os::TRUE;
}

os::BOOL CTxtWinHost::TxEnableScrollBar(int bars, int arrows) {
  // ESB_DISABLE_BOTH hides the bar; any other arrow state shows it.
  const bool visible = arrows != static_cast<int>(os::ESB_DISABLE_BOTH);
  if (bars == os::SB_VERT) {
    // EnableScrollBar is given the current state of the other bar, so only the requested bar is
    // switched on.
    owner_->EnableScrollBar(true, owner_->GetHorizontalScrollBar() != nullptr);
    owner_->GetVerticalScrollBar()->SetVisible(visible);
  } else if (bars == os::SB_HORZ) {
    owner_->EnableScrollBar(owner_->GetVerticalScrollBar() != nullptr, true);
    owner_->GetHorizontalScrollBar()->SetVisible(visible);
  } else if (bars == os::SB_BOTH) {
    owner_->EnableScrollBar(true, true);
    owner_->GetVerticalScrollBar()->SetVisible(visible);
    owner_->GetHorizontalScrollBar()->SetVisible(visible);
  }
  return os::TRUE;
}

os::BOOL CTxtWinHost::TxSetScrollRange(int bar, os::LONG min, int max, os::BOOL) {
  CScrollBarUI* vertical = owner_->GetVerticalScrollBar();
  CScrollBarUI* horizontal = owner_->GetHorizontalScrollBar();
  if (bar == os::SB_VERT && vertical) {
    // The range is the content size minus the visible client size, computed in 64 bits. For
    // example, max 500, min 0 and a client 200 pixels high give 300. At 0 or below the bar is
    // hidden, and the result is capped at the largest int.
    const long long span = static_cast<long long>(max) - min - (client_.bottom - client_.top);
    const bool was = vertical->IsVisible();
    if (span > 0) {
      vertical->SetVisible(true);
      vertical->SetScrollRange(static_cast<int>(std::min<long long>(span, 0x7FFFFFFF)));
    } else {
      vertical->SetVisible(false);
    }
    if (was != vertical->IsVisible()) owner_->NeedUpdate();  // the bars are placed by the owner's layout
  } else if (bar == os::SB_HORZ && horizontal) {
    const long long span = static_cast<long long>(max) - min - (client_.right - client_.left);
    const bool was = horizontal->IsVisible();
    if (span > 0) {
      horizontal->SetVisible(true);
      horizontal->SetScrollRange(static_cast<int>(std::min<long long>(span, 0x7FFFFFFF)));
    } else {
      horizontal->SetVisible(false);
    }
    if (was != horizontal->IsVisible()) owner_->NeedUpdate();
  }
  return os::TRUE;
}

os::BOOL CTxtWinHost::TxSetScrollPos(int bar, int pos, os::BOOL) {
  CScrollBarUI* vertical = owner_->GetVerticalScrollBar();
  CScrollBarUI* horizontal = owner_->GetHorizontalScrollBar();
  if (bar == os::SB_VERT && vertical) vertical->SetScrollPos(pos);
  if (bar == os::SB_HORZ && horizontal) horizontal->SetScrollPos(pos);
  return os::TRUE;
}

void CTxtWinHost::TxInvalidateRect(const os::RECT* rect, os::BOOL) {
  // A null rect repaints the whole client rect.
  if (CPaintManagerUI* manager = owner_->GetManager()) manager->Invalidate(rect ? *rect : client_);
}

void CTxtWinHost::TxViewChange(os::BOOL update) {
  // The control is repainted only when the owner reports that the view change needs it.
  if (owner_->OnTxViewChanged(update)) owner_->Invalidate();
}

os::BOOL CTxtWinHost::TxCreateCaret(os::HBITMAP bitmap, int width, int height) {
  // The size is kept because the control paints the caret itself; TxSetCaretPos uses it to size
  // the area to repaint.
  caret_width_ = width;
  caret_height_ = height;
  return os::CreateCaret(PaintWindow(), bitmap, width, height);
}

os::BOOL CTxtWinHost::TxShowCaret(os::BOOL show) {
  flags_ = show ? (flags_ | kHostCaretShown) : (flags_ & ~kHostCaretShown);
  return show ? os::ShowCaret(PaintWindow()) : os::HideCaret(PaintWindow());
}

os::BOOL CTxtWinHost::TxSetCaretPos(int x, int y) {
  CPaintManagerUI* manager = owner_->GetManager();
  os::POINT old{};
  os::GetCaretPos(&old);
  // The old area uses the size recorded at the last move, since TxCreateCaret may have changed
  // caret_width_ and caret_height_ since then.
  const os::RECT old_rect{old.x, old.y, old.x + last_caret_width_, old.y + last_caret_height_};
  // The control draws the caret on every window (the window system draws
  // none), so the old and the new place are repainted, as on a layered one.
  if (manager) {
    manager->Invalidate(old_rect);
    manager->Invalidate(os::RECT{x, y, x + caret_width_, y + caret_height_});
  }
  // Each move clears the fresh-caret bit set by NeedFreshCaret.
  flags_ &= ~kHostFreshCaret;
  last_caret_width_ = caret_width_;
  last_caret_height_ = caret_height_;
  return os::SetCaretPos(x, y);
}

os::BOOL CTxtWinHost::TxSetTimer(os::UINT id, os::UINT timeout) {
  flags_ |= kHostTimer;
  CPaintManagerUI* manager = owner_->GetManager();
  // The paint manager keeps the timers against the owner control, so timer events arrive at the
  // control. kHostTimer is set even when SetTimer fails.
  return manager && manager->SetTimer(owner_, id, timeout) ? os::TRUE : os::FALSE;
}

void CTxtWinHost::TxKillTimer(os::UINT id) {
  if (CPaintManagerUI* manager = owner_->GetManager()) manager->KillTimer(owner_, id);
  flags_ &= ~kHostTimer;
}

// Does nothing; the host never scrolls window contents itself.
void CTxtWinHost::TxScrollWindowEx(int, int, const os::RECT*, const os::RECT*, os::HRGN, os::RECT*, os::UINT) {}

void CTxtWinHost::TxSetCapture(os::BOOL capture) {
  CPaintManagerUI* manager = owner_->GetManager();
  if (!manager) return;
  if (capture) {
    manager->SetCapture();
    flags_ |= kHostCaptured;
  } else {
    manager->ReleaseCapture();
    flags_ &= ~kHostCaptured;
  }
}

void CTxtWinHost::TxSetFocus() { owner_->SetFocus(); }

void CTxtWinHost::TxSetCursor(os::HCURSOR cursor, os::BOOL) { os::SetCursor(cursor); }

os::BOOL CTxtWinHost::TxScreenToClient(os::POINT* pt) { return os::ScreenToClient(PaintWindow(), pt); }

os::BOOL CTxtWinHost::TxClientToScreen(os::POINT* pt) { return os::ClientToScreen(PaintWindow(), pt); }

os::HRESULT CTxtWinHost::TxActivate(os::LONG*) { return os::S_OK; }

os::HRESULT CTxtWinHost::TxDeactivate(os::LONG) { return os::S_OK; }

os::HRESULT CTxtWinHost::TxGetClientRect(os::RECT* rect) {
  if (!rect) return os::E_POINTER;
  *rect = client_;
  return os::S_OK;
}

os::HRESULT CTxtWinHost::TxGetViewInset(os::RECT* inset) {
  if (!inset) return os::E_POINTER;
  *inset = os::RECT{};
  return os::S_OK;
}

os::HRESULT CTxtWinHost::TxGetCharFormat(const os::CHARFORMAT2W** format) {
  if (!format) return os::E_POINTER;
  *format = &char_format_;
  return os::S_OK;
}

os::HRESULT CTxtWinHost::TxGetParaFormat(const os::PARAFORMAT2** format) {
  if (!format) return os::E_POINTER;
  *format = &para_format_;
  return os::S_OK;
}

os::COLORREF CTxtWinHost::TxGetSysColor(int index) { return os::GetSysColor(index); }

os::HRESULT CTxtWinHost::TxGetBackStyle(os::TXTBACKSTYLE* style) {
  if (!style) return os::E_POINTER;
  *style = (flags_ & kHostTransparent) ? os::TXTBACK_TRANSPARENT : os::TXTBACK_OPAQUE;
  return os::S_OK;
}

os::HRESULT CTxtWinHost::TxGetMaxLength(os::DWORD* length) {
  if (!length) return os::E_POINTER;
  *length = static_cast<os::DWORD>(max_length_);
  return os::S_OK;
}

os::HRESULT CTxtWinHost::TxGetScrollBars(os::DWORD* bars) {
  if (!bars) return os::E_POINTER;
  *bars = style_ & (os::WS_VSCROLL | os::WS_HSCROLL | os::ES_AUTOVSCROLL | os::ES_AUTOHSCROLL | os::ES_DISABLENOSCROLL);
  return os::S_OK;
}

os::HRESULT CTxtWinHost::TxGetPasswordChar(wchar_t* ch) {
  if (!ch) return os::E_POINTER;
  *ch = password_char_;
  return os::S_OK;
}

os::HRESULT CTxtWinHost::TxGetAcceleratorPos(os::LONG* pos) {
  if (!pos) return os::E_POINTER;
  *pos = accelerator_pos_;
  return os::S_OK;
}

os::HRESULT CTxtWinHost::TxGetExtent(os::SIZEL* extent) {
  if (!extent) return os::E_POINTER;
  *extent = extent_;
  return os::S_OK;
}

os::HRESULT CTxtWinHost::OnTxCharFormatChange(const os::CHARFORMAT2W*) { return os::S_OK; }

os::HRESULT CTxtWinHost::OnTxParaFormatChange(const os::PARAFORMAT2*) { return os::S_OK; }

os::HRESULT CTxtWinHost::TxGetPropertyBits(os::DWORD mask, os::DWORD* bits) {
  if (!bits) return os::E_POINTER;
  os::DWORD composed = 0;
  if (flags_ & kHostRich) composed |= os::TXTBIT_RICHTEXT;
  if (style_ & os::ES_MULTILINE) composed |= os::TXTBIT_MULTILINE;
  if (style_ & os::ES_READONLY) composed |= os::TXTBIT_READONLY;
  if (style_ & os::ES_PASSWORD) composed |= os::TXTBIT_USEPASSWORD;
  // TXTBIT_HIDESELECTION is reported unless ES_NOHIDESEL is in the style.
  if (!(style_ & os::ES_NOHIDESEL)) composed |= os::TXTBIT_HIDESELECTION;
  if (flags_ & kHostAutoWordSelect) composed |= os::TXTBIT_AUTOWORDSEL;
  if (flags_ & kHostWordWrap) composed |= os::TXTBIT_WORDWRAP;
  if (flags_ & kHostAllowBeep) composed |= os::TXTBIT_ALLOWBEEP;
  if (flags_ & kHostSaveSelection) composed |= os::TXTBIT_SAVESELECTION;
  *bits = composed & mask;
  return os::S_OK;
}

os::HRESULT CTxtWinHost::TxNotify(os::DWORD code, void* data) {
  if (code == os::EN_REQUESTRESIZE) {
    if (const auto* request = static_cast<const os::REQRESIZE*>(data)) {
      // A resize request keeps the left and top edges and takes the requested right and bottom
      // edges. It is handled here and never forwarded to the owner.
      const os::RECT rect{client_.left, client_.top, request->rc.right, request->rc.bottom};
      SetClientRect(rect);
    }
    return os::S_OK;
  }
  owner_->OnTxNotify(code, data);
  return os::S_OK;
}

// No input method context is supplied.
void* CTxtWinHost::TxImmGetContext() { return nullptr; }

void CTxtWinHost::TxImmReleaseContext(void*) {}

os::HRESULT CTxtWinHost::TxGetSelectionBarWidth(os::LONG* width) {
  if (!width) return os::E_POINTER;
  *width = selection_bar_width_;
  return os::S_OK;
}

}  // namespace DuiLib
