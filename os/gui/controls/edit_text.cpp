/*
 * Keeps a single-line text with a caret and an anchor, the two ends of the selection in either
 * order. Every edit goes through Replace, which clips the inserted text to the character limit.
 * The erase operations first widen an empty selection by one character and then call it.
 */
#include "os/gui/controls/edit_text.h"

#include <algorithm>

namespace os::gui {

void EditText::Assign(std::wstring text) {
  text_ = std::move(text);
  caret_ = anchor_ = 0;
}

bool EditText::Replace(std::wstring_view insert) {
  const std::size_t start = sel_start();
  const std::size_t removed = sel_end() - start;
  const std::size_t kept = text_.size() - removed;
  // room is how many characters may still enter once the selection is gone. For example, limit 10
  // with 8 characters and 3 selected gives kept 5 and room 5. A text already over the limit gives
  // room 0 rather than wrapping around.
  const std::size_t room = limit_ > kept ? limit_ - kept : 0;
  insert = insert.substr(0, std::min(room, insert.size()));
  if (removed == 0 && insert.empty()) return false;
  text_.replace(start, removed, insert);
  caret_ = anchor_ = start + insert.size();
  return true;
}

bool EditText::EraseBack() {
  if (!has_selection()) {
    if (caret_ == 0) return false;
    anchor_ = caret_ - 1;
  }
  return Replace({});
}

bool EditText::EraseForward() {
  if (!has_selection()) {
    if (caret_ >= text_.size()) return false;
    anchor_ = caret_ + 1;
  }
  return Replace({});
}

void EditText::Select(long start, long end) {
  const std::size_t n = text_.size();
  if (start < 0) {
    anchor_ = caret_;
    return;
  }
  const std::size_t e = (end < 0 || static_cast<std::size_t>(end) > n) ? n : static_cast<std::size_t>(end);
  anchor_ = std::min(static_cast<std::size_t>(start), n);
  caret_ = e;
}

void EditText::MoveCaret(std::size_t pos, bool extend) {
  caret_ = std::min(pos, text_.size());
  if (!extend) anchor_ = caret_;
}

void EditText::SelectWordAt(std::size_t pos) {
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  pos = std::min(pos, text_.size());
  std::size_t b = pos, e = pos;
  while (b > 0 && !blank(text_[b - 1])) --b;
  while (e < text_.size() && !blank(text_[e])) ++e;
  anchor_ = b;
  caret_ = e;
}

}  // namespace os::gui
