/*
 * Chooses the program's display back end from KELVARS_GUI. A "headless:" value connects to the
 * remote back end at the socket path after the prefix, an unset or "x11" value opens X11 on
 * DISPLAY, and any other value fails with a message. Each session owns its back end through a
 * display wrapper, and remote() exposes that back end only in the headless case.
 */
#include "os/gui/session/ui_session.h"

#include <cstdlib>
#include <string_view>

#include "os/gui/headless/remote_backend.h"
#include "os/gui/x11/x11_backend.h"

namespace os::gui {
namespace {

constexpr std::string_view kHeadlessPrefix = "headless:";

class X11Session final : public UiSession {
 public:
  explicit X11Session(std::unique_ptr<X11Backend> backend) : display_(std::move(backend)) {}
  RemoteHeadless* remote() override { return nullptr; }

 private:
  X11Display display_;
};

class RemoteSession final : public UiSession {
 public:
  explicit RemoteSession(std::unique_ptr<RemoteHeadless> backend) : display_(std::move(backend)) {}
  RemoteHeadless* remote() override { return &display_.backend(); }

 private:
  RemoteHeadlessDisplay display_;
};

}  // namespace

std::unique_ptr<UiSession> UiSession::Open(std::string* error) {
  const char* choice = std::getenv("KELVARS_GUI");
  const std::string_view gui = choice ? choice : "";
  if (gui.starts_with(kHeadlessPrefix)) {
    auto backend = RemoteHeadless::Connect(std::string(gui.substr(kHeadlessPrefix.size())), error);
    if (!backend) return nullptr;
    return std::make_unique<RemoteSession>(std::move(backend));
  }
  // An empty value falls through to X11, so headless is never picked by default.
  if (!gui.empty() && gui != "x11") {
    if (error) *error = "KELVARS_GUI must be \"x11\" or \"headless:<socket>\", not \"" + std::string(gui) + "\"";
    return nullptr;
  }
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    if (error) *error = "DISPLAY is not set";
    return nullptr;
  }
  // X11Backend::Open fills in its own reason, which is copied into *error only when the caller
  // gave one.
  std::string why;
  auto backend = X11Backend::Open(nullptr, &why);
  if (!backend) {
    if (error) *error = why;
    return nullptr;
  }
  return std::make_unique<X11Session>(std::move(backend));
}

}  // namespace os::gui
