/*
 * Keeps the undo and redo stacks; Record joins typing to the open typing step, and TakeUndo and
 * TakeRedo move a step across and close it to merging.
 */
#include "os/gui/richtext/undo_log.h"

#include <utility>

namespace os::gui {

void UndoLog::Record(Step step) {
  redo_.clear();
  if (step.typing && open_ && !undo_.empty()) {
    Step& last = undo_.back();
    // Joins only a pure insertion that starts where the last one ended: "ab" typed at 5 ends at 7,
    // so "c" at 7 makes the step "abc".
    if (last.typing && step.removed.empty() && step.pos == last.pos + last.inserted.size()) {
      last.inserted += step.inserted;
      return;
    }
  }
  open_ = step.typing;
  undo_.push_back(std::move(step));
}

void UndoLog::Clear() {
  undo_.clear();
  redo_.clear();
  open_ = false;
}

UndoLog::Step UndoLog::TakeUndo() {
  Step step = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back(step);
  open_ = false;
  return step;
}

UndoLog::Step UndoLog::TakeRedo() {
  Step step = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back(step);
  open_ = false;
  return step;
}

}  // namespace os::gui
