// The drop shadow of a borderless skinned window: a layered, click-through
// popup behind the host, larger by the shadow size on every side, showing a
// blurred copy of the host's shape (colour mode) or a hollow 9-grid image
// (image mode). It follows the host by taking over the host's window
// procedure. Everything runs on the host's UI thread; the host map is
// process-wide and unlocked for that reason.
#pragma once
#include <cstdint>

#include "os/gui/window/window_api.h"
#include "ui/base/ui_string.h"

namespace DuiLib {

class CPaintManagerUI;

enum ShadowStatus : std::uint8_t {
  SS_ENABLED = 1,       // created for a host
  SS_VISABLE = 2,       // shown
  SS_PARENTVISIBLE = 4  // the host is visible
};

class CShadowUI {
 public:
  CShadowUI() = default;
  CShadowUI(const CShadowUI&) = delete;
  CShadowUI& operator=(const CShadowUI&) = delete;
  // Leaves the window; the host gets its own procedure back.
  virtual ~CShadowUI();

  // Registers "QuillShadowWnd" once per process; false when it already is.
  static bool Initialize(os::HINSTANCE instance);
  // Makes the shadow window for the manager's paint window. Does nothing
  // without the show switch, or when this shadow already has its window.
  void Create(CPaintManagerUI* manager);

  void ShowShadow(bool show) { show_ = show; }
  bool IsShowShadow() const { return show_; }
  bool IsDisableShadow() const { return disabled_; }
  bool SetSize(int size);
  bool SetSharpness(unsigned sharpness);
  bool SetDarkness(unsigned darkness);
  bool SetPosition(int x, int y);
  bool SetColor(std::uint32_t colour);
  bool SetImage(const wchar_t* image);
  bool SetShadowCorner(os::RECT corner);
  bool CopyShadow(CShadowUI* other);

  // Re-renders and places the shadow window for the host.
  void Update(os::HWND host);
  // Colour mode: fills a bottom-up w' x h' buffer (zeroed by the caller).
  void MakeShadow(std::uint32_t* bits, os::HWND host, const os::RECT& host_rect);

  std::uint8_t status() const { return status_; }
  os::HWND window() const { return wnd_; }

  static os::LRESULT ParentProc(os::HWND hwnd, os::UINT msg, os::WPARAM wparam, os::LPARAM lparam);

  // The kernel value at distance r from a border pixel, for the settings
  // given; exposed for the shadow's tests.
  static std::uint32_t KernelValue(double r, int size, int sharpness, int darkness, std::uint32_t colour);

 private:
  void ReRender();
  void PlaceBehindHost(os::HWND host);
  void ShowForHost();

  CPaintManagerUI* manager_ = nullptr;
  os::HWND wnd_ = nullptr;
  os::WNDPROC host_proc_ = nullptr;
  std::uint8_t status_ = 0;
  bool image_mode_ = false;
  bool show_ = false;
  bool disabled_ = false;
  std::uint8_t darkness_ = 150;
  std::uint8_t sharpness_ = 5;
  std::int8_t size_ = 0;
  std::int8_t offset_x_ = 0;
  std::int8_t offset_y_ = 0;
  os::LPARAM last_host_size_ = 0;
  bool update_pending_ = false;
  std::uint32_t colour_ = 0;
  CUIString image_;
  os::RECT corner_{};
};

}  // namespace DuiLib
