// The second-generation device ids (the pair wexo40 / wexo32) of the
// device-identity library, through the wexo loader with the current
// channel's app key: asynchronously (getWexo), synchronously from a
// process-wide cache (getWexoSync), with an encryption step
// (EncryptedWexoHelperProxy) and with the encrypted pair kept in the
// current user's registry (PersistentEncryptedWexoHelperProxy).
//
// Threads: any thread may call. The library may answer an asynchronous
// request on a thread of its own (OnWexoSdkResult); one answer serves every
// callback queued before it, each once, in order. No lock of this file is
// held while a callback runs.
#pragma once
#include <functional>
#include <string>

namespace wexo_helper {

// Initialises the wexo loader once with the current channel's app key;
// true when it is initialised.
bool init();

class IWexoHelper {
 public:
  struct WexoData {
    std::string wexo40;
    std::string wexo32;
  };
  using Callback = std::function<void(const WexoData&)>;

  virtual ~IWexoHelper() = default;
  // The callback receives the pair once: here, on a short-lived thread that
  // this call waits for (no library), or later on the library's thread.
  virtual void getWexo(Callback callback);
  // The best pair known now; never waits for the library's answer.
  virtual WexoData getWexoSync();

 private:
  static WexoData GetWexoCache();
};

class EncryptedWexoHelperProxy : public IWexoHelper {
 public:
  void getWexo(Callback callback) override;
};

// The pair kept as "encrypted_wexo40_<suffix>" and "encrypted_wexo32_<suffix>"
// (REG_SZ) under the product key in HKEY_CURRENT_USER.
class PersistentEncryptedWexoHelperProxy : public EncryptedWexoHelperProxy {
 public:
  void getWexo(Callback callback) override;
  WexoData getWexoSync() override;
  // The stored pair, never fetched or written.
  WexoData getStoredWexo();
};

}  // namespace wexo_helper

// The completion function handed to the library's export "c".
void OnWexoSdkResult(const char* buffer);
// Encrypts a raw pair and reports "pcvxq_sdk_wexo_encryption". This system
// defines no encryption, so both encrypted ids are empty.
wexo_helper::IWexoHelper::WexoData EncryptWexoData(const wexo_helper::IWexoHelper::WexoData& raw);
