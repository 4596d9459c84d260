/*
 * Runs drag and drop inside the process: windows register drop targets in a process-wide map, and
 * DoDragDrop runs a modal message loop. Each turn of that loop polls the cursor and keys, asks the
 * source whether to go on, and passes enter, over, leave and drop calls to the registered target
 * under the cursor. Register takes a reference that Revoke releases; a Tracker holds its own
 * reference only while the cursor is over a target.
 */
#include "ui/core/do_drag_drop.h"

#include <map>

#include "os/gui/window/window_api.h"

namespace DuiLib::ole {
namespace {

std::map<os::HWND, IDropTarget*>& Targets() {
  // Created on first use and never destroyed.
  static auto* targets = new std::map<os::HWND, IDropTarget*>();
  return *targets;
}

// The registered target of the window at pt or of its nearest ancestor.
IDropTarget* TargetAt(os::POINT pt) {
  // Walks up from the window under the cursor, so a child window of a registered window finds that
  // window's target.
  for (os::HWND hwnd = os::WindowFromPoint(pt); hwnd; hwnd = os::GetParent(hwnd)) {
    auto it = Targets().find(hwnd);
    if (it != Targets().end()) return it->second;
  }
  return nullptr;
}

std::uint32_t KeyState() {
  std::uint32_t keys = 0;
  if (os::GetKeyState(os::VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (os::GetKeyState(os::VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (os::GetKeyState(os::VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (os::GetKeyState(os::VK_CONTROL) < 0) keys |= MK_CONTROL;
  return keys;
}

bool IsInput(os::UINT msg) {
  return (msg >= os::WM_KEYDOWN && msg <= 0x0109) || (msg >= os::WM_MOUSEMOVE && msg <= 0x020E);
}

// The target the cursor is over during one drag.
class Tracker {
 public:
  Tracker(IDataObject* data, std::uint32_t allowed) : data_(data), allowed_(allowed) {}
  // On any early return from DoDragDrop, a target still entered gets DragLeave here.
  ~Tracker() { Leave(); }
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  // Enters, moves over or leaves for the cursor at pt; the effect chosen.
  std::uint32_t Move(os::POINT pt, std::uint32_t keys) {
    IDropTarget* under = TargetAt(pt);
    std::uint32_t effect = allowed_;
    // When the target changes, the old one gets DragLeave before the new one gets DragEnter; over
    // no target the effect is none.
    if (under != current_) {
      Leave();
      if (!under) return DROPEFFECT_NONE;
      current_ = under;
      current_->AddRef();
      current_->DragEnter(data_, keys, POINTL{pt.x, pt.y}, &effect);
    } else if (current_) {
      current_->DragOver(keys, POINTL{pt.x, pt.y}, &effect);
    } else {
      effect = DROPEFFECT_NONE;
    }
    return effect;
  }
  std::uint32_t Drop(os::POINT pt, std::uint32_t keys) {
    // Moves first so the drop lands on the target entered at this point; after Drop, current_ is
    // cleared without DragLeave, so the destructor's Leave does nothing.
    Move(pt, keys);
    if (!current_) return DROPEFFECT_NONE;
    std::uint32_t effect = allowed_;
    current_->Drop(data_, keys, POINTL{pt.x, pt.y}, &effect);
    current_->Release();
    current_ = nullptr;
    return effect;
  }
  void Leave() {
    if (!current_) return;
    current_->DragLeave();
    current_->Release();
    current_ = nullptr;
  }

 private:
  IDataObject* data_;
  std::uint32_t allowed_;
  IDropTarget* current_ = nullptr;
};

}  // namespace

HRESULT RegisterDragDrop(os::HWND hwnd, IDropTarget* target) {
  if (!target) return os::E_INVALIDARG;
  if (!os::IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
  // A window already registered keeps its first target, and the new one gets no reference.
  if (!Targets().emplace(hwnd, target).second) return DRAGDROP_E_ALREADYREGISTERED;
  target->AddRef();
  return os::S_OK;
}

HRESULT RevokeDragDrop(os::HWND hwnd) {
  auto it = Targets().find(hwnd);
  if (it == Targets().end()) return DRAGDROP_E_NOTREGISTERED;
  IDropTarget* target = it->second;
  Targets().erase(it);
  target->Release();
  return os::S_OK;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, std::uint32_t allowed, std::uint32_t* effect) {
  if (!data || !source || !effect) return os::E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  Tracker tracker(data, allowed);
  for (;;) {
    os::POINT pt{};
    os::GetCursorPos(&pt);
    const std::uint32_t keys = KeyState();
    const HRESULT answer = source->QueryContinueDrag(os::GetKeyState(os::VK_ESCAPE) < 0, keys);
    if (answer == DRAGDROP_S_DROP) {
      *effect = tracker.Drop(pt, keys);
      return DRAGDROP_S_DROP;
    }
    if (answer != os::S_OK) return DRAGDROP_S_CANCEL;
    source->GiveFeedback(tracker.Move(pt, keys));
    os::MSG msg;
    const os::BOOL got = os::GetMessageW(&msg, nullptr, 0, 0);
    // GetMessage returned 0 (WM_QUIT), so the quit is posted again for the caller's loop to see,
    // and the drag cancels.
    if (got == 0) {
      os::PostQuitMessage(static_cast<int>(msg.wParam));
      return DRAGDROP_S_CANCEL;
    }
    if (got < 0) return DRAGDROP_S_CANCEL;
    // Keyboard and mouse input is swallowed during the drag; every other message is dispatched as
    // usual.
    if (!IsInput(msg.message)) {
      os::TranslateMessage(&msg);
      os::DispatchMessageW(&msg);
    }
  }
}

}  // namespace DuiLib::ole
