// The undo and redo stacks of the text services: each step replaced the
// text `removed` at `pos` by `inserted`; undoing puts `removed` back.
// Typed characters that follow each other join the step before them.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace os::gui {

class UndoLog {
 public:
  struct Step {
    std::size_t pos = 0;
    std::wstring removed;
    std::wstring inserted;
    bool typing = false;
  };

  // A change was made; a new change empties the redo stack.
  void Record(Step step);
  // The next typed character starts a step of its own.
  void Seal() { open_ = false; }
  void Clear();

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // Moves the step to the other stack and returns it (CanUndo/CanRedo
  // first).
  Step TakeUndo();
  Step TakeRedo();

 private:
  std::vector<Step> undo_;
  std::vector<Step> redo_;
  bool open_ = false;  // the last undo step is typing that may grow
};

}  // namespace os::gui
