/*
 * Translates X keysyms into the window system's terms: a virtual-key code for key messages, the
 * character a key types, whether key translation already makes that character, and the X font
 * cursor for a system cursor id. The back end calls these for each key event and when it builds a
 * cursor. All four are lookups that keep no state.
 */
#include "os/gui/x11/keymap.h"

#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include "os/gui/window/defs.h"

namespace os::gui::x11 {

// Lowercase and uppercase letters give the same uppercase virtual key, e.g. XK_q and XK_Q both
// give 'Q', because letter and digit keysyms share their ASCII codes and those codes are the
// virtual keys. Keypad navigation keysyms fold into the main keys.
int VirtualKeyOf(std::uint32_t keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<int>(keysym - XK_a + 'A');
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<int>(keysym);
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<int>(keysym);
  switch (keysym) {
    case XK_BackSpace:
      return VK_BACK;
    case XK_Tab:
    case XK_ISO_Left_Tab:
      return VK_TAB;
    case XK_Return:
    case XK_KP_Enter:
      return VK_RETURN;
    case XK_Shift_L:
    case XK_Shift_R:
      return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R:
      return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
      return VK_MENU;
    case XK_Caps_Lock:
      return VK_CAPITAL;
    case XK_Escape:
      return VK_ESCAPE;
    case XK_space:
      return VK_SPACE;
    case XK_Prior:
    case XK_KP_Prior:
      return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next:
      return VK_NEXT;
    case XK_End:
    case XK_KP_End:
      return VK_END;
    case XK_Home:
    case XK_KP_Home:
      return VK_HOME;
    case XK_Left:
    case XK_KP_Left:
      return VK_LEFT;
    case XK_Up:
    case XK_KP_Up:
      return VK_UP;
    case XK_Right:
    case XK_KP_Right:
      return VK_RIGHT;
    case XK_Down:
    case XK_KP_Down:
      return VK_DOWN;
    case XK_Delete:
    case XK_KP_Delete:
      return VK_DELETE;
    default:
      return 0;
  }
}

// Latin-1 keysyms equal their code points. Unicode keysyms carry the code point under a 0x01 top
// byte, so 0x01000416 gives U+0416; control codes and surrogates are refused. Keypad digits give
// '0' to '9', e.g. XK_KP_7 gives '7'.
wchar_t CharOf(std::uint32_t keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<wchar_t>(keysym);
  if ((keysym & 0xFF000000u) == 0x01000000u) {
    const std::uint32_t cp = keysym & 0x00FFFFFFu;
    if (cp >= 0x20 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) return static_cast<wchar_t>(cp);
  }
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<wchar_t>(L'0' + (keysym - XK_KP_0));
  return 0;
}

// Letters, digits and these five keys get their character from translating the key message. Any
// other key, vk 0 included, has its text delivered as a character of its own.
bool LayoutTypes(int vk) {
  return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK ||
         vk == VK_TAB || vk == VK_ESCAPE;
}

// Only 0 gives -1, which the back end turns into an invisible cursor. Ids not listed here,
// IDC_ARROW among them, get the arrow shape.
int FontCursorOf(int cursor_id) {
  switch (cursor_id) {
    case 0:
      return -1;
    case 32513:
      return XC_xterm;  // IDC_IBEAM
    case 32514:
      return XC_watch;  // IDC_WAIT
    case 32515:
      return XC_crosshair;  // IDC_CROSS
    case 32642:
      return XC_bottom_right_corner;  // IDC_SIZENWSE
    case 32643:
      return XC_bottom_left_corner;  // IDC_SIZENESW
    case 32644:
      return XC_sb_h_double_arrow;  // IDC_SIZEWE
    case 32645:
      return XC_sb_v_double_arrow;  // IDC_SIZENS
    case 32646:
      return XC_fleur;  // IDC_SIZEALL
    case 32648:
      return XC_X_cursor;  // IDC_NO
    case 32649:
      return XC_hand2;  // IDC_HAND
    case 32650:
      return XC_watch;  // IDC_APPSTARTING
    default:
      return XC_left_ptr;  // IDC_ARROW and the rest
  }
}

}  // namespace os::gui::x11
