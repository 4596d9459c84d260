// The abstract archive handler (library, password, optional callbacks) and
// the common base of the objects that the codec calls back.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "transfer/bit7z/bit7zlibrary.h"
#include "transfer/bit7z/bitformat.h"
#include "transfer/bit7z/com.h"

namespace bit7z {

using TotalCallback = std::function<void(std::uint64_t)>;
using ProgressCallback = std::function<void(std::uint64_t)>;
using RatioCallback = std::function<void(std::uint64_t, std::uint64_t)>;
using FileCallback = std::function<void(std::wstring)>;
using PasswordCallback = std::function<std::wstring()>;

class BitArchiveHandler {
 public:
  virtual const ArchiveFormat& format() const = 0;
  virtual void setPassword(const std::wstring& password);
  virtual ~BitArchiveHandler() = default;

  const Bit7zLibrary& library() const { return library_; }
  bool isPasswordDefined() const { return !password_.empty(); }
  std::wstring password() const { return password_; }

  TotalCallback totalCallback() const { return total_callback_; }
  ProgressCallback progressCallback() const { return progress_callback_; }
  RatioCallback ratioCallback() const { return ratio_callback_; }
  FileCallback fileCallback() const { return file_callback_; }
  PasswordCallback passwordCallback() const { return password_callback_; }

  void setTotalCallback(TotalCallback cb) { total_callback_ = std::move(cb); }
  void setProgressCallback(ProgressCallback cb) { progress_callback_ = std::move(cb); }
  void setRatioCallback(RatioCallback cb) { ratio_callback_ = std::move(cb); }
  void setFileCallback(FileCallback cb) { file_callback_ = std::move(cb); }
  void setPasswordCallback(PasswordCallback cb) { password_callback_ = std::move(cb); }

 protected:
  BitArchiveHandler(const Bit7zLibrary& library, std::wstring password = {})
      : library_(library), password_(std::move(password)) {}

  const Bit7zLibrary& library_;
  std::wstring password_;
  TotalCallback total_callback_;
  ProgressCallback progress_callback_;
  RatioCallback ratio_callback_;
  FileCallback file_callback_;
  PasswordCallback password_callback_;
};

class BitArchiveOpener : public BitArchiveHandler {
 public:
  const ArchiveFormat& format() const override { return format_; }

 protected:
  BitArchiveOpener(const Bit7zLibrary& library, const ArchiveFormat& format, std::wstring password = {})
      : BitArchiveHandler(library, std::move(password)), format_(format) {}

  const ArchiveFormat& format_;
};

// Common part of every callback object handed to the codec: its reference
// count, the owning handler and the last error message. The user callbacks
// of the handler are called only through the helpers here, which keep their
// exceptions from unwinding through the codec.
class Callback {
 public:
  virtual ~Callback() = default;
  virtual std::wstring lastErrorMessage() const { return error_message_; }

 protected:
  explicit Callback(const BitArchiveHandler& handler) : handler_(handler) {}

  ULONG addRef() { return ++ref_count_; }
  ULONG release() {
    if (--ref_count_ == 0) {
      delete this;
      return 0;
    }
    return ref_count_;
  }

  HRESULT progressTotal(std::uint64_t total);
  HRESULT progressCompleted(const std::uint64_t* done);
  HRESULT progressRatio(const std::uint64_t* in_size, const std::uint64_t* out_size);
  // Calls fn; an exception from it becomes the last error message and E_ABORT.
  HRESULT guardUserCallback(const std::function<void()>& fn);
  // The handler's password, else the password callback's answer (guarded).
  HRESULT passwordText(std::wstring& out);

  ULONG ref_count_ = 0;
  const BitArchiveHandler& handler_;
  std::wstring error_message_;
};

// Maps an exception caught at the codec boundary to an HRESULT, recording
// its text as the last error message.
HRESULT HresultFromCurrentException(std::wstring& error_message);

#define BIT7Z_CALLBACK_REFCOUNT                \
  ULONG AddRef() override { return addRef(); } \
  ULONG Release() override { return release(); }

}  // namespace bit7z
