// What an X key means to the window system: the virtual key of a keysym on
// the stand-in's US layout, and the character it types.
//
//   XK_a, XK_A -> 'A'      XK_Return, XK_KP_Enter -> VK_RETURN
//   XK_Shift_R -> VK_SHIFT  XK_F1 -> 0 (no virtual key of ours)
//   XK_eacute -> U+00E9     0x010020AC (a Unicode keysym) -> U+20AC
#pragma once
#include <cstdint>

namespace os::gui::x11 {

// The virtual key of a keysym, or 0 when the window system has none for it
// (the key then gives only its text).
int VirtualKeyOf(std::uint32_t keysym);
// The character a keysym types (Latin-1 keysyms and Unicode keysyms), or 0.
wchar_t CharOf(std::uint32_t keysym);
// Whether TranslateMessage makes a character of this virtual key itself, so
// the back end must not deliver the key's text a second time.
bool LayoutTypes(int vk);
// The X font cursor shape (XC_*) of a system cursor id (IDC_*), or -1 for
// 0 (no cursor) and ids without a shape of their own (the arrow then).
int FontCursorOf(int cursor_id);

}  // namespace os::gui::x11
