// The text host through which a rich edit control drives the text
// services (os/gui/richtext/text_services.h): it answers the services from
// its owner control and the owner's paint manager (paint DC and window,
// client rect, the control's scroll bars, caret, timers, capture, cursor,
// default formats, property bits) so that the services work without a
// window of their own, and passes their notifications on to the control.
//
// Ownership: reference counted; the control holds the one reference from
// Init and gives it back with Release when it goes, and the host then
// deletes itself (deactivating and releasing the services first). The
// services are linked into the program: nothing is loaded per host.
//
// Threads: UI thread only; the services call back synchronously from
// inside TxSendMessage, TxDraw and the property-change calls.
#pragma once
#include <cstdint>

#include "os/gui/richtext/text_services.h"
#include "os/gui/window/structs.h"

namespace DuiLib {

class CRichEditUI;

// The library's name for the platform's host interface.
using ITextHost = os::ITextHost;

// Flag bits of the host.
inline constexpr os::DWORD kHostAutoWordSelect = 0x1;
inline constexpr os::DWORD kHostWordWrap = 0x2;
inline constexpr os::DWORD kHostAllowBeep = 0x4;
inline constexpr os::DWORD kHostRich = 0x8;
inline constexpr os::DWORD kHostSaveSelection = 0x10;
inline constexpr os::DWORD kHostInPlaceActive = 0x20;
inline constexpr os::DWORD kHostTransparent = 0x40;
inline constexpr os::DWORD kHostTimer = 0x80;
inline constexpr os::DWORD kHostCaptured = 0x100;
inline constexpr os::DWORD kHostCaretShown = 0x200;
inline constexpr os::DWORD kHostFreshCaret = 0x400;

class CTxtWinHost final : public ITextHost {
 public:
  CTxtWinHost() = default;
  virtual ~CTxtWinHost();
  CTxtWinHost(const CTxtWinHost&) = delete;
  CTxtWinHost& operator=(const CTxtWinHost&) = delete;

  // Takes the owner's formats, style and limit, creates the services and
  // gives them the create struct's text. False when any step fails.
  bool Init(CRichEditUI* owner, const os::CREATESTRUCTW* create);
  os::ITextServices* GetTextServices() const { return services_; }

  void SetClientRect(const os::RECT& rect);
  const os::RECT& GetControlRect() const { return client_; }
  void SetColor(std::uint32_t argb);
  void SetFont(os::HFONT font);
  void SetTransparent(bool transparent);
  void SetRich(bool rich);
  void SetMaxLength(os::LONG length);
  os::HRESULT ActivateInPlace(const os::RECT* rect);
  // Asks the services for the cursor when the point lies in the client
  // rect; true then.
  bool DoSetCursor(const os::RECT* rect, const os::POINT* pt);
  int GetCaretWidth() const { return caret_width_; }
  int GetCaretHeight() const { return caret_height_; }
  bool IsShowCaret() const { return (flags_ & kHostCaretShown) != 0; }
  bool IsCaptured() const { return (flags_ & kHostCaptured) != 0; }
  void NeedFreshCaret() { flags_ |= kHostFreshCaret; }
  os::DWORD GetFlags() const { return flags_; }

  // ITextHost.
  os::HRESULT QueryInterface(const os::Guid& iid, void** object) override;
  os::ULONG AddRef() override;
  os::ULONG Release() override;
  os::HDC TxGetDC() override;
  int TxReleaseDC(os::HDC dc) override;
  os::BOOL TxShowScrollBar(int bar, os::BOOL show) override;
  os::BOOL TxEnableScrollBar(int bars, int arrows) override;
  os::BOOL TxSetScrollRange(int bar, os::LONG min, int max, os::BOOL redraw) override;
  os::BOOL TxSetScrollPos(int bar, int pos, os::BOOL redraw) override;
  void TxInvalidateRect(const os::RECT* rect, os::BOOL erase) override;
  void TxViewChange(os::BOOL update) override;
  os::BOOL TxCreateCaret(os::HBITMAP bitmap, int width, int height) override;
  os::BOOL TxShowCaret(os::BOOL show) override;
  os::BOOL TxSetCaretPos(int x, int y) override;
  os::BOOL TxSetTimer(os::UINT id, os::UINT timeout) override;
  void TxKillTimer(os::UINT id) override;
  void TxScrollWindowEx(int dx, int dy, const os::RECT* scroll, const os::RECT* clip, os::HRGN update,
                        os::RECT* updated, os::UINT flags) override;
  void TxSetCapture(os::BOOL capture) override;
  void TxSetFocus() override;
  void TxSetCursor(os::HCURSOR cursor, os::BOOL text) override;
  os::BOOL TxScreenToClient(os::POINT* pt) override;
  os::BOOL TxClientToScreen(os::POINT* pt) override;
  os::HRESULT TxActivate(os::LONG* old_state) override;
  os::HRESULT TxDeactivate(os::LONG new_state) override;
  os::HRESULT TxGetClientRect(os::RECT* rect) override;
  os::HRESULT TxGetViewInset(os::RECT* inset) override;
  os::HRESULT TxGetCharFormat(const os::CHARFORMAT2W** format) override;
  os::HRESULT TxGetParaFormat(const os::PARAFORMAT2** format) override;
  os::COLORREF TxGetSysColor(int index) override;
  os::HRESULT TxGetBackStyle(os::TXTBACKSTYLE* style) override;
  os::HRESULT TxGetMaxLength(os::DWORD* length) override;
  os::HRESULT TxGetScrollBars(os::DWORD* bars) override;
  os::HRESULT TxGetPasswordChar(wchar_t* ch) override;
  os::HRESULT TxGetAcceleratorPos(os::LONG* pos) override;
  os::HRESULT TxGetExtent(os::SIZEL* extent) override;
  os::HRESULT OnTxCharFormatChange(const os::CHARFORMAT2W* format) override;
  os::HRESULT OnTxParaFormatChange(const os::PARAFORMAT2* format) override;
  os::HRESULT TxGetPropertyBits(os::DWORD mask, os::DWORD* bits) override;
  os::HRESULT TxNotify(os::DWORD code, void* data) override;
  void* TxImmGetContext() override;
  void TxImmReleaseContext(void* context) override;
  os::HRESULT TxGetSelectionBarWidth(os::LONG* width) override;

 private:
  void FontIntoCharFormat(os::HFONT font);
  os::HWND PaintWindow() const;
  bool Layered() const;

  CRichEditUI* owner_ = nullptr;
  os::ULONG refs_ = 0;
  os::ITextServices* services_ = nullptr;
  os::DWORD style_ = 0x4;  // ES_MULTILINE
  os::DWORD flags_ = 0;
  int caret_width_ = 0;
  int caret_height_ = 0;
  int last_caret_width_ = 0;
  int last_caret_height_ = 0;
  os::LONG selection_bar_width_ = 0;
  os::LONG max_length_ = 32767;
  os::RECT client_{};
  os::SIZEL extent_{};
  os::CHARFORMAT2W char_format_;
  os::PARAFORMAT2 para_format_;
  os::LONG accelerator_pos_ = -1;
  wchar_t password_char_ = 0;
};

}  // namespace DuiLib
