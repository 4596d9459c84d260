// An IPv4 address shown as label text ("%d.%d.%d.%d", first octet the high
// byte) and edited in a native IP address control (CIPAddressWnd) over the
// control while it has the focus. Losing the focus reads the address back
// and hides the native window, which the next editing shows again where
// the control is then; Back or Delete in it empty the text (the stored
// address stays) and Escape closes it without reading the address. The
// address starts as the machine's own (see os/net/local_address.h), read
// without any name lookup.
//
// Threads: UI thread only.
#pragma once
#include <cstdint>

#include "ui/controls/label.h"

namespace DuiLib {

class CIPAddressWnd;

// The machine's own IPv4 address, or 0.
std::uint32_t GetLocalIpAddress();

class CIPAddressUI : public CLabelUI {
 public:
  CIPAddressUI();
  ~CIPAddressUI() override;
  // Registered in the control factory under "CIPAddressUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void DoEvent(UiEvent& event) override;

  std::uint32_t GetIP() const { return address_; }
  // Stores the address and shows it.
  void SetIP(std::uint32_t address);
  // By the update flag: 1 the address as text, 2 empty, others nothing.
  void UpdateText();
  // The native window while one exists (shown or hidden), else null.
  os::HWND GetNativeWindow() const;

 private:
  friend class CIPAddressWnd;
  void OpenNative();

  std::uint32_t address_ = 0;
  int update_flag_ = 0;
  CIPAddressWnd* native_ = nullptr;  // owned by its window; cleared when the window ends
};

}  // namespace DuiLib
