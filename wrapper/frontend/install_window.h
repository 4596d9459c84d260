// The two installer windows. Their skinned windows are not built yet: each
// window's Exec logs that it runs without a window, then runs the install
// the way the silent front end does (start the engine at once, wait for its
// final state, shortcuts, store) under the window's own class name.
#pragma once
#include "wrapper/frontend/install_silent.h"

class InstallUI : public InstallSilent {
 public:
  explicit InstallUI(const wchar_t* window_class) : window_class_(window_class) {}
  void Exec() override;
  const wchar_t* window_class() const { return window_class_; }

 private:
  const wchar_t* window_class_;
};

// The normal installer window, class "varorud_idarova".
class InstallWindow : public InstallUI {
 public:
  InstallWindow() : InstallUI(L"varorud_idarova") {}
};

// The SDK-mode installer window, class "varorud_idarova_sdk".
class SdkWindow : public InstallUI {
 public:
  SdkWindow() : InstallUI(L"varorud_idarova_sdk") {}
};

// The handle of an installer window (none is made yet).
using WindowHandle = void*;
