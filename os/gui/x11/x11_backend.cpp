/*
 * Connects the window system to an X server. Each top-level window gets an X window, made the
 * first time it is shown, which displays the image the window system last presented; X events are
 * turned back into mouse, key, activation and close input. TopLevelChanged, Present and
 * IconChanged keep a Shown record per HWND and push its geometry, stacking, shape, icons and
 * pixels to the server. Realize remakes the X window when the visual or override-redirect it needs
 * changes. WaitIdle is a UI thread's idle wait: it dispatches pending X events, then polls the X
 * connection and a self-pipe that Wake writes to, so that posts from other threads end the wait.
 */
#include "os/gui/x11/x11_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "os/base/text.h"
#include "os/gui/raster/region.h"
#include "os/gui/window/input_events.h"
#include "os/gui/window/raster_hooks.h"
#include "os/gui/window/window_api.h"
#include "os/gui/x11/keymap.h"

// Xlib last: its macros (None, Bool, KeyPress ...) would clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace os::gui {
namespace x11 {

void CloseFd(int fd) { ::close(fd); }
void CloseDisplay(void* display) { XCloseDisplay(static_cast<Display*>(display)); }

}  // namespace x11

namespace {

// Recovers Xlib's Display from the untyped pointer the back end keeps.
Display* Dpy(void* display) { return static_cast<Display*>(display); }

// Xlib's default handler ends the process on any protocol error; a window
// destroyed by the server before us (BadWindow) or a refused request must
// not take the program with it.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Each X window the back end makes reports exposure, pointer, key, crossing, focus and structure
// events. Handle ignores the structure notifications.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask | StructureNotifyMask;

// X refuses a window with zero width or height, so an empty or inverted rect becomes 1 pixel; e.g.
// {10, 10, 10, 40} gives width 1 and height 30.
int Width(const RECT& r) { return std::max(1, static_cast<int>(r.right - r.left)); }
int Height(const RECT& r) { return std::max(1, static_cast<int>(r.bottom - r.top)); }

// _MOTIF_WM_HINTS asking a window manager for a window without decoration.
struct MotifHints {
  // Only the decorations field is marked valid, and its 0 asks for no frame. The struct is written
  // as five format-32 items, so its fields must stay long-sized and in this order.
  unsigned long flags = 2;  // decorations given
  unsigned long functions = 0;
  unsigned long decorations = 0;
  long input_mode = 0;
  unsigned long status = 0;
};

}  // namespace

// Interned once in the constructor. Handle compares events against them, and they name the
// properties that are set.
struct X11Backend::Atoms {
  Atom wm_protocols;
  Atom wm_delete_window;
  Atom motif_hints;
  Atom net_wm_name;
  Atom utf8_string;
  Atom net_workarea;
  Atom net_wm_icon;
};

// What the back end keeps of one top-level window. Owns its X window, GC
// and colormap.
struct X11Backend::Shown {
  explicit Shown(Display* display, HWND window) : dpy(display), hwnd(window) {}
  // Destroying the record destroys the X window too, so erasing the record from windows_ is how a
  // destroyed window leaves the screen.
  ~Shown() { Unrealize(); }
  Shown(const Shown&) = delete;
  Shown& operator=(const Shown&) = delete;

  // Also resets mapped and the shape flags, which describe the old X window. Without that reset, a
  // remade window would be taken as already mapped and shaped.
  void Unrealize() {
    if (gc) XFreeGC(dpy, gc);
    if (xwindow) XDestroyWindow(dpy, xwindow);
    if (colormap) XFreeColormap(dpy, colormap);
    xwindow = 0;
    colormap = 0;
    gc = nullptr;
    mapped = false;
    shape_applied = false;
    input_empty = false;
  }

  Display* dpy;
  HWND hwnd;
  // The state the window system last reported. Its rect is in screen coordinates, and event
  // positions are offset by it.
  TopLevelState state;
  ::Window xwindow = 0;  // 0 until the window is first shown
  Colormap colormap = 0;
  GC gc = nullptr;
  // argb and override_redirect record how the X window was made. Realize remakes the window when
  // either no longer matches the state.
  bool argb = false;  // made with the depth-32 visual
  bool override_redirect = false;
  bool mapped = false;
  bool input_empty = false;  // the input shape is empty (click-through)
  // The last presented image (premultiplied B, G, R, A; top row first) and shape.
  std::vector<std::uint8_t> pixels;
  // The size of the kept image, which may differ from the rect; PutImage draws it at the window's
  // top-left.
  int width = 0;
  int height = 0;
  HRGN shape = nullptr;
  // The rectangles last sent as the bounding shape, used to skip resending an unchanged shape.
  // They mean something only while shape_applied is set.
  std::vector<RECT> shape_rects;
  bool shape_applied = false;
  // The big and the small icon as _NET_WM_ICON entries: width, height, then
  // straight A, R, G, B pixels (empty: none).
  std::vector<unsigned long> icons[2];
};

// Returns null, and fills *error when given, if the display cannot be opened or the wake pipe
// cannot be made.
std::unique_ptr<X11Backend> X11Backend::Open(const char* display_name, std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<X11Backend> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  ScopedDisplay display(XOpenDisplay(display_name));
  if (!display) {
    // The message names the display as Xlib chose it: the given name, else the DISPLAY environment
    // variable.
    const char* name = display_name ? display_name : std::getenv("DISPLAY");
    return fail(std::string("cannot open the X display \"") + (name ? name : "") + "\"");
  }
  int fds[2];
  // Both ends are non-blocking. Wake never stalls on a full pipe, and DrainWake stops at an empty
  // pipe instead of blocking.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return fail(std::string("pipe2: ") + std::strerror(errno));
  ScopedFd wake_read(fds[0]);
  ScopedFd wake_write(fds[1]);
  // Set only after the display and pipe exist. The handler replaces Xlib's for the whole process,
  // not just this display.
  XSetErrorHandler(IgnoreXError);
  return std::unique_ptr<X11Backend>(new X11Backend(std::move(display), std::move(wake_read), std::move(wake_write)));
}

X11Backend::X11Backend(ScopedDisplay display, ScopedFd wake_read, ScopedFd wake_write)
    : display_(std::move(display)), wake_read_(std::move(wake_read)), wake_write_(std::move(wake_write)) {
  Display* dpy = Dpy(display_.get());
  atoms_ = std::make_unique<Atoms>();
  atoms_->wm_protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  atoms_->wm_delete_window = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  atoms_->motif_hints = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
  atoms_->net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
  atoms_->utf8_string = XInternAtom(dpy, "UTF8_STRING", False);
  atoms_->net_workarea = XInternAtom(dpy, "_NET_WORKAREA", False);
  atoms_->net_wm_icon = XInternAtom(dpy, "_NET_WM_ICON", False);
  int event_base = 0;
  int error_base = 0;
  // Without the Shape extension, ApplyShape does nothing: windows stay rectangular and
  // click-through is not applied.
  has_shape_ = XShapeQueryExtension(dpy, &event_base, &error_base) != 0;
  XVisualInfo info;
  // Layered windows are made with this depth-32 TrueColor visual, when the server has one, so that
  // they carry per-pixel alpha.
  if (XMatchVisualInfo(dpy, DefaultScreen(dpy), 32, TrueColor, &info)) argb_visual_ = info.visual;
  // A window manager that changes the work area sets the root's property
  // again: its PropertyNotify refreshes the kept screen values.
  XSelectInput(dpy, RootWindow(dpy, DefaultScreen(dpy)), PropertyChangeMask);
  // Read once here; later changes come through the root PropertyNotify that Handle receives.
  screen_ = QueryScreen();
}

X11Backend::~X11Backend() {
  Display* dpy = Dpy(display_.get());
  // Clearing first destroys every X window through the records' destructors while the display is
  // still open. XSync then waits until the server has processed those requests and the cursor
  // frees.
  windows_.clear();
  for (auto& [id, cursor] : cursors_) XFreeCursor(dpy, cursor);
  XSync(dpy, False);
}

// Returns a copy taken under the lock, because Handle replaces the values.
ScreenInfo X11Backend::Screen() {
  std::lock_guard lock(screen_mutex_);
  return screen_;
}

// The whole screen is the fallback work area; the first four CARDINALs of _NET_WORKAREA (x, y,
// width, height) narrow it. For example, 0, 32, 1920, 1048 gives {0, 32, 1920, 1080}. The full
// screen is kept when the property is missing, has another type or format, has fewer than four
// values, or has a zero width or height.
ScreenInfo X11Backend::QueryScreen() {
  Display* dpy = Dpy(display_.get());
  const int screen = DefaultScreen(dpy);
  ScreenInfo info;
  info.screen = RECT{0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
  info.work_area = info.screen;
  info.width_mm = DisplayWidthMM(dpy, screen);
  info.height_mm = DisplayHeightMM(dpy, screen);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, RootWindow(dpy, screen), atoms_->net_workarea, 0, 4, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    if (type == XA_CARDINAL && format == 32 && count >= 4) {
      const long* v = reinterpret_cast<const long*>(data);  // format 32 comes as longs
      if (v[2] > 0 && v[3] > 0)
        info.work_area = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]),
                              static_cast<LONG>(v[1] + v[3])};
    }
    XFree(data);
  }
  return info;
}

// Makes the X window, or remakes it when the visual or override-redirect no longer match, and
// returns whether it did. A remade window starts unmapped and unshaped, with nothing drawn; the
// caller must map it and put the image again. It is created at the state's rect, which is why the
// caller skips the move after a true result.
bool X11Backend::Realize(Shown& s) {
  Display* dpy = Dpy(display_.get());
  // A layered window gets the alpha visual only when the server offers one.
  const bool argb = s.state.layered && argb_visual_;
  // An owned popup (menu, tooltip, drop-down, shadow) is placed by us, not by a window manager.
  const bool override_redirect = s.state.popup && GetWindow(s.hwnd, GW_OWNER) != nullptr;
  if (s.xwindow && s.argb == argb && s.override_redirect == override_redirect) return false;
  s.Unrealize();
  const int screen = DefaultScreen(dpy);
  const ::Window root = RootWindow(dpy, screen);
  XSetWindowAttributes a{};
  // There is no background pixmap and the border is zero. The server paints nothing before
  // PutImage, and the window's size equals the rect.
  unsigned long mask = CWEventMask | CWOverrideRedirect | CWBackPixmap | CWBorderPixel;
  a.event_mask = kEventMask;
  a.override_redirect = override_redirect ? True : False;
  a.background_pixmap = None;  // the presented image is the whole look; no flash of a background
  a.border_pixel = 0;
  Visual* visual = DefaultVisual(dpy, screen);
  int depth = DefaultDepth(dpy, screen);
  if (argb) {
    visual = static_cast<Visual*>(argb_visual_);
    depth = 32;
    // A non-default visual needs a colormap of its own; Unrealize frees it with the window.
    s.colormap = XCreateColormap(dpy, root, visual, AllocNone);
    a.colormap = s.colormap;
    mask |= CWColormap;
  }
  const RECT& r = s.state.rect;
  s.xwindow = XCreateWindow(dpy, root, r.left, r.top, static_cast<unsigned>(Width(r)), static_cast<unsigned>(Height(r)),
                            0, depth, InputOutput, visual, mask, &a);
  s.argb = argb;
  s.override_redirect = override_redirect;
  s.gc = XCreateGC(dpy, s.xwindow, 0, nullptr);

  // What a window manager reads: close through WM_DELETE_WINDOW, our own
  // position, the title, the owner, and no frame for a popup.
  XSetWMProtocols(dpy, s.xwindow, &atoms_->wm_delete_window, 1);
  XSizeHints size{};
  // USPosition asks the window manager to keep the requested position instead of placing the
  // window itself.
  size.flags = USPosition | PPosition;
  size.x = r.left;
  size.y = r.top;
  XSetWMNormalHints(dpy, s.xwindow, &size);
  XWMHints hints{};
  hints.flags = InputHint;
  // A click-through window asks the window manager not to give it keyboard focus.
  hints.input = s.state.click_through ? False : True;
  XSetWMHints(dpy, s.xwindow, &hints);
  char res_name[] = "kelvars";
  XClassHint class_hint{res_name, res_name};
  XSetClassHint(dpy, s.xwindow, &class_hint);
  // Only an owner that already has an X window can be named. An owner whose X window does not
  // exist yet is not linked.
  if (HWND owner = GetWindow(s.hwnd, GW_OWNER)) {
    auto it = windows_.find(owner);
    if (it != windows_.end() && it->second->xwindow) XSetTransientForHint(dpy, s.xwindow, it->second->xwindow);
  }
  if (s.state.popup) {
    MotifHints motif;
    XChangeProperty(dpy, s.xwindow, atoms_->motif_hints, atoms_->motif_hints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&motif), 5);
  }
  // The title is read with room for the terminator, then cut to the count actually copied. A zero
  // or failed read leaves an empty title.
  const int length = GetWindowTextLengthW(s.hwnd);
  std::wstring title(static_cast<std::size_t>(std::max(0, length)) + 1, L'\0');
  title.resize(static_cast<std::size_t>(std::max(0, GetWindowTextW(s.hwnd, title.data(), length + 1))));
  const std::string utf8 = WideToUtf8(title);
  // Both the UTF-8 _NET_WM_NAME and the older WM_NAME are set, so a window manager that reads
  // either one sees the title.
  XChangeProperty(dpy, s.xwindow, atoms_->net_wm_name, atoms_->utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  XStoreName(dpy, s.xwindow, utf8.c_str());
  // A new window takes the cursor last set through SetCursor.
  XDefineCursor(dpy, s.xwindow, CursorFor(cursor_id_));
  ApplyIcons(s);
  return true;
}

// _NET_WM_ICON holds icons back to back, so the big entry and then the small one share one
// property; with neither, the property is deleted. Before the X window exists this does nothing,
// and Realize calls it again then.
void X11Backend::ApplyIcons(Shown& s) {
  if (!s.xwindow) return;
  Display* dpy = Dpy(display_.get());
  std::vector<unsigned long> data = s.icons[0];
  data.insert(data.end(), s.icons[1].begin(), s.icons[1].end());
  if (data.empty()) {
    XDeleteProperty(dpy, s.xwindow, atoms_->net_wm_icon);
  } else {
    XChangeProperty(dpy, s.xwindow, atoms_->net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  }
}

void X11Backend::IconChanged(HWND hwnd, bool big, const ImageView* image) {
  auto it = windows_.find(hwnd);
  // An icon set before the window is first shown is kept on a new record until Realize applies it.
  if (it == windows_.end()) it = windows_.emplace(hwnd, std::make_unique<Shown>(Dpy(display_.get()), hwnd)).first;
  Shown& s = *it->second;
  std::vector<unsigned long>& icon = s.icons[big ? 0 : 1];
  icon.clear();
  // A null image, or one without rows or size, clears this icon.
  if (image && image->top_row && image->width > 0 && image->height > 0) {
    icon.push_back(static_cast<unsigned long>(image->width));
    icon.push_back(static_cast<unsigned long>(image->height));
    for (int y = 0; y < image->height; ++y) {
      const std::uint8_t* row = image->top_row + image->stride * y;
      for (int x = 0; x < image->width; ++x) {
        const std::uint8_t* p = row + 4 * x;  // premultiplied B, G, R, A
        const unsigned a = p[3];
        // Undoes premultiplication, clamped to 255. A pixel with A 0x80, B 0x40, G 0x20 and R 0x80
        // becomes 0x80FF3F7F: R is 128*255/128 = 255, G is 32*255/128 = 63 and B is 64*255/128 =
        // 127. A fully transparent pixel becomes 0.
        auto straight = [a](unsigned c) { return a ? std::min(255u, c * 255 / a) : 0u; };
        icon.push_back(static_cast<unsigned long>(a) << 24 | static_cast<unsigned long>(straight(p[2])) << 16 |
                       static_cast<unsigned long>(straight(p[1])) << 8 | straight(p[0]));
      }
    }
  }
  ApplyIcons(s);
  XFlush(Dpy(display_.get()));
}

// Brings one top-level window's X side in line with the reported state. In order, it removes the
// window, makes it when first visible, moves or resizes it, reshapes it, maps or unmaps it,
// restacks it and redraws the kept image. It runs on every change, so each step compares with what
// was last done.
void X11Backend::TopLevelChanged(HWND hwnd, const TopLevelState& state, bool destroyed) {
  Display* dpy = Dpy(display_.get());
  auto it = windows_.find(hwnd);
  if (destroyed) {
    if (it == windows_.end()) return;
    // Erasing the record destroys its X window through Unrealize.
    windows_.erase(it);
    XFlush(dpy);
    return;
  }
  if (it == windows_.end()) it = windows_.emplace(hwnd, std::make_unique<Shown>(dpy, hwnd)).first;
  Shown& s = *it->second;
  const TopLevelState old = s.state;
  s.state = state;
  s.shape = GetWindowShape(hwnd);            // SetWindowRgn reaches the back end only as a change of the window
  if (!s.xwindow && !state.visible) return;  // made when first shown
  const bool made = Realize(s);              // a new window is made at the rect already
  // A new or remade window already sits at the rect. An existing window moves only when the rect
  // differs, byte for byte, from the previous state.
  if (!made && std::memcmp(&old.rect, &state.rect, sizeof(RECT)) != 0) {
    XMoveResizeWindow(dpy, s.xwindow, state.rect.left, state.rect.top, static_cast<unsigned>(Width(state.rect)),
                      static_cast<unsigned>(Height(state.rect)));
  }
  ApplyShape(s);
  if (state.visible && !s.mapped) {
    XMapWindow(dpy, s.xwindow);
    s.mapped = true;
  } else if (!state.visible && s.mapped) {
    XUnmapWindow(dpy, s.xwindow);
    s.mapped = false;
  }
  // insert_after names the window this one must sit directly beneath, and null raises it to the
  // top. An insert_after with no mapped X window of ours leaves the stacking unchanged.
  if (s.mapped) {
    auto above = state.insert_after ? windows_.find(state.insert_after) : windows_.end();
    if (above != windows_.end() && above->second->xwindow && above->second->mapped) {
      XWindowChanges changes{};
      changes.sibling = above->second->xwindow;
      changes.stack_mode = Below;
      XConfigureWindow(dpy, s.xwindow, CWSibling | CWStackMode, &changes);
    } else if (!state.insert_after) {
      XRaiseWindow(dpy, s.xwindow);
    }
    // The image is put again after every change to a mapped window, which also covers a window
    // just mapped or remade.
    PutImage(s);
  }
  XFlush(dpy);
}

// Copies the window's finished image and keeps the shape, then shows them if the X window exists.
// The copy is what Expose and later maps redraw from, so the caller's pixels need not outlive the
// call.
void X11Backend::Present(HWND hwnd, const RECT& screen_rect, const ImageView& image, HRGN shape) {
  auto it = windows_.find(hwnd);
  if (it == windows_.end()) {
    it = windows_.emplace(hwnd, std::make_unique<Shown>(Dpy(display_.get()), hwnd)).first;
    it->second->state.rect = screen_rect;
  }
  Shown& s = *it->second;
  s.width = std::max(0, image.width);
  s.height = std::max(0, image.height);
  // The buffer is zero-filled first, so an image without rows shows as fully transparent black.
  // Rows are copied from the source stride into a packed width*4 layout.
  s.pixels.assign(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) * 4, 0);
  if (image.top_row) {
    for (int y = 0; y < s.height; ++y) {
      std::memcpy(s.pixels.data() + static_cast<std::size_t>(y) * s.width * 4, image.top_row + y * image.stride,
                  static_cast<std::size_t>(s.width) * 4);
    }
  }
  s.shape = shape;
  if (!s.xwindow) return;  // shown later
  ApplyShape(s);
  if (s.mapped) PutImage(s);
  XFlush(Dpy(display_.get()));
}

// Sends the bounding shape only when its rectangle list differs from the last one sent, and the
// input shape only when click-through changes. No shape resets the bounding shape to the full
// window. Region rects are in window coordinates; e.g. {10, 20, 110, 70} becomes the XRectangle at
// 10, 20 sized 100 by 50.
void X11Backend::ApplyShape(Shown& s) {
  if (!has_shape_ || !s.xwindow) return;
  Display* dpy = Dpy(display_.get());
  std::vector<RECT> rects = s.shape ? gdi::RegionRects(s.shape) : std::vector<RECT>{};
  const bool same = s.shape_applied && rects.size() == s.shape_rects.size() &&
                    std::equal(rects.begin(), rects.end(), s.shape_rects.begin(),
                               [](const RECT& a, const RECT& b) { return std::memcmp(&a, &b, sizeof(RECT)) == 0; });
  if (!same) {
    if (!s.shape) {
      XShapeCombineMask(dpy, s.xwindow, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
      std::vector<XRectangle> xr;
      xr.reserve(rects.size());
      for (const RECT& r : rects) {
        xr.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                                static_cast<unsigned short>(r.right - r.left),
                                static_cast<unsigned short>(r.bottom - r.top)});
      }
      XShapeCombineRectangles(dpy, s.xwindow, ShapeBounding, 0, 0, xr.data(), static_cast<int>(xr.size()), ShapeSet,
                              YXBanded);
    }
    s.shape_rects = std::move(rects);
    s.shape_applied = true;
  }
  // A click-through window takes no pointer input: an empty input shape.
  if (s.state.click_through != s.input_empty) {
    if (s.state.click_through) {
      XShapeCombineRectangles(dpy, s.xwindow, ShapeInput, 0, 0, nullptr, 0, ShapeSet, YXBanded);
    } else {
      // A mask of None restores the default input shape, which follows the bounding shape.
      XShapeCombineMask(dpy, s.xwindow, ShapeInput, 0, 0, None, ShapeSet);
    }
    s.input_empty = s.state.click_through;
  }
}

// XCreateImage wraps the vector's buffer without copying it. It uses 32-bit pixels and rows
// width*4 bytes apart, the layout Present stores.
void X11Backend::PutImage(Shown& s) {
  if (!s.xwindow || !s.mapped || s.pixels.empty()) return;
  Display* dpy = Dpy(display_.get());
  const int screen = DefaultScreen(dpy);
  Visual* visual = s.argb ? static_cast<Visual*>(argb_visual_) : DefaultVisual(dpy, screen);
  const int depth = s.argb ? 32 : DefaultDepth(dpy, screen);
  XImage* image =
      XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0, reinterpret_cast<char*>(s.pixels.data()),
                   static_cast<unsigned>(s.width), static_cast<unsigned>(s.height), 32, s.width * 4);
  if (!image) return;
  image->byte_order = LSBFirst;  // B, G, R, A in memory; Xlib swaps for a server that differs
  XPutImage(dpy, s.xwindow, s.gc, image, 0, 0, 0, 0, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height));
  image->data = nullptr;  // the pixels stay ours
  XDestroyImage(image);
}

// Each cursor id is made once and cached; the destructor frees every cached cursor.
unsigned long X11Backend::CursorFor(int cursor_id) {
  auto it = cursors_.find(cursor_id);
  if (it != cursors_.end()) return it->second;
  Display* dpy = Dpy(display_.get());
  Cursor cursor = 0;
  const int shape = x11::FontCursorOf(cursor_id);
  if (shape >= 0) {
    cursor = XCreateFontCursor(dpy, static_cast<unsigned>(shape));
  } else {
    // No cursor: a 1x1 cursor with an empty mask.
    const char bits[1] = {0};
    // A 1x1 zero bitmap serves as both source and mask, so no pixel of the cursor is drawn.
    Pixmap blank = XCreateBitmapFromData(dpy, DefaultRootWindow(dpy), bits, 1, 1);
    XColor black{};
    cursor = XCreatePixmapCursor(dpy, blank, blank, &black, &black, 0, 0);
    XFreePixmap(dpy, blank);
  }
  cursors_.emplace(cursor_id, cursor);
  return cursor;
}

// Remembers the id for windows made later and defines the cursor on every existing X window, so
// the same cursor shows over all of them.
void X11Backend::SetCursor(int cursor_id) {
  cursor_id_ = cursor_id;
  Display* dpy = Dpy(display_.get());
  const Cursor cursor = CursorFor(cursor_id);
  for (auto& [hwnd, s] : windows_) {
    if (s->xwindow) XDefineCursor(dpy, s->xwindow, cursor);
  }
  XFlush(dpy);
}

// Called from any thread to end a WaitIdle poll. A write refused because the pipe is full loses
// nothing, since the bytes already there wake the poll.
void X11Backend::Wake() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_write_.get(), &byte, 1);  // a full pipe is awake already
}

// Reads until the non-blocking pipe is empty, so one wake does not also cut short later polls.
void X11Backend::DrainWake() {
  char buf[64];
  while (::read(wake_read_.get(), buf, sizeof buf) > 0) {
  }
}

std::uint64_t X11Backend::Now() { return RealClock().Now(); }

// First dispatches X events already waiting. Only when there were none does it block in poll until
// the X connection is readable, Wake writes, or the deadline passes, then dispatches what arrived.
// The timeout is deadline minus Now, 0 once the deadline is past, capped at 60000, and unbounded
// for UINT64_MAX. It returns true in every case, with the lock held again.
bool X11Backend::WaitIdle(std::unique_lock<std::mutex>& lock, std::condition_variable&, std::uint64_t deadline) {
  // Other threads' posts arrive through Wake, so the queue's lock is not
  // needed while waiting; input handled here is queued under it.
  lock.unlock();
  // Events Xlib has already read into its own queue do not make the socket readable. They must be
  // handled before polling, or the wait could block with input pending.
  if (DispatchPending() == 0) {
    Display* dpy = Dpy(display_.get());
    int timeout = -1;
    if (deadline != UINT64_MAX) {
      const std::uint64_t now = Now();
      timeout = deadline <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(deadline - now, 60'000));
    }
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
    ::poll(fds, 2, timeout);
    DrainWake();
    DispatchPending();
  }
  lock.lock();
  return true;
}

// Handles every event Xlib has queued or can read now and returns how many it handled. Dropped
// auto-repeat releases and folded motion events are not counted.
int X11Backend::DispatchPending() {
  Display* dpy = Dpy(display_.get());
  int count = 0;
  while (XPending(dpy) > 0) {
    XEvent event;
    XNextEvent(dpy, &event);
    // Only later motion on the same X window is folded in, and event ends up holding the last of
    // it.
    if (event.type == MotionNotify) {
      // Only the latest position of a run of motion counts.
      while (XCheckTypedWindowEvent(dpy, event.xmotion.window, MotionNotify, &event)) {
      }
    } else if (event.type == KeyRelease && XEventsQueued(dpy, QueuedAfterReading) > 0) {
      // Auto-repeat comes as a release and a press at the same time: keep
      // the key down, as a held key on Windows repeats its WM_KEYDOWN.
      XEvent next;
      // A release whose next event is a press of the same keycode at the same server time is
      // dropped. That press is then handled as a repeated key down; a release followed by anything
      // else is delivered.
      XPeekEvent(dpy, &next);
      if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode && next.xkey.time == event.xkey.time)
        continue;
    }
    Handle(&event);
    ++count;
  }
  return count;
}

// A linear search over the records. A record without an X window holds 0, which no event window
// matches.
X11Backend::Shown* X11Backend::Find(unsigned long xwindow) {
  for (auto& [hwnd, s] : windows_) {
    if (s->xwindow == xwindow) return s.get();
  }
  return nullptr;
}

// Clips area to the screen, writing the clipped rect back for the caller, and returns its pixels
// as B, G, R, 255, top row first. Returns an empty vector for an empty clipped area or a failed
// read.
std::vector<std::uint8_t> X11Backend::ReadScreen(RECT* area) {
  Display* dpy = Dpy(display_.get());
  const int screen = DefaultScreen(dpy);
  area->left = std::max<LONG>(area->left, 0);
  area->top = std::max<LONG>(area->top, 0);
  area->right = std::min<LONG>(area->right, DisplayWidth(dpy, screen));
  area->bottom = std::min<LONG>(area->bottom, DisplayHeight(dpy, screen));
  if (area->right <= area->left || area->bottom <= area->top) return {};
  // Waits until the server has carried out every request sent so far, so the read includes that
  // drawing.
  XSync(dpy, False);
  const int width = area->right - area->left;
  const int height = area->bottom - area->top;
  XImage* image = XGetImage(dpy, RootWindow(dpy, screen), area->left, area->top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return {};
  // 8-bit channels of a TrueColor screen, wherever its masks put them.
  auto channel = [](unsigned long pixel, unsigned long mask) {
    // Shifts the masked bits down to bit 0; e.g. the red mask 0xFF0000 takes pixel 0x123456 to
    // 0x12.
    return mask ? static_cast<std::uint8_t>((pixel & mask) >> std::countr_zero(mask)) : std::uint8_t{0};
  };
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      std::uint8_t* o = &out[(static_cast<std::size_t>(y) * width + x) * 4];
      o[0] = channel(pixel, image->blue_mask);
      o[1] = channel(pixel, image->green_mask);
      o[2] = channel(pixel, image->red_mask);
      o[3] = 255;
    }
  }
  XDestroyImage(image);
  // Without a compositing manager the server leaves depth-32 windows off
  // the screen's pixels: blend the program's own windows in, bottom to top,
  // as a compositing manager shows them.
  ::Window root_return = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  // XQueryTree lists the root's children bottom to top, which gives the blending order.
  if (!XQueryTree(dpy, RootWindow(dpy, screen), &root_return, &parent, &children, &count)) return out;
  for (unsigned i = 0; i < count; ++i) {
    Shown* s = Find(children[i]);
    // Only mapped windows made with the alpha visual are blended; other windows already appear in
    // the screen read.
    if (!s || !s->mapped || !s->argb) continue;
    const RECT& r = s->state.rect;
    XImage* w = XGetImage(dpy, s->xwindow, 0, 0, static_cast<unsigned>(Width(r)), static_cast<unsigned>(Height(r)),
                          AllPlanes, ZPixmap);
    if (!w) continue;
    for (int y = std::max<LONG>(r.top, area->top); y < std::min<LONG>(r.bottom, area->bottom); ++y) {
      for (int x = std::max<LONG>(r.left, area->left); x < std::min<LONG>(r.right, area->right); ++x) {
        const int wx = x - r.left;
        const int wy = y - r.top;
        // Pixels outside the window's shape are not shown, so they are skipped.
        if (s->shape && !PtInRegion(s->shape, wx, wy)) continue;
        const unsigned long p = XGetPixel(w, wx, wy);
        const unsigned a = channel(p, 0xFF000000ul);
        const std::uint8_t src[3] = {channel(p, w->blue_mask), channel(p, w->green_mask), channel(p, w->red_mask)};
        std::uint8_t* o = &out[(static_cast<std::size_t>(y - area->top) * width + (x - area->left)) * 4];
        // Source over destination with a premultiplied source: out = src + dst * (255 - a) / 255,
        // rounded. For a = 128, src 100 and dst 200, this gives 100 + (200*127 + 127)/255 = 200.
        for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>(src[c] + (o[c] * (255u - a) + 127) / 255);
      }
    }
    XDestroyImage(w);
  }
  XFree(children);
  return out;
}

// Returns 0 when the window has no record or has not been shown yet.
unsigned long X11Backend::XWindowOf(HWND hwnd) const {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? 0 : it->second->xwindow;
}

// A work-area change on the root refreshes the kept screen values. Any other event counts only
// when it belongs to one of our X windows.
void X11Backend::Handle(const void* xevent) {
  const XEvent& e = *static_cast<const XEvent*>(xevent);
  if (e.type == PropertyNotify && e.xproperty.atom == atoms_->net_workarea) {
    // Queried outside the lock, so a Screen caller waits only for the assignment.
    const ScreenInfo screen = QueryScreen();
    std::lock_guard lock(screen_mutex_);
    screen_ = screen;
    return;
  }
  Shown* s = Find(e.xany.window);
  if (!s) return;
  const HWND hwnd = s->hwnd;
  // Positions relative to the X window, on the window's rect as the window system has it.
  auto at = [s](int x, int y) { return POINT{s->state.rect.left + x, s->state.rect.top + y}; };
  switch (e.type) {
    case Expose:
      // Only the last Expose of a series redraws, putting the whole image once.
      if (e.xexpose.count == 0) PutImage(*s);
      break;
    case MotionNotify:
      DeliverMouseMove(at(e.xmotion.x, e.xmotion.y));
      break;
    case ButtonPress:
    case ButtonRelease: {
      const bool down = e.type == ButtonPress;
      const POINT pt = at(e.xbutton.x, e.xbutton.y);
      switch (e.xbutton.button) {
        case Button1:
          DeliverMouseButton(pt, MouseButton::kLeft, down);
          break;
        case Button2:
          DeliverMouseButton(pt, MouseButton::kMiddle, down);
          break;
        case Button3:
          DeliverMouseButton(pt, MouseButton::kRight, down);
          break;
        case Button4:
          // Buttons 4 and 5 are wheel notches, each sent as a press and a release. Only the press
          // counts, as one notch of 120 up or down.
          if (down) DeliverMouseWheel(pt, 120);
          break;
        case Button5:
          if (down) DeliverMouseWheel(pt, -120);
          break;
        default:
          break;
      }
      break;
    }
    case KeyPress:
    case KeyRelease: {
      XKeyEvent key = e.xkey;
      // The virtual key comes from the unshifted keysym, while typed is the keysym after
      // modifiers. Shift+comma gives no virtual key but typed XK_less, delivered as '<'. Shift+1
      // gives vk '1', whose text key translation makes, so no extra character is sent.
      const int vk = x11::VirtualKeyOf(static_cast<std::uint32_t>(XLookupKeysym(&key, 0)));
      KeySym typed = 0;
      char buf[16];
      XLookupString(&key, buf, sizeof buf, &typed, nullptr);
      const bool down = e.type == KeyPress;
      if (vk) DeliverKey(vk, down);
      // Text the layout does not type itself (punctuation, accented
      // letters) comes as a character of its own; control combinations type nothing.
      if (down && !x11::LayoutTypes(vk) && !(key.state & (ControlMask | Mod1Mask))) {
        if (const wchar_t ch = x11::CharOf(static_cast<std::uint32_t>(typed))) DeliverChar(ch);
      }
      break;
    }
    case EnterNotify:
      DeliverMouseMove(at(e.xcrossing.x, e.xcrossing.y));
      break;
    // NotifyNormal excludes crossings caused by grabs, and NotifyInferior excludes a move into a
    // child window, where the pointer is still inside.
    case LeaveNotify:
      // A drag keeps its captor while the pointer is outside (the server
      // grabs the pointer while a button is down).
      if (e.xcrossing.mode == NotifyNormal && e.xcrossing.detail != NotifyInferior &&
          !(e.xcrossing.state & (Button1Mask | Button2Mask | Button3Mask))) {
        DeliverPointerLeft();
      }
      break;
    case FocusIn:
      // Focus changes from grabs, from the pointer, or within the window's own tree do not change
      // activation.
      if (e.xfocus.mode != NotifyGrab && e.xfocus.mode != NotifyUngrab && e.xfocus.detail != NotifyPointer &&
          e.xfocus.detail != NotifyInferior) {
        DeliverActivation(hwnd);
      }
      break;
    case FocusOut:
      // Deactivates only while this window is still the active one, so an activation already made
      // elsewhere is not undone.
      if (e.xfocus.mode != NotifyGrab && e.xfocus.mode != NotifyUngrab && e.xfocus.detail != NotifyPointer &&
          e.xfocus.detail != NotifyInferior && GetActiveWindow() == hwnd) {
        DeliverActivation(nullptr);
      }
      break;
    case ClientMessage:
      if (e.xclient.message_type == atoms_->wm_protocols &&
          static_cast<Atom>(e.xclient.data.l[0]) == atoms_->wm_delete_window) {
        // The window manager's close becomes the SC_CLOSE command, posted so that the window's
        // procedure decides whether the window really closes.
        PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      break;
    default:
      break;
  }
}

// Installs the back end as both the window system's back end and its clock for as long as this
// object lives. The destructor uninstalls both before backend_ is destroyed.
X11Display::X11Display(std::unique_ptr<X11Backend> backend) : backend_(std::move(backend)) {
  SetBackend(backend_.get());
  SetClock(backend_.get());
}

X11Display::~X11Display() {
  SetClock(nullptr);
  SetBackend(nullptr);
}

}  // namespace os::gui
