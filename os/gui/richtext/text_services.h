// The rich-edit text services: a windowless multi-line text editor that a
// text host drives. The host answers for everything a window would give
// (client rect, scroll bars, caret, capture, cursor, formats, property
// bits); the services keep the text and draw it into the DC they are given.
//
// Contract
// - CreateTextServices(outer, host, &services) makes one object for one
//   host (aggregation is refused with CLASS_E_NOAGGREGATION); the object is
//   reference counted and QueryInterface gives IID_ITextServices. It calls
//   the host back synchronously, on the caller's thread, from inside
//   TxSendMessage, TxDraw, OnTxInPlaceActivate and OnTxPropertyBitsChange.
//   The host must outlive the services.
// - Text: plain text of one run of one format (the host's default
//   character and paragraph format); paragraphs end with "\r" (a "\r\n" or
//   "\n" given is kept as "\r"). The length limit is the host's max length
//   (typing and EM_REPLACESEL are cut to it; TxSetText is not). Read-only
//   refuses typing, cutting, pasting and clearing; EM_REPLACESEL still
//   works.
// - Selection: EM_EXSETSEL / EM_EXGETSEL (cpMin 0 and cpMax -1 select all;
//   a negative cpMin drops the selection), arrows, Home, End, Page Up and
//   Down with Shift, Ctrl+Home/End, the mouse (click, Shift+click, drag
//   under capture, double click on a word), Ctrl+A.
// - Undo and redo: every change is one step, except that typed characters
//   that follow each other form one step; EM_UNDO / EM_REDO / Ctrl+Z /
//   Ctrl+Y, EM_CANUNDO / EM_CANREDO. A change that is not to be undone
//   (EM_REPLACESEL with wParam FALSE, TxSetText) empties both stacks.
// - Lines: the text layer's line breaking in the host's font; with word
//   wrap (TXTBIT_WORDWRAP) lines wrap at the client width. Enter inserts a
//   paragraph only with TXTBIT_MULTILINE; Ctrl+Enter the same; Tab types a
//   tab.
// - Scrolling: positions are pixels carried as 32-bit values. With WS_VSCROLL
//   (WS_HSCROLL) in TxGetScrollBars the host's bar gets TxSetScrollRange(0,
//   content height) and TxSetScrollPos; WM_VSCROLL / WM_HSCROLL take the
//   SB_ requests (SB_THUMBPOSITION carries only 16 bits, as the platform's
//   message does), EM_SETSCROLLPOS / EM_GETSCROLLPOS take any position. The
//   caret is kept in view after typing and moving.
// - Notifications through TxNotify, each only when the event mask has its
//   bit: EN_CHANGE after every change of the text; EN_REQUESTRESIZE (a
//   REQRESIZE with the client rect's left, top and width and the height the
//   text needs) when that height changes, and on EM_REQUESTRESIZE; EN_LINK
//   (an ENLINK with the mouse message and the link's range) for mouse
//   messages over a link, links being the runs that start with "http://",
//   "https://" or "www." while EM_AUTOURLDETECT is on.
// - Drawing: TxDraw paints the visible lines into the DC inside the bounds
//   (and the update rect), with the text layer under the GDI rule; an opaque
//   back style fills the bounds with the window colour first; the selection
//   is white on blue, shown while focused (always with ES_NOHIDESEL, that
//   is without TXTBIT_HIDESELECTION); links are underlined.
// - Caret: on WM_SETFOCUS the host gets TxCreateCaret (1 pixel wide, a line
//   high), TxSetCaretPos and TxShowCaret(TRUE); every move of the caret
//   while focused TxSetCaretPos; WM_KILLFOCUS TxShowCaret(FALSE). The
//   services draw no caret themselves.
// - Clipboard: WM_COPY, WM_CUT and WM_PASTE (Ctrl+C, Ctrl+X, Ctrl+V) use the
//   machine's clipboard as Unicode text; nothing is copied out of a
//   password box.
//
// How the stand-in differs from the platform's services and why that is
// enough: there is no rich-text format (RTF) in or out, one character and
// paragraph format for the whole text (formats are the host's defaults), no
// embedded objects (OLE), no drag and drop, no input method and no zoom;
// messages outside the list above answer S_FALSE. The rich edit control
// uses no more than this.
#pragma once
#include <string>

#include "os/base/com.h"
#include "os/base/system.h"
#include "os/com/unknown.h"
#include "os/gui/richtext/richtext_defs.h"

namespace os {

inline constexpr Guid IID_ITextHost{0xC5BDD8D0, 0xD26E, 0x11CE, {0xA8, 0x9E, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};
inline constexpr Guid IID_ITextServices{0x8D33F740, 0xCF58, 0x11CE, {0xA8, 0x9D, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};

using SIZEL = SIZE;

// What a host gives the services, in the platform's slot order.
class ITextHost : public IUnknown {
 public:
  virtual HDC TxGetDC() = 0;
  virtual int TxReleaseDC(HDC dc) = 0;
  virtual BOOL TxShowScrollBar(int bar, BOOL show) = 0;
  virtual BOOL TxEnableScrollBar(int bars, int arrows) = 0;
  virtual BOOL TxSetScrollRange(int bar, LONG min, int max, BOOL redraw) = 0;
  virtual BOOL TxSetScrollPos(int bar, int pos, BOOL redraw) = 0;
  virtual void TxInvalidateRect(const RECT* rect, BOOL erase) = 0;
  virtual void TxViewChange(BOOL update) = 0;
  virtual BOOL TxCreateCaret(HBITMAP bitmap, int width, int height) = 0;
  virtual BOOL TxShowCaret(BOOL show) = 0;
  virtual BOOL TxSetCaretPos(int x, int y) = 0;
  virtual BOOL TxSetTimer(UINT id, UINT timeout) = 0;
  virtual void TxKillTimer(UINT id) = 0;
  virtual void TxScrollWindowEx(int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updated,
                                UINT flags) = 0;
  virtual void TxSetCapture(BOOL capture) = 0;
  virtual void TxSetFocus() = 0;
  virtual void TxSetCursor(HCURSOR cursor, BOOL text) = 0;
  virtual BOOL TxScreenToClient(POINT* pt) = 0;
  virtual BOOL TxClientToScreen(POINT* pt) = 0;
  virtual HRESULT TxActivate(LONG* old_state) = 0;
  virtual HRESULT TxDeactivate(LONG new_state) = 0;
  virtual HRESULT TxGetClientRect(RECT* rect) = 0;
  virtual HRESULT TxGetViewInset(RECT* inset) = 0;
  virtual HRESULT TxGetCharFormat(const CHARFORMAT2W** format) = 0;
  virtual HRESULT TxGetParaFormat(const PARAFORMAT2** format) = 0;
  virtual COLORREF TxGetSysColor(int index) = 0;
  virtual HRESULT TxGetBackStyle(TXTBACKSTYLE* style) = 0;
  virtual HRESULT TxGetMaxLength(DWORD* length) = 0;
  virtual HRESULT TxGetScrollBars(DWORD* bars) = 0;
  virtual HRESULT TxGetPasswordChar(wchar_t* ch) = 0;
  virtual HRESULT TxGetAcceleratorPos(LONG* pos) = 0;
  virtual HRESULT TxGetExtent(SIZEL* extent) = 0;
  virtual HRESULT OnTxCharFormatChange(const CHARFORMAT2W* format) = 0;
  virtual HRESULT OnTxParaFormatChange(const PARAFORMAT2* format) = 0;
  virtual HRESULT TxGetPropertyBits(DWORD mask, DWORD* bits) = 0;
  virtual HRESULT TxNotify(DWORD code, void* data) = 0;
  virtual void* TxImmGetContext() = 0;
  virtual void TxImmReleaseContext(void* context) = 0;
  virtual HRESULT TxGetSelectionBarWidth(LONG* width) = 0;

 protected:
  ~ITextHost() = default;
};

// What the services do for their host, in the platform's slot order.
class ITextServices : public IUnknown {
 public:
  // S_OK when the message was handled (result holds its answer), S_FALSE
  // when the services do not take it.
  virtual HRESULT TxSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
  // Paints into draw inside bounds (the client rect when null), limited to
  // update when given. The aspect, device and callback arguments are
  // accepted and not used.
  virtual HRESULT TxDraw(DWORD aspect, LONG index, void* aspect_info, void* target_device, HDC draw, HDC target,
                         const RECT* bounds, const RECT* window_bounds, RECT* update, void* continue_proc,
                         DWORD continue_arg, LONG view) = 0;
  virtual HRESULT TxGetHScroll(LONG* min, LONG* max, LONG* pos, LONG* page, BOOL* enabled) = 0;
  virtual HRESULT TxGetVScroll(LONG* min, LONG* max, LONG* pos, LONG* page, BOOL* enabled) = 0;
  virtual HRESULT OnTxSetCursor(DWORD aspect, LONG index, void* aspect_info, void* target_device, HDC draw, HDC target,
                                const RECT* client, int x, int y) = 0;
  // The character position under a client point in *hit (-1 outside the
  // text's lines).
  virtual HRESULT TxQueryHitPoint(DWORD aspect, LONG index, void* aspect_info, void* target_device, HDC draw,
                                  HDC target, const RECT* client, int x, int y, DWORD* hit) = 0;
  virtual HRESULT OnTxInPlaceActivate(const RECT* client) = 0;
  virtual HRESULT OnTxInPlaceDeactivate() = 0;
  virtual HRESULT OnTxUIActivate() = 0;
  virtual HRESULT OnTxUIDeactivate() = 0;
  virtual HRESULT TxGetText(std::wstring* text) = 0;
  virtual HRESULT TxSetText(const wchar_t* text) = 0;
  virtual HRESULT TxGetCurTargetX(LONG* x) = 0;
  virtual HRESULT TxGetBaseLinePos(LONG* pos) = 0;
  // mode TXTNS_FITTOCONTENT: *height gets the height of the text laid out
  // at *width (wrapped when word wrap is on); *width the widest line.
  virtual HRESULT TxGetNaturalSize(DWORD aspect, HDC draw, HDC target, void* target_device, DWORD mode,
                                   const SIZEL* extent, LONG* width, LONG* height) = 0;
  // No drag and drop here: E_NOTIMPL.
  virtual HRESULT TxGetDropTarget(void** target) = 0;
  // Reads the host's property bits, formats, limit and client rect again.
  virtual HRESULT OnTxPropertyBitsChange(DWORD mask, DWORD bits) = 0;
  virtual HRESULT TxGetCachedSize(DWORD* width, DWORD* height) = 0;

 protected:
  ~ITextServices() = default;
};

HRESULT CreateTextServices(void* outer, ITextHost* host, ITextServices** services);

}  // namespace os
