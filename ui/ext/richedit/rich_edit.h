// The windowless multi-line text box of skins (element RichEdit). It owns
// no window: its text host (CTxtWinHost) drives the text services, which
// draw into the paint manager's DC; the control hands them the paint
// window's messages through a message filter, maps their scroll bars onto
// its own container bars, sends "textchanged" for every change and
// "return" for an Enter (or Ctrl+Enter) it does not want, and shows a
// context menu (undo, redo, cut, copy, paste, clear, select all) with the
// items that cannot act grayed.
//
// Lifecycle: the host exists from DoInit (the first Init under a paint
// manager) to the destructor; style attributes ("multiline", "readonly",
// "password", "vscrollbar", "align" and the rest) act only when it is
// made. Without a host (creation failed, or before DoInit) the control is a
// plain container that keeps its text: GetText answers the stored text.
//
// The caret: the window system draws none, so the control draws the
// caret the text services place, and blinks it with timer 20, on every
// window.
//
// Threads: UI thread only.
#pragma once
#include <cstdint>

#include "os/gui/richtext/text_services.h"
#include "os/gui/text/text_out.h"
#include "ui/core/paint_manager.h"
#include "ui/core/want_tab.h"
#include "ui/layout/container.h"

namespace DuiLib {

class CTxtWinHost;

// The timer that blinks the caret.
inline constexpr os::UINT kCaretTimerId = 20;
// The context menu's commands.
inline constexpr os::UINT kMenuUndo = 101;
inline constexpr os::UINT kMenuCut = 102;
inline constexpr os::UINT kMenuCopy = 103;
inline constexpr os::UINT kMenuPaste = 104;
inline constexpr os::UINT kMenuClear = 105;
inline constexpr os::UINT kMenuSelectAll = 106;
inline constexpr os::UINT kMenuRedo = 107;

class CRichEditUI : public CContainerUI, public IMessageFilterUI, public IWantTabUI {
 public:
  CRichEditUI();
  ~CRichEditUI() override;
  // Registered in the control factory under "CRichEditUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  // "RichEdit" (exact case) gives this control; "WantTab" its Tab answer.
  void* GetInterface(const wchar_t* name) override;
  std::uint32_t GetControlFlags() const override;
  CUIString GetText() const override;
  void SetText(const wchar_t* text) override;
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  void Move(os::SIZE offset, bool need_invalidate = true) override;
  void SetEnabled(bool enable = true) override;
  void DoInit() override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  os::SIZE EstimateSize(os::SIZE available) override;
  bool DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop) override;
  void PaintStatusImage(os::HDC dc) override;
  void SetScrollPos(os::SIZE pos, bool notify = true) override;
  void LineUp() override;
  void LineDown() override;
  void PageUp() override;
  void PageDown() override;
  void HomeUp() override;
  void EndDown() override;
  void LineLeft() override;
  void LineRight() override;
  void PageLeft() override;
  void PageRight() override;
  void HomeLeft() override;
  void EndRight() override;

  // S_FALSE without a host (result untouched); an unwanted Enter becomes
  // "return"; everything else goes to the text services.
  virtual os::HRESULT TxSendMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, os::LRESULT* result) const;
  virtual bool OnTxViewChanged(os::BOOL update);
  virtual void OnTxNotify(os::DWORD code, void* data);

  os::LRESULT MessageHandler(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled) override;

  bool IsWantTab() const override { return want_tab_; }
  void SetWantTab(bool want) { want_tab_ = want; }
  bool IsWantReturn() const { return want_return_; }
  void SetWantReturn(bool want) { want_return_ = want; }
  bool IsWantCtrlReturn() const { return want_ctrl_return_; }
  void SetWantCtrlReturn(bool want) { want_ctrl_return_ = want; }
  bool IsTransparent() const { return transparent_; }
  void SetTransparent(bool transparent);
  bool IsRich() const { return rich_; }
  void SetRich(bool rich);
  bool IsReadOnly() const { return read_only_; }
  int GetFont() const { return font_; }
  void SetFont(int font);
  std::uint32_t GetTextColor() const { return text_colour_; }
  void SetTextColor(std::uint32_t colour);
  int GetLimitText() const { return limit_text_; }
  void SetLimitText(int limit);
  bool IsMultiLine() const { return (style_ & os::ES_MULTILINE) != 0; }
  void SetMultiLine(bool multi_line);
  os::DWORD GetStyle() const { return style_; }
  os::RECT GetTextPadding() const;
  void SetTextPadding(os::RECT padding);
  const CUIString& GetTipValue() const { return tip_value_; }
  void SetTipValue(const wchar_t* text);
  std::uint32_t GetTipValueColor() const { return tip_value_colour_; }
  void SetTipValueColor(const wchar_t* text);
  os::UINT GetTipValueAlign() const { return tip_value_align_; }
  void SetNormalImage(const wchar_t* image);
  void SetHotImage(const wchar_t* image);
  void SetFocusedImage(const wchar_t* image);
  void SetDisabledImage(const wchar_t* image);

  os::LRESULT GetTextLength(os::DWORD flags = os::GTL_DEFAULT) const;
  os::LRESULT SetSel(long start, long end);
  os::LRESULT SelectAll() { return SetSel(0, -1); }
  os::CHARRANGE GetSel() const;
  os::LRESULT ReplaceSel(const wchar_t* text, bool can_undo);
  os::WORD GetSelectionType() const;
  bool CanUndo() const;
  bool CanRedo() const;
  bool Undo();
  bool Redo();
  void Cut();
  void Copy();
  void Paste();
  void Clear();

  // The text host (null before DoInit or when it could not be made).
  CTxtWinHost* GetTxtWinHost() const { return host_; }
  // Whether the text services' caret is to be drawn in this blink phase.
  bool IsDrawCaret() const { return draw_caret_; }

 private:
  void CreateHost();
  bool InContextMenuArea(os::LPARAM screen_point) const;
  void ShowContextMenu(os::LPARAM screen_point);
  os::LRESULT Forward(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled, bool handled_value,
                      bool always_handled);
  os::RECT CaretRect() const;
  void InvalidateCaret();
  void SendScroll(os::UINT msg, os::WORD request);

  CTxtWinHost* host_ = nullptr;  // one reference, released by the destructor
  bool vertical_bar_fixing_ = false;
  bool want_tab_ = true;
  bool want_return_ = true;
  bool want_ctrl_return_ = true;
  bool transparent_ = true;
  bool rich_ = true;
  bool read_only_ = false;
  std::uint32_t text_colour_ = 0;
  int font_ = -1;
  int limit_text_ = 32767;
  os::DWORD style_ = os::ES_MULTILINE;
  bool draw_caret_ = true;
  bool inited_ = false;
  os::RECT text_padding_{};
  unsigned button_state_ = 0;
  CUIString normal_image_;
  CUIString hot_image_;
  CUIString focused_image_;
  CUIString disabled_image_;
  CUIString tip_value_;
  std::uint32_t tip_value_colour_ = 0xFFBAC0C5;
  os::UINT tip_value_align_ = os::DT_SINGLELINE;
};

}  // namespace DuiLib
