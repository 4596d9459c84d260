// Where a program shows its windows, chosen once at start:
//
//   KELVARS_GUI unset or "x11"    real windows on the X display that DISPLAY names
//   KELVARS_GUI=headless:<socket> the remote headless back end (headless/remote_backend.h),
//                                 driven by whoever listens on the Unix socket <socket>
//
// Headless is never chosen by default: a window that nobody can see cannot
// be clicked, so without a display (and without headless asked for) Open
// fails with a sentence that says why, and the caller refuses to start.
//
// The session installs its back end and clock for its lifetime; it must be
// made before windows exist and end after they are gone. UI thread.
#pragma once
#include <memory>
#include <string>

namespace os::gui {

class RemoteHeadless;

class UiSession {
 public:
  virtual ~UiSession() = default;
  // The remote headless back end, or null on a display.
  virtual RemoteHeadless* remote() = 0;

  // Null, with the reason in *error, when no session can be opened.
  static std::unique_ptr<UiSession> Open(std::string* error);
};

}  // namespace os::gui
