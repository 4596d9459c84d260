/*
 * Draws a drop shadow behind a host window, using a layered, click-through popup window owned by
 * the host. Create registers the window class, creates the popup, records host→shadow in a
 * process-wide map and replaces the host's window procedure with ParentProc. ParentProc finds the
 * shadow by host handle and reacts to move, size, show, paint, activation and destroy messages. It
 * hides, restacks or re-renders the shadow, then forwards the message to the saved procedure.
 * Update renders into a 32-bit DIB, either a stretched 9-grid image or the blurred outline from
 * MakeShadow, and pushes it with UpdateLayeredWindow. The setters check ranges and re-render only
 * while the shadow is shown.
 */
#include "ui/core/shadow.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "os/base/process_state.h"
#include "os/gui/bridge/layered.h"
#include "os/gui/bridge/window_region.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "os/gui/raster/region.h"
#include "os/gui/window/defs.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace DuiLib {
namespace {

// Class name used both to register the window class and to create each shadow window.
constexpr const wchar_t* kShadowClass = L"QuillShadowWnd";

// Function-local static, so the map is built on first use. ParentProc is a static callback with no
// object, so it relies on this host-to-shadow lookup.
std::map<os::HWND, CShadowUI*>& ShadowMap() {
  static std::map<os::HWND, CShadowUI*> map;
  return map;
}

// Cleared by the process-state reset hook set in Initialize, so Initialize registers the class
// again in a fresh process.
bool g_registered = false;

// Scales each of the three low bytes by alpha/255 and drops the top byte. Example: 0x00FF8040 at
// alpha 128 gives 0x80, 0x40 and 0x20, which is 0x804020. Premultiplied values are what
// UpdateLayeredWindow expects with AC_SRC_ALPHA.
std::uint32_t Premul(std::uint32_t colour, std::uint32_t alpha) {
  return (((colour >> 16) & 0xFF) * alpha / 255) << 16 | (((colour >> 8) & 0xFF) * alpha / 255) << 8 |
         ((colour & 0xFF) * alpha / 255);
}

// [start, end) of a row; start >= end is empty.
struct Span {
  int start;
  int end;
};

int Width(const os::RECT& r) { return r.right - r.left; }
int Height(const os::RECT& r) { return r.bottom - r.top; }

}  // namespace

// Walks the whole map and erases every entry that points at this shadow. The host gets host_proc_
// back only if ParentProc is still installed, so a procedure installed over ours later stays in
// place.
CShadowUI::~CShadowUI() {
  auto& map = ShadowMap();
  for (auto it = map.begin(); it != map.end();) {
    if (it->second != this) {
      ++it;
      continue;
    }
    // A host that outlives its manager must not call into a freed shadow.
    if (os::IsWindow(it->first) &&
        os::GetWindowLongPtrW(it->first, os::GWLP_WNDPROC) == reinterpret_cast<os::LONG_PTR>(&ParentProc)) {
      os::SetWindowLongPtrW(it->first, os::GWLP_WNDPROC, reinterpret_cast<os::LONG_PTR>(host_proc_));
    }
    // erase returns the next iterator, which keeps the loop valid while removing.
    it = map.erase(it);
  }
}

// The lambda runs once per process and installs the reset hook. The registration below runs again
// only after that hook clears g_registered.
bool CShadowUI::Initialize(os::HINSTANCE instance) {
  static const bool reset_added = [] {
    // A new process (whose window classes start empty) registers again.
    os::AddProcessStateReset([] { g_registered = false; });
    return true;
  }();
  (void)reset_added;
  if (g_registered) return false;
  os::WNDCLASSEXW wc;
  wc.style = os::CS_HREDRAW | os::CS_VREDRAW;
  wc.lpfnWndProc = os::DefWindowProcW;
  wc.hInstance = instance;
  wc.hCursor = os::LoadCursorW(nullptr, os::IDC_ARROW);
  wc.lpszClassName = kShadowClass;
  os::RegisterClassExW(&wc);
  g_registered = true;
  return true;
}

// ShowShadow(true) must come before this call, or nothing happens. The initial state follows the
// host style: a hidden host gives ENABLED only, a minimized or maximized host adds PARENTVISIBLE
// but keeps the shadow hidden, and otherwise the shadow is shown and rendered.
void CShadowUI::Create(CPaintManagerUI* manager) {
  if (!show_ || !manager) return;
  // A second attach must not take over the host's procedure again: the
  // stored "old" procedure would then be our own and every message recurse.
  if (wnd_ && os::IsWindow(wnd_)) return;
  Initialize(CPaintManagerUI::GetInstance());
  manager_ = manager;
  const os::HWND host = manager->GetPaintWindow();
  if (!host) return;
  // Nor when the first attach made no shadow window.
  if (os::GetWindowLongPtrW(host, os::GWLP_WNDPROC) == reinterpret_cast<os::LONG_PTR>(&CShadowUI::ParentProc)) return;
  // Registered before the procedure swap, so ParentProc finds this shadow from the first message
  // it receives.
  ShadowMap()[host] = this;
  const auto host_style = static_cast<os::DWORD>(os::GetWindowLongW(host, os::GWL_STYLE));
  // The window is owned by the host and created with zero size, which Update sets later.
  // WS_EX_TRANSPARENT lets mouse input pass through it.
  wnd_ = os::CreateWindowExW(os::WS_EX_LAYERED | os::WS_EX_TRANSPARENT, kShadowClass, nullptr,
                             os::WS_POPUPWINDOW | (host_style & os::WS_DLGFRAME), os::CW_USEDEFAULT, 0, 0, 0, host,
                             nullptr, CPaintManagerUI::GetInstance(), nullptr);
  if (!(host_style & os::WS_VISIBLE)) {
    status_ = SS_ENABLED;
  } else if (host_style & (os::WS_MINIMIZE | os::WS_MAXIMIZE)) {
    status_ = SS_ENABLED | SS_PARENTVISIBLE;
  } else {
    status_ = SS_ENABLED | SS_VISABLE | SS_PARENTVISIBLE;
    os::ShowWindow(wnd_, os::SW_SHOWNOACTIVATE);
    Update(host);
  }
  // SetWindowLongPtrW returns the previous procedure. ParentProc forwards to it, and the
  // destructor restores it.
  host_proc_ = reinterpret_cast<os::WNDPROC>(
      os::SetWindowLongPtrW(host, os::GWLP_WNDPROC, reinterpret_cast<os::LONG_PTR>(&CShadowUI::ParentProc)));
}

// For an owned popup, GetParent returns the owner, which here is the host.
void CShadowUI::ReRender() {
  if (wnd_ && (status_ & SS_VISABLE)) Update(os::GetParent(wnd_));
}

// The range -35..35 fits the int8 field. Out-of-range input leaves the old value and returns
// false.
bool CShadowUI::SetSize(int size) {
  if (size < -35 || size > 35) return false;
  size_ = static_cast<std::int8_t>(size);
  ReRender();
  return true;
}

bool CShadowUI::SetSharpness(unsigned sharpness) {
  if (sharpness > 35) return false;
  sharpness_ = static_cast<std::uint8_t>(sharpness);
  ReRender();
  return true;
}

bool CShadowUI::SetDarkness(unsigned darkness) {
  if (darkness > 255) return false;
  darkness_ = static_cast<std::uint8_t>(darkness);
  ReRender();
  return true;
}

// If either coordinate is out of range, neither offset changes.
bool CShadowUI::SetPosition(int x, int y) {
  if (x < -35 || x > 35 || y < -35 || y > 35) return false;
  offset_x_ = static_cast<std::int8_t>(x);
  offset_y_ = static_cast<std::int8_t>(y);
  ReRender();
  return true;
}

// Only the three low bytes are read, through Premul; the top byte has no effect.
bool CShadowUI::SetColor(std::uint32_t colour) {
  colour_ = colour;
  ReRender();
  return true;
}

// Switches to image mode. No code here sets image_mode_ back to false.
bool CShadowUI::SetImage(const wchar_t* image) {
  if (!image) return false;
  image_mode_ = true;
  image_ = image;
  ReRender();
  return true;
}

bool CShadowUI::SetShadowCorner(os::RECT corner) {
  if (corner.left < 0 || corner.top < 0 || corner.right < 0 || corner.bottom < 0) return false;
  corner_ = corner;
  ReRender();
  return true;
}

// Copies the settings of the other shadow's mode through the setters, so each step re-renders. A
// colour-mode source does not take this shadow out of image mode. ShowShadow only sets the flag;
// it does not create or hide the window.
bool CShadowUI::CopyShadow(CShadowUI* other) {
  if (other->image_mode_) {
    SetImage(other->image_.GetData());
    SetShadowCorner(other->corner_);
    SetSize(other->size_);
  } else {
    SetSize(other->size_);
    SetSharpness(other->sharpness_);
    SetDarkness(other->darkness_);
    SetColor(other->colour_);
    SetPosition(other->offset_x_, other->offset_y_);
  }
  ShowShadow(other->show_);
  return true;
}

// The buffer is the host rectangle grown by size_ on each side; a 200x100 host with size 10 gives
// 220x120. A negative size shrinks it, and a result of zero or less draws nothing.
void CShadowUI::Update(os::HWND host) {
  if (!show_ || !(status_ & SS_VISABLE) || !wnd_) return;
  os::RECT r{};
  os::GetWindowRect(host, &r);
  // Nothing is drawn here, so the window keeps its previous content.
  if (image_mode_ ? image_.IsEmpty() : size_ == 0) return;
  const int w = Width(r) + 2 * size_;
  const int h = Height(r) + 2 * size_;
  if (w <= 0 || h <= 0) return;
  std::uint32_t* bits = nullptr;
  os::HBITMAP dib = CRenderEngine::CreateDib32(nullptr, w, h, &bits);
  os::HDC mem = os::CreateCompatibleDC(nullptr);
  if (!dib || !mem || !bits) {
    if (mem) os::DeleteDC(mem);
    if (dib) os::DeleteObject(dib);
    return;
  }
  os::HGDIOBJ old = os::SelectObject(mem, dib);
  bool ok = true;
  if (image_mode_) {
    // When GetDrawInfo returns nothing, ok stays true, so the window is still moved and updated
    // with the DIB as created.
    const DrawInfo* info = manager_ ? manager_->GetDrawInfo(image_.GetData(), L"") : nullptr;
    if (info) {
      const ImageInfo* image = manager_->GetImageEx(info->sImageName.GetData(),
                                                    info->sResType.IsEmpty() ? nullptr : info->sResType.GetData(),
                                                    info->dwMask, info->bHSL, info->bGdiplus);
      if (image) {
        const os::RECT all{0, 0, w, h};
        CRenderEngine::DrawImage(mem, image->hBitmap, all, all, {0, 0, image->nX, image->nY}, corner_, image->bAlpha,
                                 255, true);
      } else {
        ok = false;
      }
    }
  } else {
    // MakeShadow's stamping keeps the per-pixel maximum, so it needs a zeroed start.
    std::fill(bits, bits + static_cast<std::size_t>(w) * h, 0u);
    MakeShadow(bits, host, r);
  }
  if (ok) {
    // Image mode centres the window on the host; colour mode also shifts it by the offsets.
    // Example: host left 100, size 10, offset_x 3 gives x = 93.
    const os::POINT at = image_mode_ ? os::POINT{r.left - size_, r.top - size_}
                                     : os::POINT{r.left + offset_x_ - size_, r.top + offset_y_ - size_};
    const os::SIZE size{w, h};
    const os::POINT origin{0, 0};
    const os::BLENDFUNCTION blend{os::AC_SRC_OVER, 0, 255, os::AC_SRC_ALPHA};
    os::MoveWindow(wnd_, at.x, at.y, w, h, os::FALSE);
    // Uses per-pixel alpha at full constant opacity. MoveWindow runs first with no repaint so the
    // window is already placed.
    os::UpdateLayeredWindow(wnd_, nullptr, &at, &size, mem, &origin, 0, &blend, os::ULW_ALPHA);
  }
  // The DIB is deselected before deletion, since GDI cannot delete a bitmap still selected into a
  // DC.
  os::SelectObject(mem, old);
  os::DeleteDC(mem);
  os::DeleteObject(dib);
}

// Inside radius m = size − sharpness the value is solid darkness. Beyond k = max(size, sharpness)
// it is zero, and between them it falls off linearly. Example: size 10, sharpness 5, darkness 150
// gives m = 5; r = 3 yields 150, r = 8 yields (1 − 3/6)·150 = 75, and r = 11 yields 0.
std::uint32_t CShadowUI::KernelValue(double r, int size, int sharpness, int darkness, std::uint32_t colour) {
  const int k = std::max(size, sharpness);
  const int m = size > sharpness ? size - sharpness : 0;
  const auto d = static_cast<std::uint32_t>(darkness);
  if (r < m) return d << 24 | Premul(colour, d);
  if (r > k) return 0;
  const auto f = static_cast<std::uint32_t>((1.0 - (r - m) / (sharpness + 1)) * darkness) & 0xFF;
  return f << 24 | Premul(colour, f);
}

// Builds the host outline per row, erodes it when sharpness exceeds size, stamps the kernel along
// its border rows, then fills the interior solid. The part of the interior the host covers on
// screen is cleared.
void CShadowUI::MakeShadow(std::uint32_t* bits, os::HWND host, const os::RECT& host_rect) {
  const int W = Width(host_rect);
  const int H = Height(host_rect);
  const int s = size_;
  const int p = sharpness_;
  const int dx = offset_x_;
  const int dy = offset_y_;
  const int w2 = W + 2 * s;
  const int h2 = H + 2 * s;
  if (W <= 0 || H <= 0 || w2 <= 0 || h2 <= 0) return;
  // The end is below the start, so the row is empty. Erosion takes the max of starts and the min
  // of ends over neighbouring rows, so any row next to this one also becomes empty.
  const Span empty{W, 0};

  // The host's shape, row by row: from its window region, else the whole
  // rectangle.
  std::vector<Span> host_rows(H, empty);
  os::HRGN region = os::CreateRectRgn(0, 0, W, H);
  os::GetWindowRgn(host, region);
  // Each row keeps only the hull from its leftmost to its rightmost rectangle; gaps inside a row
  // are filled.
  for (const os::RECT& box : os::gdi::RegionRects(region)) {
    const int left = std::max<int>(box.left, 0);
    const int right = std::min<int>(box.right, W);
    if (left >= right) continue;
    for (int y = std::max<int>(box.top, 0); y < std::min<int>(box.bottom, H); ++y) {
      Span& row = host_rows[y];
      if (row.start >= row.end) {
        row = {left, right};
      } else {
        row = {std::min(row.start, left), std::max(row.end, right)};
      }
    }
  }
  os::DeleteObject(region);

  // There is one guard row at each end of A and T, so j − 1 and j + 1 are always valid indices.
  const int N = std::max(H, h2);
  std::vector<Span> A(N + 2, empty);
  for (int y = 0; y < H; ++y) {
    const Span& o = host_rows[y];
    // Host row y goes in shadow coordinates, with x moved by s. For s ≤ 0 it is stored at y + 1
    // and row_span's shift makes up the difference.
    const int at = s > 0 ? y + 1 + s : y + 1;
    A[at] = o.start < o.end ? Span{o.start + s, o.end + s} : empty;
  }
  // Erosion: each pass moves every border one pixel in.
  std::vector<Span> T(N + 2, empty);
  // This erodes the shape by p − s pixels, so the kernel of radius p reaches exactly s beyond the
  // host. Example: s = 3, p = 5 gives 2 passes, and the edge lands 5 − 2 = 3 pixels out.
  for (int pass = 0; pass < p - s; ++pass) {
    for (int j = 1; j <= N; ++j) {
      T[j] = {std::max({A[j - 1].start, A[j].start, A[j + 1].start}) + 1,
              std::min({A[j - 1].end, A[j].end, A[j + 1].end}) - 1};
    }
    // Guard rows must stay empty for the next pass.
    T[0] = T[N + 1] = empty;
    std::swap(A, T);
  }
  // Maps shadow row i to host row i − s: index i + 1 when s > 0, and i + 1 − s when s ≤ 0.
  const int shift = 1 + std::max(-s, 0);
  auto row_span = [&](int i) -> const Span& { return A[i + shift]; };

  const int k = std::max(s, p);
  const int side = 2 * k + 1;
  std::vector<std::uint32_t> kernel(static_cast<std::size_t>(side) * side);
  for (int v = -k; v <= k; ++v) {
    for (int u = -k; u <= k; ++u) {
      kernel[(v + k) * side + (u + k)] = KernelValue(std::sqrt(double(u * u + v * v)), s, p, darkness_, colour_);
    }
  }
  // Shadow row i is buffer row h2 - 1 - i (the buffer is bottom-up).
  auto px = [&](int i, int x) -> std::uint32_t& { return bits[static_cast<std::size_t>(h2 - 1 - i) * w2 + x]; };
  // Every kernel value has the same colour and the alpha sits in the top byte. So the largest
  // uint32 is the largest alpha, and max merges overlapping stamps.
  auto stamp = [&](int cx, int cy) {
    for (int v = -k; v <= k; ++v) {
      const int i = cy + v;
      if (i < 0 || i >= h2) continue;
      for (int u = -k; u <= k; ++u) {
        const int x = cx + u;
        if (x < 0 || x >= w2) continue;
        std::uint32_t& target = px(i, x);
        target = std::max(target, kernel[(v + k) * side + (u + k)]);
      }
    }
  };
  // Only border pixels are stamped: those at each end of a row that the rows above and below do
  // not cover. Example: cur {10,50}, up {12,48}, down {10,50} stamps x = 10–12 and 47–49.
  for (int i = k; i <= h2 - k - 1; ++i) {
    const Span& cur = row_span(i);
    if (cur.start >= cur.end) continue;
    const Span& up = row_span(i - 1);
    const Span& down = row_span(i + 1);
    int x = cur.start;
    for (; x < std::min(std::max(up.start, down.start) + 1, cur.end); ++x) stamp(x, i);
    for (x = std::max(x, std::min(up.end, down.end) - 1); x < cur.end; ++x) stamp(x, i);
  }

  const std::uint32_t full = static_cast<std::uint32_t>(darkness_) << 24 | Premul(colour_, darkness_);
  auto fill = [&](int i, int from, int to, std::uint32_t value) {
    for (int x = std::max(from, 0); x < std::min(to, w2); ++x) px(i, x) = value;
  };
  // The range covers the rows under the shifted host, widened to the rows within k of either edge.
  const int first = std::min(k, std::max(s - dy, 0));
  const int last = std::max(h2 - k, std::min(H + s - dy, h2));
  for (int i = first; i < last && i < h2; ++i) {
    const Span& span = row_span(i);
    // This is the host row that covers shadow row i on screen. The window sits at host + offset −
    // size, so host x maps to shadow x + s − dx.
    const int y = i - s + dy;
    if (y < 0 || y >= H) {
      fill(i, span.start, span.end, full);
      continue;
    }
    const int a = host_rows[y].start + s - dx;
    const int b = host_rows[y].end + s - dx;
    fill(i, span.start, std::min(a, span.end), full);
    // Clears the host-covered part, so only the margin outside the host holds colour.
    fill(i, std::max(a, 0), std::min(b, w2), 0);
    fill(i, std::max(b, span.start), span.end, full);
  }
}

// Passing the host as insert-after puts the shadow directly below it in z-order. The position
// matches the one Update computes, and the size is left unchanged.
void CShadowUI::PlaceBehindHost(os::HWND host) {
  os::RECT r{};
  os::GetWindowRect(host, &r);
  const int x = image_mode_ ? r.left - size_ : r.left + offset_x_ - size_;
  const int y = image_mode_ ? r.top - size_ : r.top + offset_y_ - size_;
  os::SetWindowPos(wnd_, host, x, y, 0, 0, os::SWP_NOSIZE | os::SWP_NOACTIVATE);
}

// Rendering waits for the host's next WM_PAINT instead of running now.
void CShadowUI::ShowForHost() {
  update_pending_ = true;
  os::ShowWindow(wnd_, os::SW_SHOWNOACTIVATE);
  status_ |= SS_VISABLE | SS_PARENTVISIBLE;
}

os::LRESULT CShadowUI::ParentProc(os::HWND hwnd, os::UINT msg, os::WPARAM wparam, os::LPARAM lparam) {
  auto found = ShadowMap().find(hwnd);
  // A host with no shadow entry gets default handling.
  if (found == ShadowMap().end()) return os::DefWindowProcW(hwnd, msg, wparam, lparam);
  CShadowUI* self = found->second;
  const os::WNDPROC host_proc = self->host_proc_;
  // While disabled_ is set, every message passes straight through to the host procedure.
  if (!self->disabled_) {
    switch (msg) {
      case os::WM_MOVE:
        if (self->status_ & SS_VISABLE) self->PlaceBehindHost(hwnd);
        break;
      case os::WM_SIZE:
        if (self->status_ & SS_ENABLED) {
          // Minimize and maximize hide the shadow but keep PARENTVISIBLE, so a later restore shows
          // it again.
          if (wparam == os::SIZE_MINIMIZED || wparam == os::SIZE_MAXIMIZED) {
            os::ShowWindow(self->wnd_, os::SW_HIDE);
            self->status_ &= static_cast<std::uint8_t>(~SS_VISABLE);
          } else if (self->status_ & SS_PARENTVISIBLE) {
            // Growth waits for WM_PAINT, and shrinking renders at once. Example: last 300x200, new
            // 320x200 sets pending; new 280x200 updates now.
            const auto width = static_cast<int>(lparam & 0xFFFF);
            const auto height = static_cast<int>((lparam >> 16) & 0xFFFF);
            const auto last_width = static_cast<int>(self->last_host_size_ & 0xFFFF);
            const auto last_height = static_cast<int>((self->last_host_size_ >> 16) & 0xFFFF);
            if (width > last_width || height > last_height) {
              self->update_pending_ = true;
            } else {
              self->Update(hwnd);
            }
            if (!(self->status_ & SS_VISABLE)) {
              os::ShowWindow(self->wnd_, os::SW_SHOWNOACTIVATE);
              self->status_ |= SS_VISABLE;
            }
          }
          // Recorded whenever ENABLED is set, including on minimize and maximize.
          self->last_host_size_ = lparam;
        }
        break;
      case os::WM_PAINT:
        if (self->update_pending_) {
          self->Update(hwnd);
          self->update_pending_ = false;
        }
        break;
      case os::WM_SHOWWINDOW:
        if (self->status_ & SS_ENABLED) {
          // wParam is false when the host is being hidden.
          if (!wparam) {
            os::ShowWindow(self->wnd_, os::SW_HIDE);
            self->status_ &= static_cast<std::uint8_t>(~(SS_VISABLE | SS_PARENTVISIBLE));
          } else if (!(self->status_ & SS_PARENTVISIBLE)) {
            self->ShowForHost();
          }
        }
        break;
      case os::WM_WINDOWPOSCHANGED: {
        self->PlaceBehindHost(hwnd);
        // For this message, lParam points to the host's WINDOWPOS.
        const auto* pos = reinterpret_cast<const os::WINDOWPOS*>(lparam);
        if (pos && (pos->flags & os::SWP_SHOWWINDOW) && (self->status_ & SS_ENABLED) &&
            !(self->status_ & SS_PARENTVISIBLE)) {
          self->ShowForHost();
        } else if (pos && (pos->flags & os::SWP_HIDEWINDOW) && (self->status_ & SS_ENABLED)) {
          os::ShowWindow(self->wnd_, os::SW_HIDE);
          self->status_ &= static_cast<std::uint8_t>(~(SS_VISABLE | SS_PARENTVISIBLE));
        }
        break;
      }
      case os::WM_ACTIVATEAPP:
      case os::WM_NCACTIVATE:
        // After activation, the shadow is put back directly below the host.
        if (os::IsWindowEnabled(hwnd)) {
          os::SetWindowPos(self->wnd_, hwnd, 0, 0, 0, 0,
                           os::SWP_NOSIZE | os::SWP_NOMOVE | os::SWP_NOREDRAW | os::SWP_NOACTIVATE);
        }
        break;
      case os::WM_EXITSIZEMOVE:
        if (self->status_ & SS_VISABLE) self->Update(hwnd);
        break;
      case os::WM_DESTROY:
        os::DestroyWindow(self->wnd_);
        // Clearing the handle makes later Update and ReRender calls return early.
        self->wnd_ = nullptr;
        break;
      case os::WM_NCDESTROY:
        ShadowMap().erase(hwnd);
        break;
      default:
        break;
    }
  }
  // Every message, handled or not, reaches the procedure saved by Create.
  return os::CallWindowProcW(host_proc, hwnd, msg, wparam, lparam);
}

}  // namespace DuiLib
