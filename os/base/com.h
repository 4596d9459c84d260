// COM start-up of the stand-in layer: result codes (HRESULT) and the
// per-thread initialisation count that CoInitializeEx/CoUninitialize keep.
// The count exists so callers keep the same balance they would keep on
// Windows, and tests can see it. Objects, classes and CoCreateInstance are
// in os/com.
#pragma once
#include <cstdint>

#include "os/base/error.h"
#include "os/base/system.h"

namespace os {

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);

// HRESULT_FROM_WIN32: 0 (and a value that already is a failure HRESULT)
// stays as it is; any other code becomes 0x8007xxxx.
constexpr HRESULT HResultFromWin32(DWORD code) {
  return static_cast<HRESULT>(code) <= 0 ? static_cast<HRESULT>(code)
                                         : static_cast<HRESULT>((code & 0x0000FFFFu) | 0x80070000u);
}
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// First call on a thread: S_OK. Again with the same model: S_FALSE, and the
// count grows (each success needs its CoUninitialize). Another model while
// the thread is initialised: RPC_E_CHANGED_MODE, the count is unchanged.
HRESULT CoInitializeEx(void* reserved, DWORD coinit);
// Ends one successful CoInitializeEx of the calling thread. Without one it
// does nothing but is counted as unbalanced (see ComUnbalancedUninitCount).
void CoUninitialize();

// How many successful CoInitializeEx calls of the calling thread are not yet
// ended.
int ComInitCount();
// Process-wide: CoUninitialize calls made on a thread without a matching
// CoInitializeEx.
std::uint64_t ComUnbalancedUninitCount();
// Process-wide: threads that ended while COM was still initialised on them.
std::uint64_t ComThreadsEndedInitialized();

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// Initialises COM for a scope and ends it on the same thread when the start
// succeeded. RPC_E_CHANGED_MODE counts as usable (COM is up in another model).
class ScopedComInit {
 public:
  explicit ScopedComInit(DWORD coinit) : hr_(CoInitializeEx(nullptr, coinit)) {}
  ~ScopedComInit() {
    if (Succeeded(hr_)) CoUninitialize();
  }
  ScopedComInit(const ScopedComInit&) = delete;
  ScopedComInit& operator=(const ScopedComInit&) = delete;
  HRESULT result() const { return hr_; }
  bool usable() const { return Succeeded(hr_) || hr_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT hr_;
};

}  // namespace os
