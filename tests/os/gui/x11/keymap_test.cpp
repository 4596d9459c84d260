// What an X key means to the window system, and the cursor shapes.
#include "os/gui/x11/keymap.h"

#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "os/gui/window/defs.h"

namespace {

using os::gui::x11::CharOf;
using os::gui::x11::FontCursorOf;
using os::gui::x11::LayoutTypes;
using os::gui::x11::VirtualKeyOf;

// Each row checks VirtualKeyOf, CharOf and LayoutTypes together; LayoutTypes takes the virtual key
// rather than the keysym, so rows with vk 0 (ampersand, F1, KP_5) all expect false.
TEST(X11Keymap, KeysymsGiveTheirVirtualKeyAndText) {
  struct Row {
    unsigned keysym;
    // 0 where the keysym has no virtual key, as for '&' and F1.
    int vk;
    // 0 where the keysym gives no text, as for Return and Shift_R.
    wchar_t ch;
    bool layout_types;  // TranslateMessage makes the character itself
  };
  // Both cases of a letter share one virtual key, and Return and KP_Enter both give VK_RETURN, so
  // the mapping is not one to one.
  const Row rows[] = {
      {XK_a, 'A', L'a', true},
      {XK_A, 'A', L'A', true},
      {XK_z, 'Z', L'z', true},
      {XK_7, '7', L'7', true},
      {XK_ampersand, 0, L'&', false},
      {XK_period, 0, L'.', false},
      {XK_space, os::VK_SPACE, L' ', true},
      {XK_Return, os::VK_RETURN, 0, true},
      {XK_KP_Enter, os::VK_RETURN, 0, true},
      {XK_BackSpace, os::VK_BACK, 0, true},
      {XK_ISO_Left_Tab, os::VK_TAB, 0, true},
      {XK_Escape, os::VK_ESCAPE, 0, true},
      {XK_Shift_R, os::VK_SHIFT, 0, false},
      {XK_Control_L, os::VK_CONTROL, 0, false},
      {XK_Alt_L, os::VK_MENU, 0, false},
      {XK_Caps_Lock, os::VK_CAPITAL, 0, false},
      {XK_Left, os::VK_LEFT, 0, false},
      {XK_KP_Down, os::VK_DOWN, 0, false},
      {XK_Delete, os::VK_DELETE, 0, false},
      {XK_Prior, os::VK_PRIOR, 0, false},
      {XK_F1, 0, 0, false},
      {XK_KP_5, 0, L'5', false},
      {XK_eacute, 0, L'\u00e9', false},
      {0x010020AC, 0, L'\u20ac', false},  // a Unicode keysym
      {0x0100D800, 0, 0, false},          // a lone surrogate types nothing
  };
  for (const Row& r : rows) {
    // The hex keysym names the failing row, since the loop has no index.
    SCOPED_TRACE(testing::Message() << "keysym 0x" << std::hex << r.keysym);
    EXPECT_EQ(VirtualKeyOf(r.keysym), r.vk);
    EXPECT_EQ(CharOf(r.keysym), r.ch);
    EXPECT_EQ(LayoutTypes(VirtualKeyOf(r.keysym)), r.layout_types);
  }
}

// FontCursorOf maps a numeric cursor id to an X cursor-font shape constant.
TEST(X11Keymap, CursorIdsGiveFontCursors) {
  EXPECT_EQ(FontCursorOf(32512), XC_left_ptr);  // IDC_ARROW
  EXPECT_EQ(FontCursorOf(32649), XC_hand2);     // IDC_HAND
  EXPECT_EQ(FontCursorOf(32513), XC_xterm);     // IDC_IBEAM
  EXPECT_EQ(FontCursorOf(32644), XC_sb_h_double_arrow);
  EXPECT_EQ(FontCursorOf(32642), XC_bottom_right_corner);
  EXPECT_EQ(FontCursorOf(0), -1);  // no cursor: a blank one
}

}  // namespace
