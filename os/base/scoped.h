// A move-only owner of one handle of the stand-in layer. Each handle type
// names its closer next to its declaration (ScopedHandle in os/base/handle.h,
// ScopedKey in os/registry/registry.h, ...), so a handle is closed exactly
// once when its owner leaves scope, early returns included.
#pragma once
#include <utility>

namespace os {

// H is a pointer-like handle; Close is called once for every held value that
// is not Invalid. Not thread-safe: one owner at a time, as the handle itself.
template <typename H, auto Close, H Invalid = H{}>
class Scoped {
 public:
  Scoped() noexcept = default;
  explicit Scoped(H handle) noexcept : handle_(handle) {}
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  Scoped(Scoped&& other) noexcept : handle_(other.release()) {}
  Scoped& operator=(Scoped&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~Scoped() { reset(); }

  H get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != Invalid; }
  // Gives up ownership without closing.
  H release() noexcept { return std::exchange(handle_, Invalid); }
  // Closes the held handle (if any) and takes another.
  void reset(H handle = Invalid) noexcept {
    H old = std::exchange(handle_, handle);
    if (old != Invalid) Close(old);
  }

 private:
  H handle_ = Invalid;
};

}  // namespace os
