/*
 * Keeps the handler's password and routes the codec's callbacks to the handler's optional user
 * callbacks. Each user callback runs inside guardUserCallback, which catches whatever it throws
 * and records its text in error_message_ through HresultFromCurrentException. It then returns an
 * HRESULT, so exceptions stay out of the codec. An unset callback or a null codec pointer is
 * answered with S_OK.
 */
#include "transfer/bit7z/bitarchivehandler.h"

#include <new>
#include <stdexcept>

#include "os/base/text.h"
#include "transfer/bit7z/bitexception.h"

namespace bit7z {

void BitArchiveHandler::setPassword(const std::wstring& password) { password_ = password; }

// This must be called inside a catch block, because the bare throw rethrows the exception in
// flight, and with none the program terminates.
HRESULT HresultFromCurrentException(std::wstring& error_message) {
  try {
    throw;
  } catch (const BitException& e) {
    error_message = os::Utf8ToWide(e.what());
    HRESULT code = e.getErrorCode();
    // Plain Win32 numbers (50, 80, 110) become HRESULTs; success never leaks.
    if (code > 0) return HResultFromWin32(static_cast<std::uint32_t>(code));
    return code < 0 ? code : E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    error_message = os::Utf8ToWide(e.what());
    return E_ABORT;
  } catch (...) {
    error_message = L"Unknown exception";
    return E_ABORT;
  }
}

HRESULT Callback::guardUserCallback(const std::function<void()>& fn) {
  try {
    fn();
    return S_OK;
  } catch (...) {
    HRESULT hr = HresultFromCurrentException(error_message_);
    // A callback's failure stops the operation.
    return hr == E_OUTOFMEMORY ? hr : E_ABORT;
  }
}

HRESULT Callback::progressTotal(std::uint64_t total) {
  auto cb = handler_.totalCallback();
  if (!cb) return S_OK;
  return guardUserCallback([&] { cb(total); });
}

HRESULT Callback::progressCompleted(const std::uint64_t* done) {
  auto cb = handler_.progressCallback();
  if (!cb || done == nullptr) return S_OK;
  return guardUserCallback([&] { cb(*done); });
}

HRESULT Callback::progressRatio(const std::uint64_t* in_size, const std::uint64_t* out_size) {
  auto cb = handler_.ratioCallback();
  if (!cb || in_size == nullptr || out_size == nullptr) return S_OK;
  return guardUserCallback([&] { cb(*in_size, *out_size); });
}

HRESULT Callback::passwordText(std::wstring& out) {
  out.clear();
  // A stored password wins, and the callback is only asked when none is set.
  if (handler_.isPasswordDefined()) {
    out = handler_.password();
    return S_OK;
  }
  auto cb = handler_.passwordCallback();
  if (!cb) return S_OK;
  return guardUserCallback([&] { out = cb(); });
}

}  // namespace bit7z
