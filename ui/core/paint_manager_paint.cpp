// WM_PAINT: the layout pass, then the tree painted off-screen and copied
// to the window or, for a layered window, given per-pixel alpha and handed
// to UpdateLayeredWindow.
#include <algorithm>
#include <cstring>

#include "os/gui/bridge/layered.h"
#include "os/gui/module/module.h"
#include "os/gui/raster/blit.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/raster/region.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/core/control.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace DuiLib {
namespace {

using UpdateLayeredWindowFn = os::BOOL (*)(os::HWND, os::HDC, const os::POINT*, const os::SIZE*, os::HDC,
                                           const os::POINT*, os::COLORREF, const os::BLENDFUNCTION*, os::DWORD);

constexpr os::LPARAM kPrintFlags = 0x35;  // PRF_CHECKVISIBLE | PRF_CLIENT | PRF_CHILDREN | PRF_OWNED

UpdateLayeredWindowFn LayeredEntry() {
  static const auto entry =
      os::ProcAs<UpdateLayeredWindowFn>(os::GetProcAddress(os::LoadLibraryW(L"User32.dll"), "UpdateLayeredWindow"));
  return entry;
}

// The pixel at client (x, y) of a bottom-up DIB of the given height.
std::uint32_t& PixelAt(std::uint32_t* bits, int width, int height, int x, int y) {
  return bits[static_cast<std::size_t>(height - y - 1) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

void DeleteDib(os::HDC& dc, os::HBITMAP& bitmap, std::uint32_t*& bits) {
  if (dc) os::DeleteDC(dc);
  if (bitmap) os::DeleteObject(bitmap);
  dc = nullptr;
  bitmap = nullptr;
  bits = nullptr;
}

}  // namespace

void CPaintManagerUI::FreeOffscreen() {
  DeleteDib(offscreen_dc_, offscreen_bitmap_, offscreen_bits_);
  DeleteDib(background_dc_, background_bitmap_, background_bits_);
}

bool CPaintManagerUI::OnPaint() {
  if (!root_) {
    os::PAINTSTRUCT ps;
    os::HDC dc = os::BeginPaint(paint_window_, &ps);
    if (dc) CRenderEngine::DrawColor(dc, ps.rcPaint, 0xFF000000);
    os::EndPaint(paint_window_, &ps);
    return true;
  }
  os::RECT client{};
  os::GetClientRect(paint_window_, &client);
  os::RECT update{};
  if (!os::GetUpdateRect(paint_window_, &update, os::FALSE)) return true;

  if (focus_needed_) SetNextTabControl(true);
  painting_ = true;

  bool laid_out = false;
  if (update_needed_) {
    update_needed_ = false;
    if (!os::IsRectEmpty(&client) && !os::IsIconic(paint_window_)) {
      laid_out = true;
      if (root_->IsUpdateNeeded()) {
        FreeOffscreen();
        root_->SetPos(client, true);
      } else {
        found_controls_.Empty();
        root_->FindControl(CollectUpdateNeeded, nullptr, UIFIND_VISIBLE | UIFIND_UPDATETEST | UIFIND_ME_FIRST);
        // Each control is placed again where it is. A floating control's
        // relative position would be read as window coordinates here and
        // make it jump; its parent's layout is what moves it.
        for (int i = 0; i < found_controls_.GetSize(); ++i) {
          auto* control = static_cast<CControlUI*>(found_controls_[i]);
          control->SetPos(control->GetPos(), true);
        }
      }
      if (first_layout_) {
        first_layout_ = false;
        SendNotify(root_, L"windowinit", 0, 0, false);
        if (layered_ && layered_changed_) {
          Invalidate();
          painting_ = false;
          return true;
        }
      } else if (shadow_.window()) {
        shadow_.Update(paint_window_);
      }
    }
  } else if (layered_ && layered_changed_) {
    if (offscreen_bits_) {
      std::memset(offscreen_bits_, 0,
                  static_cast<std::size_t>(client.right) * static_cast<std::size_t>(client.bottom) * 4);
    }
    root_->SetPos(client, true);
  }

  os::RECT paint = update;
  if (layered_) {
    const os::LONG ex_style = os::GetWindowLongW(paint_window_, os::GWL_EXSTYLE);
    if ((ex_style & static_cast<os::LONG>(os::WS_EX_LAYERED)) == 0) {
      os::SetWindowLongW(paint_window_, os::GWL_EXSTYLE, ex_style | static_cast<os::LONG>(os::WS_EX_LAYERED));
    }
    offscreen_paint_ = true;
    os::UnionRect(&paint, &paint, &layered_update_);
    paint.right = std::min(paint.right, client.right);
    paint.bottom = std::min(paint.bottom, client.bottom);
    paint.left = std::max(paint.left, 0);
    paint.top = std::max(paint.top, 0);
    layered_update_ = os::RECT{};
  }

  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (!offscreen_dc_ && width > 0 && height > 0) {
    offscreen_dc_ = os::CreateCompatibleDC(paint_dc_);
    offscreen_bitmap_ = CRenderEngine::CreateDib32(paint_dc_, width, height, &offscreen_bits_);
  }

  os::PAINTSTRUCT ps;
  os::BeginPaint(paint_window_, &ps);
  if (offscreen_dc_ && offscreen_bitmap_ && !os::IsRectEmpty(&paint)) {
    os::HGDIOBJ old = os::SelectObject(offscreen_dc_, offscreen_bitmap_);
    const int saved = os::SaveDC(offscreen_dc_);
    if (layered_) {
      for (int y = paint.top; y < paint.bottom; ++y) {
        std::memset(&PixelAt(offscreen_bits_, width, height, paint.left, y), 0,
                    static_cast<std::size_t>(paint.right - paint.left) * 4);
      }
    }
    root_->Paint(offscreen_dc_, paint, nullptr);
    if (layered_) PrintNativeWindows(paint);
    for (int i = 0; i < post_paint_.GetSize(); ++i) {
      static_cast<CControlUI*>(post_paint_[i])->DoPostPaint(offscreen_dc_, paint);
    }
    os::RestoreDC(offscreen_dc_, saved);
    if (layered_) {
      PaintLayeredFixup(paint, client);
      os::RECT window{};
      os::GetWindowRect(paint_window_, &window);
      os::POINT top_left{window.left, window.top};
      os::SIZE size{width, height};
      os::POINT origin{0, 0};
      const os::BLENDFUNCTION blend{os::AC_SRC_OVER, 0, opacity_, os::AC_SRC_ALPHA};
      if (UpdateLayeredWindowFn update_layered = LayeredEntry()) {
        update_layered(paint_window_, paint_dc_, &top_left, &size, offscreen_dc_, &origin, 0, &blend, os::ULW_ALPHA);
      }
    } else {
      os::BitBlt(ps.hdc, paint.left, paint.top, paint.right - paint.left, paint.bottom - paint.top, offscreen_dc_,
                 paint.left, paint.top, os::SRCCOPY);
      if (show_update_rect_) {
        os::HPEN pen = os::CreatePen(os::PS_SOLID, 1, os::RGB(220, 0, 0));
        os::HGDIOBJ old_pen = os::SelectObject(ps.hdc, pen);
        os::HGDIOBJ old_brush = os::SelectObject(ps.hdc, os::GetStockObject(os::NULL_BRUSH));
        os::Rectangle(ps.hdc, paint.left, paint.top, paint.right, paint.bottom);
        os::SelectObject(ps.hdc, old_brush);
        os::SelectObject(ps.hdc, old_pen);
        os::DeleteObject(pen);
      }
    }
    os::SelectObject(offscreen_dc_, old);
  }
  os::EndPaint(paint_window_, &ps);
  painting_ = false;
  layered_changed_ = false;
  // A focus move put off for the layout (its invalidation was taken by
  // this paint) is done by the next one.
  if (update_needed_ || focus_needed_) Invalidate();
  if (laid_out) SendNotify(root_, L"windowsize", 0, 0, true);
  return true;
}

void CPaintManagerUI::PrintNativeWindows(const os::RECT& paint) {
  for (int i = native_windows_.GetSize() - 1; i >= 0; --i) {
    auto child = static_cast<os::HWND>(native_windows_[i]);
    if (!os::IsWindow(child)) {
      native_windows_.Remove(i);
      native_controls_.Remove(i);
    }
  }
  for (int i = 0; i < native_windows_.GetSize(); ++i) {
    auto child = static_cast<os::HWND>(native_windows_[i]);
    if (!os::IsWindowVisible(child)) continue;
    const os::RECT r = GetNativeWindowRect(child);
    os::RECT meet{};
    if (!os::IntersectRect(&meet, &r, &paint)) continue;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    std::uint32_t* bits = nullptr;
    os::HDC dc = os::CreateCompatibleDC(offscreen_dc_);
    os::HBITMAP bitmap = CRenderEngine::CreateDib32(offscreen_dc_, w, h, &bits);
    if (dc && bitmap && bits) {
      os::HGDIOBJ old = os::SelectObject(dc, bitmap);
      std::memset(bits, 0, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
      os::SendMessageW(child, os::WM_PRINT, reinterpret_cast<os::WPARAM>(dc), kPrintFlags);
      // A native window paints its whole rectangle with GDI, which leaves
      // alpha 0: all of it is made opaque, so that its pure black text (a
      // pixel of 0) does not vanish as an untouched pixel would.
      for (std::size_t p = 0; p < static_cast<std::size_t>(w) * static_cast<std::size_t>(h); ++p) {
        bits[p] |= 0xFF000000u;
      }
      os::BitBlt(offscreen_dc_, r.left, r.top, w, h, dc, 0, 0, os::SRCCOPY);
      os::SelectObject(dc, old);
    }
    if (bitmap) os::DeleteObject(bitmap);
    if (dc) os::DeleteDC(dc);
  }
}

void CPaintManagerUI::PaintLayeredFixup(const os::RECT& paint, const os::RECT& client) {
  const int width = client.right;
  const int height = client.bottom;
  if (layered_image_.sDrawString.IsEmpty()) {
    // GDI drawing leaves alpha 0 beside its colour: such pixels become
    // opaque. A pixel of 0 cannot be told from an untouched one and stays
    // transparent; the render engine never leaves pure black this way.
    for (int y = paint.top; y < paint.bottom; ++y) {
      for (int x = paint.left; x < paint.right; ++x) {
        std::uint32_t& p = PixelAt(offscreen_bits_, width, height, x, y);
        if ((p & 0xFF000000u) == 0 && (p & 0x00FFFFFFu) != 0) p |= 0xFF000000u;
      }
    }
    return;
  }
  if (!background_dc_ || layered_changed_) {
    if (!background_dc_) {
      background_dc_ = os::CreateCompatibleDC(paint_dc_);
      background_bitmap_ = CRenderEngine::CreateDib32(paint_dc_, width, height, &background_bits_);
    }
    if (!background_dc_ || !background_bits_) return;
    std::memset(background_bits_, 0, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    os::HGDIOBJ old = os::SelectObject(background_dc_, background_bitmap_);
    CRenderClip clip;
    CRenderClip::GenerateClip(background_dc_, client, clip);
    CRenderEngine::DrawImageInfo(background_dc_, this, client, client, &layered_image_);
    os::SelectObject(background_dc_, old);
  }
  for (int y = paint.top; y < paint.bottom; ++y) {
    for (int x = paint.left; x < paint.right; ++x) {
      std::uint32_t& p = PixelAt(offscreen_bits_, width, height, x, y);
      const std::uint32_t a = PixelAt(background_bits_, width, height, x, y) >> 24;
      const std::uint32_t own = p >> 24;
      // Channels already premultiplied by their own alpha (alpha-rule
      // drawing) keep it: the result is premultiplied by both alphas, and
      // the alpha says so. GDI pixels (alpha 0) and opaque ones take A.
      const std::uint32_t alpha = own == 0 || own == 255 ? a : own * a / 255;
      const std::uint32_t r = ((p >> 16) & 0xFF) * a / 255;
      const std::uint32_t g = ((p >> 8) & 0xFF) * a / 255;
      const std::uint32_t b = (p & 0xFF) * a / 255;
      p = alpha << 24 | r << 16 | g << 8 | b;
    }
  }
}

void CPaintManagerUI::PaintControl(CControlUI* control, os::HDC dc, const os::RECT& rect, CControlUI* stop) {
  control->Paint(dc, rect, stop);
}

}  // namespace DuiLib
