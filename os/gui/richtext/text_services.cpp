/*
 * Implements a plain-text editing engine behind the ITextServices interface, with the host window
 * supplying properties, the client rectangle, the caret, scroll bars, the cursor and
 * notifications. TxSendMessage sends key, character, mouse, scroll and EM_ messages to handlers.
 * These either edit the EditText through ReplaceSelection, which records UndoLog steps, or move
 * the caret and then repaint. Layout is lazy: a dirty flag makes Relayout rebuild the TextLayout
 * and the detected links only after text, format or size changes, and each method that reads
 * positions calls it first. Drawing walks the visible lines, painting plain text, then underlined
 * links, then the selection band. CreateTextServices builds each instance, handing it out with one
 * reference already held.
 */
#include "os/gui/richtext/text_services.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "os/gui/controls/edit_clipboard.h"
#include "os/gui/controls/edit_text.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/raster/region.h"
#include "os/gui/richtext/text_layout.h"
#include "os/gui/richtext/undo_log.h"
#include "os/gui/text/font_face.h"
#include "os/gui/text/fonts.h"
#include "os/gui/text/text_out.h"
#include "os/gui/window/window_api.h"

namespace os::gui {
namespace {

// Selection and link colours are fixed values here rather than host system colours, so they stay
// the same whatever the host's colour scheme is.
constexpr COLORREF kHighlight = RGB(0x00, 0x78, 0xD7);
constexpr COLORREF kHighlightText = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kLinkColour = RGB(0x00, 0x66, 0xCC);
// Lines scrolled for each WM_MOUSEWHEEL message, whatever the size of its delta.
constexpr int kWheelLines = 3;

// '\r' counts as blank because stored text uses it as the paragraph mark, so link detection and
// double-click word selection stop at line ends.
bool Blank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r'; }

// "\r\n" and "\n" become the paragraph mark "\r".
std::wstring Paragraphs(std::wstring_view text) {
  // Example: "a\r\nb\nc" becomes "a\rb\rc". A lone '\r' is kept as it is.
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    out.push_back(text[i] == L'\n' ? L'\r' : text[i]);
  }
  return out;
}

// Half-open range [start, end) of stored text positions.
struct Link {
  std::size_t start;
  std::size_t end;
};

std::vector<Link> FindLinks(const std::wstring& text) {
  static constexpr std::wstring_view kStarts[] = {L"http://", L"https://", L"www."};
  std::vector<Link> links;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i > 0 && !Blank(text[i - 1])) {
      ++i;
      continue;
    }
    bool found = false;
    for (std::wstring_view s : kStarts) {
      // compare clips its count at the end of the text, so a prefix near the end simply fails to
      // match.
      if (text.compare(i, s.size(), s) != 0) continue;
      std::size_t end = i + s.size();
      while (end < text.size() && !Blank(text[end])) ++end;
      links.push_back({i, end});
      // Resuming at the link's end keeps a second prefix inside the same run from making an
      // overlapping link.
      i = end;
      found = true;
      break;
    }
    if (!found) ++i;
  }
  return links;
}

class TextServices final : public ITextServices {
 public:
  // Host properties are read before anything else, so fonts, bits and the length limit exist
  // before the first layout.
  explicit TextServices(ITextHost* host) : host_(host) { ReadHost(); }
  // Only the GDI fonts are freed. The host pointer is never released here.
  ~TextServices() { DropFonts(); }
  TextServices(const TextServices&) = delete;
  TextServices& operator=(const TextServices&) = delete;

  HRESULT QueryInterface(const Guid& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_ITextServices || iid == IID_IUnknown) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    // refs_ starts at 1, so the creator's pointer holds the first reference, and the last Release
    // frees the object.
    if (left == 0) delete this;
    return left;
  }

  HRESULT TxSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  HRESULT TxDraw(DWORD, LONG, void*, void*, HDC draw, HDC, const RECT* bounds, const RECT*, RECT* update, void*, DWORD,
                 LONG) override;
  HRESULT TxGetHScroll(LONG* min, LONG* max, LONG* pos, LONG* page, BOOL* enabled) override {
    Relayout();
    Fill(min, 0);
    // The +1 leaves one column past the widest line for the one-pixel caret, and it matches MaxH
    // and LineOffset.
    Fill(max, layout_.widest() + 1);
    Fill(pos, hpos_);
    Fill(page, ClientWidth());
    if (enabled) *enabled = layout_.widest() + 1 > ClientWidth();
    return S_OK;
  }
  HRESULT TxGetVScroll(LONG* min, LONG* max, LONG* pos, LONG* page, BOOL* enabled) override {
    Relayout();
    Fill(min, 0);
    Fill(max, layout_.height());
    Fill(pos, vpos_);
    Fill(page, ClientHeight());
    if (enabled) *enabled = layout_.height() > ClientHeight();
    return S_OK;
  }
  HRESULT OnTxSetCursor(DWORD, LONG, void*, void*, HDC, HDC, const RECT*, int x, int y) override {
    SetCursorAt(x, y);
    return S_OK;
  }
  HRESULT TxQueryHitPoint(DWORD, LONG, void*, void*, HDC, HDC, const RECT*, int x, int y, DWORD* hit) override {
    if (!hit) return E_POINTER;
    Relayout();
    // A point above or below the text returns -1. Anywhere else returns the nearest character
    // position, using the same line and x mapping as a mouse click.
    const int ty = y - client_.top + vpos_;
    *hit = (ty < 0 || ty >= layout_.height()) ? static_cast<DWORD>(-1) : static_cast<DWORD>(PositionAt(x, y));
    return S_OK;
  }
  HRESULT OnTxInPlaceActivate(const RECT* client) override {
    active_ = true;
    if (client) {
      client_ = *client;
    } else {
      // A null rectangle means the host's current client rectangle is used.
      host_->TxGetClientRect(&client_);
    }
    dirty_ = true;
    Refresh(false);
    return S_OK;
  }
  HRESULT OnTxInPlaceDeactivate() override {
    active_ = false;
    if (selecting_) EndSelecting();
    return S_OK;
  }
  HRESULT OnTxUIActivate() override { return S_OK; }
  HRESULT OnTxUIDeactivate() override { return S_OK; }
  HRESULT TxGetText(std::wstring* text) override {
    if (!text) return E_POINTER;
    *text = text_.text();
    return S_OK;
  }
  HRESULT TxSetText(const wchar_t* text) override {
    // Replacing the whole text clears the undo log, because old steps hold positions into the
    // previous text.
    text_.Assign(Paragraphs(text ? text : L""));
    undo_.Clear();
    Changed(false);
    return S_OK;
  }
  HRESULT TxGetCurTargetX(LONG* x) override {
    if (!x) return E_POINTER;
    Relayout();
    *x = layout_.XOf(text_.caret());
    return S_OK;
  }
  HRESULT TxGetBaseLinePos(LONG* pos) override {
    if (!pos) return E_POINTER;
    Relayout();
    *pos = layout_.ascent();
    return S_OK;
  }
  // *width is both input and output: it sets the wrap width of a throwaway layout, so layout_
  // stays untouched. It is overwritten only when word wrap is off.
  HRESULT TxGetNaturalSize(DWORD, HDC, HDC, void*, DWORD mode, const SIZEL*, LONG* width, LONG* height) override {
    if (!width || !height) return E_INVALIDARG;
    if (mode != TXTNS_FITTOCONTENT) return E_INVALIDARG;
    text::FontFace* face = Face();
    if (!face) return E_FAIL;
    TextLayout trial;
    trial.Build(*face, Shown(), *width, (bits_ & TXTBIT_WORDWRAP) != 0);
    *height = trial.height();
    if (!(bits_ & TXTBIT_WORDWRAP)) *width = trial.widest() + 1;
    return S_OK;
  }
  HRESULT TxGetDropTarget(void** target) override {
    if (target) *target = nullptr;
    return E_NOTIMPL;
  }
  HRESULT OnTxPropertyBitsChange(DWORD, DWORD) override {
    ReadHost();
    Refresh(true);
    return S_OK;
  }
  HRESULT TxGetCachedSize(DWORD* width, DWORD* height) override {
    if (width) *width = static_cast<DWORD>(ClientWidth());
    if (height) *height = static_cast<DWORD>(ClientHeight());
    return S_OK;
  }

 private:
  static void Fill(LONG* out, LONG value) {
    if (out) *out = value;
  }

  // ---- Host state --------------------------------------------------------------------------

  void ReadHost() {
    // Every property is read again here. The length limit and formats apply only when the host
    // answers S_OK, and the client rectangle is fetched only while active, because before
    // activation OnTxInPlaceActivate supplies it.
    DWORD bits = 0;
    host_->TxGetPropertyBits(~DWORD{0}, &bits);
    bits_ = bits;
    DWORD limit = 0;
    if (host_->TxGetMaxLength(&limit) == S_OK) text_.set_limit(limit);
    DWORD bars = 0;
    host_->TxGetScrollBars(&bars);
    bars_ = bars;
    TXTBACKSTYLE back = TXTBACK_OPAQUE;
    host_->TxGetBackStyle(&back);
    opaque_ = back == TXTBACK_OPAQUE;
    wchar_t password = 0;
    host_->TxGetPasswordChar(&password);
    // A zero password character from the host falls back to '*'.
    password_ = password ? password : L'*';
    const PARAFORMAT2* para = nullptr;
    if (host_->TxGetParaFormat(&para) == S_OK && para) alignment_ = para->wAlignment;
    const CHARFORMAT2W* chars = nullptr;
    if (host_->TxGetCharFormat(&chars) == S_OK && chars) ReadCharFormat(*chars);
    if (active_) host_->TxGetClientRect(&client_);
    dirty_ = true;
  }

  void ReadCharFormat(const CHARFORMAT2W& cf) {
    LOGFONTW lf;
    // Rounds to the nearest pixel. Example: 200 twips gives -(19200 + 720) / 1440 = -13. The
    // negative value asks GDI for character height, not cell height.
    lf.lfHeight = -(cf.yHeight * 96 + 720) / 1440;  // twips to pixels at 96 DPI
    lf.lfWeight = (cf.dwEffects & CFE_BOLD) ? 700 : 400;
    lf.lfItalic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
    lf.lfUnderline = (cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
    lf.lfCharSet = cf.bCharSet;
    lf.lfPitchAndFamily = cf.bPitchAndFamily;
    std::copy(std::begin(cf.szFaceName), std::end(cf.szFaceName), lf.lfFaceName);
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    colour_ = (cf.dwEffects & CFE_AUTOCOLOR) ? host_->TxGetSysColor(COLOR_WINDOWTEXT) : cf.crTextColor;
    // Old fonts are freed before the new pair is made, so a format change doesn't leak handles.
    // The link font differs only by its underline.
    DropFonts();
    font_ = CreateFontIndirectW(&lf);
    lf.lfUnderline = 1;
    link_font_ = CreateFontIndirectW(&lf);
    lf_ = lf;
  }

  void DropFonts() {
    if (font_) DeleteObject(font_);
    if (link_font_) DeleteObject(link_font_);
    font_ = link_font_ = nullptr;
  }

  text::FontFace* Face() {
    // The shared text lock is recursive, so callers already holding it can look up faces without
    // deadlocking.
    std::lock_guard<std::recursive_mutex> lock(text::TextLock());
    return text::FaceFor(lf_);
  }

  bool ReadOnly() const { return (bits_ & TXTBIT_READONLY) != 0; }
  bool Password() const { return (bits_ & TXTBIT_USEPASSWORD) != 0; }
  int ClientWidth() const { return std::max(0, static_cast<int>(client_.right - client_.left)); }
  int ClientHeight() const { return std::max(0, static_cast<int>(client_.bottom - client_.top)); }

  std::wstring Shown() const {
    if (!Password()) return text_.text();
    // Masking keeps paragraph marks, so a password text still breaks into the same lines.
    std::wstring shown = text_.text();
    for (wchar_t& c : shown)
      if (c != L'\r') c = password_;
    return shown;
  }

  // ---- Layout, scrolling and the caret -------------------------------------------------------

  void Relayout() {
    // Every position query calls this first, so the layout and links are rebuilt at most once per
    // change, however many queries follow.
    if (!dirty_) return;
    dirty_ = false;
    text::FontFace* face = Face();
    if (!face) {  // nothing can be measured: one empty line, no links
      layout_ = TextLayout{};
      links_.clear();
      return;
    }
    layout_.Build(*face, Shown(), ClientWidth(), (bits_ & TXTBIT_WORDWRAP) != 0);
    // Links are found in the stored text, not the masked text, so their positions match EditText
    // positions.
    links_ = url_detect_ ? FindLinks(text_.text()) : std::vector<Link>{};
  }

  int LineOffset(std::size_t line) const {
    const int slack = ClientWidth() - 1 - layout_.lines()[line].width;
    if (slack <= 0) return 0;
    if (alignment_ == PFA_CENTER) return slack / 2;
    if (alignment_ == PFA_RIGHT) return slack;
    return 0;
  }

  // Client coordinates of a position's caret top-left.
  POINT PointOf(std::size_t pos) const {
    // The y value is the line's top edge in client coordinates after the vertical scroll, which is
    // the caret's top.
    const std::size_t line = layout_.LineOf(pos);
    return {client_.left + LineOffset(line) + layout_.XOf(pos) - hpos_,
            client_.top + static_cast<LONG>(line) * layout_.line_height() - vpos_};
  }

  std::size_t PositionAt(int x, int y) {
    Relayout();
    const int ty = y - client_.top + vpos_;
    const std::size_t line =
        std::min(layout_.lines().size() - 1, static_cast<std::size_t>(std::max(0, ty) / layout_.line_height()));
    return layout_.PositionOnLine(line, x - client_.left + hpos_ - LineOffset(line));
  }

  int MaxV() const { return std::max(0, layout_.height() - ClientHeight()); }
  int MaxH() const { return std::max(0, layout_.widest() + 1 - ClientWidth()); }

  void ScrollToCaret() {
    const std::size_t line = layout_.LineOf(text_.caret());
    const int top = static_cast<int>(line) * layout_.line_height();
    if (top < vpos_)
      vpos_ = top;
    else if (top + layout_.line_height() > vpos_ + ClientHeight())
      vpos_ = top + layout_.line_height() - ClientHeight();
    if (!(bits_ & TXTBIT_WORDWRAP)) {
      const int x = layout_.XOf(text_.caret()) + LineOffset(line);
      if (x < hpos_)
        hpos_ = x;
      else if (x + 1 > hpos_ + ClientWidth())
        hpos_ = x + 1 - ClientWidth();
    }
  }

  void UpdateBars() {
    // Positions are clamped here because a relayout may have shrunk the text below the current
    // scroll offset.
    vpos_ = std::clamp(vpos_, 0, MaxV());
    hpos_ = std::clamp(hpos_, 0, MaxH());
    if (bars_ & WS_VSCROLL) {
      host_->TxSetScrollRange(SB_VERT, 0, layout_.height(), TRUE);
      host_->TxSetScrollPos(SB_VERT, vpos_, TRUE);
    }
    if (bars_ & WS_HSCROLL) {
      host_->TxSetScrollRange(SB_HORZ, 0, layout_.widest() + 1, TRUE);
      host_->TxSetScrollPos(SB_HORZ, hpos_, TRUE);
    }
  }

  void PlaceCaret() {
    if (!focused_ || !active_) return;
    const POINT pt = PointOf(text_.caret());
    host_->TxSetCaretPos(pt.x, pt.y);
  }

  // After any change of text, format, size or scroll position.
  void Refresh(bool follow_caret) {
    // The order matters: layout first, because scrolling reads it; clamping and bars next; then
    // the caret, placed with the final offsets.
    Relayout();
    if (follow_caret) ScrollToCaret();
    UpdateBars();
    PlaceCaret();
    host_->TxInvalidateRect(nullptr, FALSE);
    host_->TxViewChange(TRUE);
  }

  void Changed(bool follow_caret) {
    // Setting dirty_ forces Relayout to rebuild, so the notifications that follow see the new
    // layout height.
    dirty_ = true;
    Refresh(follow_caret);
    if (event_mask_ & ENM_CHANGE) host_->TxNotify(EN_CHANGE, nullptr);
    RequestResize(false);
  }

  void RequestResize(bool always) {
    // last_requested_height_ starts at -1, so the first request is always sent. After that, a
    // request goes out only when the height changes, unless always is set.
    if (!(event_mask_ & ENM_REQUESTRESIZE)) return;
    const int height = layout_.height();
    if (!always && height == last_requested_height_) return;
    last_requested_height_ = height;
    REQRESIZE rr;
    rr.nmhdr.code = EN_REQUESTRESIZE;
    // The rectangle keeps the client's width and asks for exactly the text's height.
    rr.rc = {client_.left, client_.top, client_.right, client_.top + height};
    host_->TxNotify(EN_REQUESTRESIZE, &rr);
  }

  void ScrollTo(int v, int h) {
    Relayout();
    vpos_ = std::clamp(v, 0, MaxV());
    hpos_ = std::clamp(h, 0, MaxH());
    Refresh(false);
  }

  void Scroll(bool vertical, WORD request, int thumb) {
    Relayout();
    // A horizontal line step is half a line height, but at least 1 pixel. A page step is never
    // smaller than a line step, so a tiny client still scrolls.
    const int line = vertical ? layout_.line_height() : std::max(1, layout_.line_height() / 2);
    const int page = std::max(line, vertical ? ClientHeight() : ClientWidth());
    int pos = vertical ? vpos_ : hpos_;
    const int end = vertical ? MaxV() : MaxH();
    switch (request) {
      case SB_LINEUP:
        pos -= line;
        break;
      case SB_LINEDOWN:
        pos += line;
        break;
      case SB_PAGEUP:
        pos -= page;
        break;
      case SB_PAGEDOWN:
        pos += page;
        break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK:
        // The thumb position comes from HIWORD, so it is limited to 16 bits.
        pos = thumb;
        break;
      case SB_TOP:
        pos = 0;
        break;
      case SB_BOTTOM:
        pos = end;
        break;
      default:
        // Other requests, such as SB_ENDSCROLL, leave the view as it is.
        return;
    }
    if (vertical)
      ScrollTo(pos, hpos_);
    else
      ScrollTo(vpos_, pos);
  }

  // ---- Editing -------------------------------------------------------------------------------

  // Replaces the selection; records the step unless undo is off.
  bool ReplaceSelection(std::wstring_view insert, bool can_undo, bool typing) {
    // The position, removed text and size are taken before Replace changes the selection and text.
    const std::size_t pos = text_.sel_start();
    const std::wstring removed(text_.selected());
    const std::size_t before = text_.text().size();
    // A failed Replace leaves the text and undo log unchanged and sends no change notification.
    if (!text_.Replace(insert)) return false;
    // This is computed from sizes, not insert.size(), so it counts what Replace actually put in.
    // Example: with 10 chars, 3 selected and 5 inserted, the new size is 12, giving 12 + 3 - 10 =
    // 5.
    const std::size_t added = text_.text().size() + removed.size() - before;
    if (can_undo) {
      undo_.Record({pos, removed, text_.text().substr(pos, added), typing});
    } else {
      // Without an undo record, earlier steps would no longer match the text, so the log is
      // emptied.
      undo_.Clear();
    }
    Changed(true);
    return true;
  }

  void Type(std::wstring_view s) {
    if (ReadOnly()) return;
    ReplaceSelection(s, true, true);
  }

  void EraseAround(bool forward) {
    if (ReadOnly()) return;
    if (!text_.has_selection()) {
      const std::size_t caret = text_.caret();
      if (forward ? caret >= text_.text().size() : caret == 0) return;
      // With no selection, the character after the caret (Delete) or before it (Backspace) is
      // selected. Erasing then goes through the same replace and undo path as a selection. Nothing
      // happens at the text ends.
      text_.Select(static_cast<long>(forward ? caret + 1 : caret - 1), static_cast<long>(caret));
    }
    undo_.Seal();
    ReplaceSelection({}, true, false);
  }

  // Undo selects the inserted text at step.pos and puts the removed text back. Redo does the
  // reverse. Example: for pos 4, removed "ab" and inserted "xyz", undo selects [4, 7) and puts
  // back "ab".
  void Apply(const UndoLog::Step& step, bool undo) {
    const std::wstring& out = undo ? step.inserted : step.removed;
    const std::wstring& in = undo ? step.removed : step.inserted;
    text_.Select(static_cast<long>(step.pos), static_cast<long>(step.pos + out.size()));
    // No new step is recorded, so undo and redo move through the log without growing it.
    text_.Replace(in);
    Changed(true);
  }

  bool Undo() {
    if (!undo_.CanUndo()) return false;
    Apply(undo_.TakeUndo(), true);
    return true;
  }

  bool Redo() {
    if (!undo_.CanRedo()) return false;
    Apply(undo_.TakeRedo(), false);
    return true;
  }

  void CopySelection() {
    // In password mode nothing is copied. Paragraph marks go out as '\n'.
    if (text_.has_selection() && !Password()) {
      std::wstring out(text_.selected());
      std::replace(out.begin(), out.end(), L'\r', L'\n');
      PutClipboardText(out);
    }
  }

  void Cut() {
    // Cut refuses password text and read-only text, so it never erases anything it couldn't copy.
    if (ReadOnly() || Password() || !text_.has_selection()) return;
    CopySelection();
    undo_.Seal();
    ReplaceSelection({}, true, false);
  }

  void Paste() {
    if (ReadOnly()) return;
    std::optional<std::wstring> text = ClipboardText();
    if (!text || text->empty()) return;
    std::wstring in = Paragraphs(*text);
    // A single-line control keeps only the text before the first paragraph mark. Example:
    // "one\r\ntwo" becomes "one\rtwo", then "one".
    if (!(bits_ & TXTBIT_MULTILINE))
      if (const auto eol = in.find(L'\r'); eol != std::wstring::npos) in.resize(eol);
    undo_.Seal();
    ReplaceSelection(in, true, false);
  }

  void Clear() {
    if (ReadOnly() || !text_.has_selection()) return;
    undo_.Seal();
    ReplaceSelection({}, true, false);
  }

  // Runs Refresh's steps for a caret or selection move without marking the layout dirty or calling
  // TxViewChange, and seals the undo log first.
  void Moved() {
    undo_.Seal();
    Relayout();
    ScrollToCaret();
    UpdateBars();
    PlaceCaret();
    host_->TxInvalidateRect(nullptr, FALSE);
  }

  // ---- Keys and mouse ------------------------------------------------------------------------

  HRESULT OnKeyDown(int vk) {
    // goal_x_ keeps the column a run of Up, Down, PageUp and PageDown keys aims at, so passing a
    // short line doesn't pull later lines to its end. Any other key resets it.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    Relayout();
    const std::size_t caret = text_.caret();
    const std::size_t line = layout_.LineOf(caret);
    // Example: client height 100 and line height 16 give 6 lines per page.
    const int lines_per_page = std::max(1, ClientHeight() / layout_.line_height());
    const auto to_line = [&](long target) {
      const long last = static_cast<long>(layout_.lines().size()) - 1;
      const std::size_t l = static_cast<std::size_t>(std::clamp(target, 0L, last));
      if (goal_x_ < 0) goal_x_ = layout_.XOf(caret);
      text_.MoveCaret(layout_.PositionOnLine(l, goal_x_), shift);
    };
    if (vk != VK_UP && vk != VK_DOWN && vk != VK_PRIOR && vk != VK_NEXT) goal_x_ = -1;
    // Ctrl with an arrow key or Return falls through to the plain handling below, so there are no
    // word moves. Ctrl with any other unlisted key returns S_FALSE so the host can use it.
    if (ctrl) {
      switch (vk) {
        case 'A':
          text_.Select(0, -1);
          break;
        case 'C':
          CopySelection();
          return S_OK;
        case 'X':
          Cut();
          return S_OK;
        case 'V':
          Paste();
          return S_OK;
        case 'Z':
          Undo();
          return S_OK;
        case 'Y':
          Redo();
          return S_OK;
        case VK_HOME:
          text_.MoveCaret(0, shift);
          // Ctrl+Home and Ctrl+End go to the ends of the whole text, not the line.
          break;
        case VK_END:
          text_.MoveCaret(text_.text().size(), shift);
          break;
        case VK_RETURN:
          break;
        default:
          if (vk != VK_LEFT && vk != VK_RIGHT && vk != VK_UP && vk != VK_DOWN) return S_FALSE;
      }
      if (vk != VK_LEFT && vk != VK_RIGHT && vk != VK_UP && vk != VK_DOWN && vk != VK_RETURN) {
        Moved();
        return S_OK;
      }
    }
    switch (vk) {
      case VK_LEFT:
        // Without Shift, a selection collapses to its start on Left or its end on Right, instead
        // of moving a character.
        if (text_.has_selection() && !shift)
          text_.MoveCaret(text_.sel_start(), false);
        else
          text_.MoveCaret(caret > 0 ? caret - 1 : 0, shift);
        break;
      case VK_RIGHT:
        if (text_.has_selection() && !shift)
          text_.MoveCaret(text_.sel_end(), false);
        else
          text_.MoveCaret(caret + 1, shift);
        break;
      case VK_UP:
        to_line(static_cast<long>(line) - 1);
        break;
      case VK_DOWN:
        to_line(static_cast<long>(line) + 1);
        break;
      case VK_PRIOR:
        to_line(static_cast<long>(line) - lines_per_page);
        break;
      case VK_NEXT:
        to_line(static_cast<long>(line) + lines_per_page);
        break;
      case VK_HOME:
        text_.MoveCaret(layout_.lines()[line].start, shift);
        break;
      case VK_END: {
        const auto& l = layout_.lines()[line];
        // An x just past the line's width picks the line's last position.
        text_.MoveCaret(layout_.PositionOnLine(line, l.width + 1), shift);
        break;
      }
      case VK_DELETE:
        EraseAround(true);
        return S_OK;
      case VK_RETURN:
        // A single-line control ignores Return. Multiline inserts the paragraph mark, which goes
        // through Type so read-only is respected.
        if (bits_ & TXTBIT_MULTILINE) Type(L"\r");
        return S_OK;
      default:
        return S_FALSE;
    }
    Moved();
    return S_OK;
  }

  HRESULT OnChar(wchar_t ch) {
    if (ch == L'\b') {
      EraseAround(false);
      return S_OK;
    }
    if (ch == L'\r' || ch == L'\n') return S_OK;  // Enter was taken on its key
    // Control characters other than tab, and DEL, are dropped.
    if ((ch < 0x20 && ch != L'\t') || ch == 0x7F) return S_OK;
    // Ctrl without Alt types nothing. Ctrl with Alt, as AltGr reports, still types.
    if (GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0 && ch != L'\t') return S_OK;
    Type(std::wstring_view(&ch, 1));
    return S_OK;
  }

  const Link* LinkAt(int x, int y) {
    // The caller must run Relayout first, because the line index comes from layout_.
    if (links_.empty()) return nullptr;
    const int ty = y - client_.top + vpos_;
    if (ty < 0 || ty >= layout_.height()) return nullptr;
    // ty is checked against the layout height above, so this line index is in range.
    const std::size_t line = static_cast<std::size_t>(ty / layout_.line_height());
    const auto& l = layout_.lines()[line];
    const int tx = x - client_.left + hpos_ - LineOffset(line);
    if (tx < 0 || tx >= l.width) return nullptr;
    const std::size_t pos = layout_.PositionOnLine(line, tx);
    // The character under x: the boundary at or left of it.
    const std::size_t ch = (pos > l.start && layout_.XOf(pos) > tx) ? pos - 1 : pos;
    for (const Link& link : links_)
      if (ch >= link.start && ch < link.end) return &link;
    return nullptr;
  }

  // EN_LINK for a mouse message over a link; true when the host took it
  // (answered non-zero), which ends the message.
  bool NotifyLink(UINT msg, WPARAM wParam, LPARAM lParam, int x, int y) {
    if (!(event_mask_ & ENM_LINK)) return false;
    Relayout();
    const Link* link = LinkAt(x, y);
    if (!link) return false;
    ENLINK info;
    info.nmhdr.code = EN_LINK;
    info.msg = msg;
    info.wParam = wParam;
    info.lParam = lParam;
    // The range is in stored text positions, end exclusive.
    info.chrg = {static_cast<LONG>(link->start), static_cast<LONG>(link->end)};
    return host_->TxNotify(EN_LINK, &info) != S_OK;
  }

  void SetCursorAt(int x, int y) {
    Relayout();
    // The hand cursor shows over a detected link, and the I-beam shows elsewhere, even when link
    // notifications are off.
    host_->TxSetCursor(LoadCursorW(nullptr, LinkAt(x, y) ? IDC_HAND : IDC_IBEAM), TRUE);
  }

  void EndSelecting() {
    selecting_ = false;
    host_->TxSetCapture(FALSE);
  }

  HRESULT OnMouse(UINT msg, WPARAM wParam, LPARAM lParam) {
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    // A host that takes a link click stops all further handling, so no caret move or selection
    // starts.
    if (NotifyLink(msg, wParam, lParam, x, y)) return S_OK;
    switch (msg) {
      case WM_LBUTTONDOWN:
        // Shift+click extends the selection from the anchor. Capture keeps move and up messages
        // coming while the button is held outside the window.
        text_.MoveCaret(PositionAt(x, y), (wParam & MK_SHIFT) != 0);
        selecting_ = true;
        host_->TxSetCapture(TRUE);
        goal_x_ = -1;
        Moved();
        return S_OK;
      case WM_MOUSEMOVE:
        if (!selecting_) return S_OK;
        text_.MoveCaret(PositionAt(x, y), true);
        Moved();
        return S_OK;
      case WM_LBUTTONUP:
        if (selecting_) EndSelecting();
        return S_OK;
      case WM_LBUTTONDBLCLK: {
        const std::size_t pos = PositionAt(x, y);
        const std::wstring& t = text_.text();
        std::size_t b = pos, e = pos;
        while (b > 0 && !Blank(t[b - 1])) --b;
        while (e < t.size() && !Blank(t[e])) ++e;
        text_.Select(static_cast<long>(b), static_cast<long>(e));
        Moved();
        return S_OK;
      }
      default:
        return S_FALSE;  // the right button is the host's (its menu)
    }
  }

  // ---- Drawing -------------------------------------------------------------------------------

  void DrawRun(HDC dc, int x, int y, std::wstring_view run, std::size_t first) {
    // Tabs advance to their stop: draw the pieces between them.
    std::size_t i = 0;
    // Tabs are never drawn as glyphs. Each piece between them starts at the layout's x for its
    // first character, so tab widths come from the layout. Example: "a\tb" draws "a" at XOf(first)
    // and "b" at XOf(first + 2).
    while (i < run.size()) {
      std::size_t j = i;
      while (j < run.size() && run[j] != L'\t') ++j;
      if (j > i) TextOutW(dc, x + layout_.XOf(first + i), y, run.data() + i, static_cast<int>(j - i));
      i = j + 1;
    }
  }

  void DrawLine(HDC dc, std::size_t index, int top, const std::wstring& shown, bool show_selection) {
    const TextLayout::Line& line = layout_.lines()[index];
    const int x0 = client_.left + LineOffset(index) - hpos_;
    const std::wstring_view text = std::wstring_view(shown).substr(line.start, line.length);
    // Painting goes in layers: plain text, then links redrawn over it in the underlined font and
    // link colour, then the selection band and selected text on top.
    SelectObject(dc, font_);
    SetTextColor(dc, colour_);
    DrawRun(dc, x0, top, text, line.start);
    for (const Link& link : links_) {
      const std::size_t b = std::max(link.start, line.start);
      const std::size_t e = std::min(link.end, line.start + line.length);
      if (b >= e) continue;
      SelectObject(dc, link_font_);
      SetTextColor(dc, kLinkColour);
      // Only the part of each link on this line is redrawn.
      DrawRun(dc, x0 - layout_.XOf(line.start), top, std::wstring_view(shown).substr(b, e - b), b);
    }
    if (!show_selection) return;
    const std::size_t b = std::max(text_.sel_start(), line.start);
    const std::size_t e = std::min(text_.sel_end(), line.start + line.length);
    // mark is set when the selection runs past this line's end onto a later line. The band then
    // grows by a quarter line height (4 pixels at height 16) to show the break is selected, even
    // when no character on this line is.
    const bool mark = text_.sel_end() > line.start + line.length && text_.sel_start() <= line.start + line.length &&
                      line.start + line.length < shown.size();
    if (b >= e && !mark) return;
    const int left = x0 + layout_.XOf(b);
    const int right = x0 + (b < e ? layout_.XOf(e) : layout_.XOf(b)) + (mark ? layout_.line_height() / 4 : 0);
    const RECT band{left, top, right, top + layout_.line_height()};
    HBRUSH brush = CreateSolidBrush(kHighlight);
    FillRect(dc, &band, brush);
    DeleteObject(brush);
    SelectObject(dc, font_);
    SetTextColor(dc, kHighlightText);
    // Selected text is redrawn over the band in the highlight text colour with the plain font.
    if (b < e) DrawRun(dc, x0, top, std::wstring_view(shown).substr(b, e - b), b);
  }

  HRESULT Draw(HDC dc, const RECT* bounds, const RECT* update) {
    if (!dc) return E_INVALIDARG;
    Relayout();
    // Painting is limited to the bounds (or the client area), cut down to the update rectangle if
    // one is given. An empty result draws nothing.
    RECT area = bounds ? *bounds : client_;
    if (update) {
      area.left = std::max(area.left, update->left);
      area.top = std::max(area.top, update->top);
      area.right = std::min(area.right, update->right);
      area.bottom = std::min(area.bottom, update->bottom);
    }
    if (area.left >= area.right || area.top >= area.bottom) return S_OK;
    // SaveDC and RestoreDC undo the clip, font, colour and background mode changes made while
    // drawing.
    const int saved = SaveDC(dc);
    HRGN clip = CreateRectRgnIndirect(&area);
    ExtSelectClipRgn(dc, clip, RGN_AND);
    DeleteObject(clip);
    if (opaque_) {
      HBRUSH brush = CreateSolidBrush(host_->TxGetSysColor(COLOR_WINDOW));
      FillRect(dc, &area, brush);
      DeleteObject(brush);
    }
    SetBkMode(dc, TRANSPARENT);
    const std::wstring shown = Shown();
    // Without focus, the selection shows only when the host hasn't asked to hide it.
    const bool show_selection = text_.has_selection() && (focused_ || !(bits_ & TXTBIT_HIDESELECTION));
    const int lh = layout_.line_height();
    const int first = std::max(0, (area.top - client_.top + vpos_) / lh);
    for (std::size_t i = static_cast<std::size_t>(first); i < layout_.lines().size(); ++i) {
      const int top = client_.top + static_cast<int>(i) * lh - vpos_;
      if (top >= area.bottom) break;
      DrawLine(dc, i, top, shown, show_selection);
    }
    RestoreDC(dc, saved);
    return S_OK;
  }

  // ---- Text out --------------------------------------------------------------------------------

  std::wstring TextFor(DWORD flags) const {
    // With GT_USECRLF each paragraph mark becomes "\r\n". Otherwise the stored '\r' is returned as
    // it is.
    std::wstring out;
    for (wchar_t c : text_.text()) {
      if (c == L'\r' && (flags & GT_USECRLF))
        out.push_back(L'\r'), out.push_back(L'\n');
      else
        out.push_back(c);
    }
    return out;
  }

  LRESULT GetTextEx(const GETTEXTEX* how, wchar_t* buffer) const {
    if (!how || !buffer || how->codepage != CP_WIDE_TEXT || how->cb < 2) return 0;
    const std::wstring text = TextFor(how->flags);
    // cb counts bytes. Example: cb 10 leaves room for 4 characters plus the NUL. Longer text is
    // cut off, and the return value counts characters without the NUL.
    const std::size_t room = how->cb / 2 - 1;  // characters before the NUL
    const std::size_t n = std::min(room, text.size());
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
  }

  // Never AddRef'd or released by this object.
  ITextHost* host_;
  ULONG refs_ = 1;
  EditText text_;
  UndoLog undo_;
  TextLayout layout_;
  std::vector<Link> links_;
  LOGFONTW lf_;
  // Both fonts are owned here and freed by DropFonts.
  HFONT font_ = nullptr;
  HFONT link_font_ = nullptr;
  COLORREF colour_ = 0;
  WORD alignment_ = PFA_LEFT;
  DWORD bits_ = 0;
  DWORD bars_ = 0;
  DWORD event_mask_ = 0;
  DWORD lang_options_ = 0;
  wchar_t password_ = L'*';
  RECT client_{};
  // Vertical and horizontal scroll offsets in pixels. UpdateBars and ScrollTo keep them within 0
  // to MaxV and 0 to MaxH.
  int vpos_ = 0;
  int hpos_ = 0;
  // -1 means no remembered column.
  int goal_x_ = -1;
  int last_requested_height_ = -1;
  bool opaque_ = true;
  bool active_ = false;
  bool focused_ = false;
  bool selecting_ = false;
  bool url_detect_ = false;
  // Starts true, so the first query builds the layout.
  bool dirty_ = true;
};

HRESULT TextServices::TxDraw(DWORD, LONG, void*, void*, HDC draw, HDC, const RECT* bounds, const RECT*, RECT* update,
                             void*, DWORD, LONG) {
  return Draw(draw, bounds, update);
}

// S_FALSE tells the host the message was not handled, and *result is written only when the message
// was handled.
HRESULT TextServices::TxSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT answer = 0;
  HRESULT hr = S_OK;
  switch (msg) {
    case WM_KEYDOWN:
      hr = OnKeyDown(static_cast<int>(wParam));
      break;
    case WM_CHAR:
      hr = OnChar(static_cast<wchar_t>(wParam));
      break;
    case WM_KEYUP:
      hr = S_FALSE;
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      hr = OnMouse(msg, wParam, lParam);
      break;
    case WM_MOUSEWHEEL:
      // Each step is a separate Scroll, so one message moves kWheelLines line heights, each with
      // its own refresh.
      Scroll(true, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
      for (int i = 1; i < kWheelLines; ++i)
        Scroll(true, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
      break;
    case WM_SETCURSOR: {
      POINT pt{};
      GetCursorPos(&pt);
      host_->TxScreenToClient(&pt);
      SetCursorAt(pt.x, pt.y);
      answer = TRUE;
      break;
    }
    case WM_SETFOCUS:
      focused_ = true;
      Relayout();
      // The caret is one pixel wide and one line tall, and it is created before being placed.
      host_->TxCreateCaret(nullptr, 1, layout_.line_height());
      PlaceCaret();
      host_->TxShowCaret(TRUE);
      host_->TxInvalidateRect(nullptr, FALSE);
      break;
    case WM_KILLFOCUS:
      focused_ = false;
      if (selecting_) EndSelecting();
      host_->TxShowCaret(FALSE);
      host_->TxInvalidateRect(nullptr, FALSE);
      break;
    case WM_VSCROLL:
    case WM_HSCROLL:
      Scroll(msg == WM_VSCROLL, LOWORD(wParam), HIWORD(wParam));
      break;
    case EM_SETSCROLLPOS:
      // The POINT carries x as the horizontal offset and y as the vertical offset, in pixels.
      if (auto* pt = reinterpret_cast<const POINT*>(lParam)) ScrollTo(pt->y, pt->x);
      answer = 1;
      break;
    case EM_GETSCROLLPOS:
      if (auto* pt = reinterpret_cast<POINT*>(lParam)) *pt = {hpos_, vpos_};
      answer = 1;
      break;
    case EM_EXSETSEL:
      if (auto* range = reinterpret_cast<const CHARRANGE*>(lParam)) {
        text_.Select(range->cpMin, range->cpMax);
        Moved();
      }
      // Returns the selection end even when no range is given.
      answer = static_cast<LRESULT>(text_.sel_end());
      break;
    case EM_EXGETSEL:
      if (auto* range = reinterpret_cast<CHARRANGE*>(lParam))
        *range = {static_cast<LONG>(text_.sel_start()), static_cast<LONG>(text_.sel_end())};
      break;
    case EM_REPLACESEL:
      undo_.Seal();
      // A zero wParam makes the replacement non-undoable, which also empties the undo log.
      ReplaceSelection(Paragraphs(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L""), wParam != 0, false);
      break;
    case EM_SELECTIONTYPE: {
      const std::size_t n = text_.sel_end() - text_.sel_start();
      answer = n == 0 ? SEL_EMPTY : (n == 1 ? SEL_TEXT : SEL_TEXT | SEL_MULTICHAR);
      break;
    }
    case EM_GETTEXTLENGTHEX: {
      const auto* how = reinterpret_cast<const GETTEXTLENGTHEX*>(wParam);
      // A null GETTEXTLENGTHEX counts without CRLF expansion.
      answer = static_cast<LRESULT>(TextFor(how && (how->flags & GTL_USECRLF) ? GT_USECRLF : GT_DEFAULT).size());
      break;
    }
    case EM_GETTEXTEX:
      answer = GetTextEx(reinterpret_cast<const GETTEXTEX*>(wParam), reinterpret_cast<wchar_t*>(lParam));
      break;
    case EM_GETLINECOUNT:
      Relayout();
      answer = static_cast<LRESULT>(layout_.lines().size());
      break;
    case EM_CANUNDO:
      answer = undo_.CanUndo() ? 1 : 0;
      break;
    case EM_CANREDO:
      answer = undo_.CanRedo() ? 1 : 0;
      break;
    case EM_UNDO:
      answer = Undo() ? 1 : 0;
      break;
    case EM_REDO:
      answer = Redo() ? 1 : 0;
      break;
    case EM_EMPTYUNDOBUFFER:
      undo_.Clear();
      break;
    case WM_CUT:
      Cut();
      break;
    case WM_COPY:
      CopySelection();
      break;
    case WM_PASTE:
      Paste();
      break;
    case WM_CLEAR:
      Clear();
      break;
    case EM_SETEVENTMASK:
      answer = static_cast<LRESULT>(event_mask_);
      // Returns the previous mask.
      event_mask_ = static_cast<DWORD>(lParam);
      break;
    case EM_GETEVENTMASK:
      answer = static_cast<LRESULT>(event_mask_);
      break;
    case EM_SETLANGOPTIONS:
      lang_options_ = static_cast<DWORD>(lParam);
      answer = 1;
      break;
    case EM_GETLANGOPTIONS:
      answer = static_cast<LRESULT>(lang_options_);
      break;
    case EM_AUTOURLDETECT:
      url_detect_ = wParam != 0;
      // Link detection runs in Relayout, so the layout is marked dirty to find or drop links now.
      dirty_ = true;
      Refresh(false);
      break;
    case EM_REQUESTRESIZE:
      Relayout();
      // Sends the resize request even if the height hasn't changed.
      RequestResize(true);
      break;
    default:
      hr = S_FALSE;
      break;
  }
  if (result && hr == S_OK) *result = answer;
  return hr;
}

}  // namespace

}  // namespace os::gui

namespace os {

HRESULT CreateTextServices(void* outer, ITextHost* host, ITextServices** services) {
  if (!services) return E_POINTER;
  *services = nullptr;
  // Aggregation isn't supported. The output is cleared first, so every failure leaves it null.
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!host) return E_INVALIDARG;
  // The new object holds one reference, which passes to the caller.
  auto* made = new (std::nothrow) gui::TextServices(host);
  if (!made) return E_OUTOFMEMORY;
  *services = made;
  return S_OK;
}

}  // namespace os
