/*
 * Keeps one caret per thread as a plain record: CreateCaret gives it to a window hidden once,
 * ShowCaret and HideCaret step a hide count that must come back to zero before IsCaretShown
 * reports it, and DestroyCaret clears the record. Only the owner, position, size and hide count
 * are stored here.
 */
#include "os/gui/window/window_api.h"

namespace os {
namespace {

struct Caret {
  HWND owner = nullptr;
  POINT pos{};
  int width = 0;
  int height = 0;
  int hidden = 1;
};

thread_local Caret t_caret;

// A null hwnd stands for whichever window owns the caret; with no caret at all nothing matches.
bool Owns(HWND hwnd) { return t_caret.owner && (hwnd == nullptr || hwnd == t_caret.owner); }

}  // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!IsWindow(hwnd)) return FALSE;
  t_caret = Caret{hwnd, {}, width, height, 1};
  return TRUE;
}

BOOL DestroyCaret() {
  if (!t_caret.owner) return FALSE;
  t_caret = Caret{};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  // Showing never takes the count below zero, so a surplus ShowCaret fails instead of cancelling a
  // later HideCaret.
  if (!Owns(hwnd) || t_caret.hidden == 0) return FALSE;
  --t_caret.hidden;
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  if (!Owns(hwnd)) return FALSE;
  ++t_caret.hidden;
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  if (!t_caret.owner) return FALSE;
  t_caret.pos = {x, y};
  return TRUE;
}

BOOL GetCaretPos(POINT* pt) {
  if (!pt) return FALSE;
  *pt = t_caret.pos;
  return TRUE;
}

BOOL IsCaretShown(HWND hwnd) { return Owns(hwnd) && IsWindow(t_caret.owner) && t_caret.hidden == 0; }

UINT GetCaretBlinkTime() { return 530; }

}  // namespace os
