// The text of a single-line edit with its caret, selection and character
// limit, apart from any window: the edit window procedure keeps one per
// window and turns keys, clicks and messages into these operations.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace os::gui {

class EditText {
 public:
  // The limit of a new edit (and of EM_LIMITTEXT 0).
  static constexpr std::size_t kMaxLimit = 0x7FFFFFFE;

  const std::wstring& text() const { return text_; }
  std::size_t caret() const { return caret_; }
  std::size_t anchor() const { return anchor_; }
  std::size_t sel_start() const { return caret_ < anchor_ ? caret_ : anchor_; }
  std::size_t sel_end() const { return caret_ < anchor_ ? anchor_ : caret_; }
  bool has_selection() const { return caret_ != anchor_; }
  std::wstring_view selected() const { return std::wstring_view(text_).substr(sel_start(), sel_end() - sel_start()); }

  std::size_t limit() const { return limit_; }
  // 0 means the largest limit. Text already there is kept, as WM_SETTEXT
  // is not limited either.
  void set_limit(std::size_t limit) { limit_ = (limit == 0 || limit > kMaxLimit) ? kMaxLimit : limit; }

  // Replaces the whole text (not limited) and puts the caret at the start.
  void Assign(std::wstring text);
  // Replaces the selection with as much of `insert` as the limit lets in;
  // the caret follows it. Returns whether the text changed.
  bool Replace(std::wstring_view insert);
  // Backspace and Delete: remove the selection, else the character before
  // or after the caret. Return whether the text changed.
  bool EraseBack();
  bool EraseForward();

  // EM_SETSEL: a negative start drops the selection (the caret stays); a
  // negative end, or one past the text, means the end. The caret goes to
  // `end`, the anchor to `start`.
  void Select(long start, long end);
  // Moves the caret; with extend the anchor stays (the selection grows).
  void MoveCaret(std::size_t pos, bool extend);
  // The run of characters that are not blanks around pos (a double click).
  void SelectWordAt(std::size_t pos);

 private:
  std::wstring text_;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  std::size_t limit_ = kMaxLimit;
};

}  // namespace os::gui
