// The drag loop and the table of drop targets, in the shape of the OLE
// calls. They are ordinary functions over the library's interfaces (there
// is no OLE runtime): a window takes drops once its target is registered,
// and DoDragDrop runs a drag from the current mouse state until the source
// says drop or cancel.
//
// DoDragDrop, per input message it takes from the thread's queue (other
// messages are dispatched as usual; mouse and key messages belong to the
// drag and go to no window):
// 1. asks the source to go on (QueryContinueDrag with Escape's state and
//    the MK_ keys of the buttons and of Shift and Control);
// 2. on go on: the registered target under the cursor (the window there or
//    its nearest ancestor with one) gets DragEnter, DragOver or, when the
//    cursor left it, DragLeave, with the allowed effects, and the source
//    gets GiveFeedback with the effect the target chose (none without one);
// 3. on drop: the target under the cursor gets Drop with the allowed
//    effects; *effect is what it chose (DROPEFFECT_NONE without a target);
//    the answer is DRAGDROP_S_DROP;
// 4. on cancel (or WM_QUIT, which is posted again): DragLeave for a target
//    entered, *effect DROPEFFECT_NONE, DRAGDROP_S_CANCEL.
// UI thread only; targets are AddRef'ed while registered or entered.
#pragma once
#include "ui/core/ole_types.h"

namespace DuiLib::ole {

inline constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100u);
inline constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101u);
inline constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102u);

// S_OK; DRAGDROP_E_INVALIDHWND for a window that does not exist,
// DRAGDROP_E_ALREADYREGISTERED for one that has a target, E_INVALIDARG for
// a null target.
HRESULT RegisterDragDrop(os::HWND hwnd, IDropTarget* target);
// S_OK, or DRAGDROP_E_NOTREGISTERED.
HRESULT RevokeDragDrop(os::HWND hwnd);

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, std::uint32_t allowed, std::uint32_t* effect);

}  // namespace DuiLib::ole
