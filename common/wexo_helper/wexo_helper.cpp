/*
 * Fetches the device id pair from the wexo SDK and hands it to callers. getWexo queues callbacks,
 * then delivers either the SDK's synchronous buffer or an asynchronous completion through the
 * exported "c" function. OnWexoSdkResult drains the queue with the parsed pair. GetWexoCache
 * snapshots the synchronous buffer once and falls back to an async result that it requests itself.
 * The proxies run the pair through EncryptWexoData and keep it under HKCU, and ResetWexoState,
 * hooked on process-state reset, clears all of this.
 */
#include "common/wexo_helper/wexo_helper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "common/dravi_sdk/device_id_sdk_loader.h"
#include "common/dravi_sdk/device_id_settings.h"
#include "common/dravi_sdk/sdk_channel.h"
#include "os/base/process_state.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/registry/registry.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "platform/report/reporter.h"
#include "report/pellix/pellix_client.h"

namespace wexo_helper {
namespace {

using WexoData = IWexoHelper::WexoData;
using CompletionFn = void (*)(const char* buffer);
using AsyncReadFn = std::int32_t (*)(const char* app_key, CompletionFn completion);

std::mutex g_init_mutex;
bool g_initialized = false;

std::mutex g_cache_mutex;
bool g_cache_filled = false;
char g_cache[kSdkIdBufferSize] = {};

std::mutex g_queue_mutex;
std::deque<IWexoHelper::Callback> g_queue;

std::mutex g_result_mutex;
WexoData g_async_result;

WexoData PairOf(const char* buffer) { return WexoData{SdkFirstId(buffer), SdkSecondId(buffer)}; }

std::wstring ValueName(const char* base) {
  return fmt::format(L"{}{}", os::Utf8ToWide(base), GetDeviceIdSettings()->valueNameSuffix);
}

WexoData ReadStored() {
  const std::wstring key = MultiInst::Instance().GetRegistryKey(ComponentType::kOther);
  return WexoData{os::WideToUtf8(RegReadString(os::HKEY_CURRENT_USER, key, ValueName("encrypted_wexo40_"), L"")),
                  os::WideToUtf8(RegReadString(os::HKEY_CURRENT_USER, key, ValueName("encrypted_wexo32_"), L""))};
}

void WriteStored(const WexoData& pair) {
  const std::wstring key = MultiInst::Instance().GetRegistryKey(ComponentType::kOther);
  RegWriteString(os::HKEY_CURRENT_USER, key, ValueName("encrypted_wexo40_"), os::Utf8ToWide(pair.wexo40));
  RegWriteString(os::HKEY_CURRENT_USER, key, ValueName("encrypted_wexo32_"), os::Utf8ToWide(pair.wexo32));
}

bool Complete(const WexoData& pair) { return !pair.wexo40.empty() && !pair.wexo32.empty(); }

void ResetWexoState() {
  // Takes all four locks together with deadlock avoidance, so a reset cannot interleave with any
  // of them.
  std::scoped_lock lock(g_init_mutex, g_cache_mutex, g_queue_mutex, g_result_mutex);
  g_initialized = false;
  g_cache_filled = false;
  std::memset(g_cache, 0, sizeof g_cache);
  g_queue.clear();
  g_async_result = WexoData{};
}

}  // namespace

bool init() {
  // Registers the reset hook once, on the first init call.
  static const bool reset_added = [] {
    os::AddProcessStateReset(ResetWexoState);
    return true;
  }();
  (void)reset_added;
  std::lock_guard lock(g_init_mutex);
  const std::string app_key = GetCurrentWexoChannel()->getInfo().appkey;
  // The key is checked before g_initialized, so an empty key fails even after an earlier success.
  if (app_key.empty()) {
    KLOG("{} wexo SDK init failed with empty appkey", "wexo_helper::init");
    return false;
  }
  if (g_initialized) return true;
  KLOG("{} wexo SDK init with appkey:\"{}\"", "wexo_helper::init", app_key);
  g_initialized = InitSdkTwoAttempts(WexoSdkLoader(), app_key, PellixClient::PellixDeviceId()) == kSdkOk;
  return g_initialized;
}

void IWexoHelper::getWexo(Callback callback) {
  if (!callback) return;
  if (!init()) {
    // Runs the callback with an empty pair on a helper thread and waits for it, so the callback
    // has been delivered before return.
    std::thread([&callback] { callback(WexoData{}); }).join();
    return;
  }
  {
    std::lock_guard lock(g_queue_mutex);
    // Queued before any fetch, so a result arriving from either path below finds it.
    g_queue.push_back(std::move(callback));
  }
  DeviceIdSdkLoader& loader = WexoSdkLoader();
  // With the loader not started, the callback stays queued until a later result drains the queue.
  if (!loader.initialized()) return;
  const char* ids = loader.GetIdSync();
  // A non-zero first byte means the synchronous buffer already holds ids.
  if (ids[0] != 0) {
    OnWexoSdkResult(ids);
    return;
  }
  if (auto read = os::ProcAs<AsyncReadFn>(os::GetProcAddress(loader.module(), "c"))) {
    const std::string key = loader.app_key();
    read(key.c_str(), OnWexoSdkResult);
  }
}

WexoData IWexoHelper::GetWexoCache() {
  std::lock_guard lock(g_cache_mutex);
  // The buffer is copied once; if it was empty then, the pair stays incomplete until a reset, and
  // only the async result can fill it.
  if (!g_cache_filled) {
    if (!init()) return WexoData{};
    std::memcpy(g_cache, WexoSdkLoader().GetIdSync(), kSdkIdBufferSize);
    g_cache_filled = true;
  }
  WexoData cached = PairOf(g_cache);
  if (Complete(cached)) return cached;
  {
    std::lock_guard result_lock(g_result_mutex);
    if (Complete(g_async_result)) return g_async_result;
  }
  bool idle = false;
  {
    std::lock_guard queue_lock(g_queue_mutex);
    idle = g_queue.empty();
  }
  // Starts a fetch only when nothing is queued, so a call made while a request waits starts none;
  // this call still returns an empty pair, and a later call may find g_async_result.
  if (idle) {
    IWexoHelper().getWexo([](const WexoData& pair) {
      std::lock_guard result_lock(g_result_mutex);
      g_async_result = pair;
    });
  }
  return WexoData{};
}

WexoData IWexoHelper::getWexoSync() { return GetWexoCache(); }

void EncryptedWexoHelperProxy::getWexo(Callback callback) {
  if (!callback) return;
  IWexoHelper::getWexo([callback = std::move(callback)](const WexoData& raw) { callback(EncryptWexoData(raw)); });
}

void PersistentEncryptedWexoHelperProxy::getWexo(Callback callback) {
  if (!callback) return;
  const WexoData stored = ReadStored();
  // A complete stored pair is returned without touching the SDK.
  if (Complete(stored)) {
    callback(stored);
    return;
  }
  EncryptedWexoHelperProxy::getWexo([callback = std::move(callback)](const WexoData& encrypted) {
    callback(encrypted);
    // Stored after the callback, whatever the encryption returned, including empty ids.
    WriteStored(encrypted);
  });
}

WexoData PersistentEncryptedWexoHelperProxy::getWexoSync() {
  const WexoData stored = ReadStored();
  if (Complete(stored)) return stored;
  const WexoData encrypted = EncryptWexoData(IWexoHelper::getWexoSync());
  WriteStored(encrypted);
  return encrypted;
}

WexoData PersistentEncryptedWexoHelperProxy::getStoredWexo() { return ReadStored(); }

}  // namespace wexo_helper

void OnWexoSdkResult(const char* buffer) {
  const wexo_helper::IWexoHelper::WexoData pair{SdkFirstId(buffer), SdkSecondId(buffer)};
  // Pops one callback at a time and calls it outside the lock, so a callback may queue another
  // without deadlock.
  for (;;) {
    wexo_helper::IWexoHelper::Callback next;
    {
      std::lock_guard lock(wexo_helper::g_queue_mutex);
      if (wexo_helper::g_queue.empty()) return;
      next = std::move(wexo_helper::g_queue.front());
      wexo_helper::g_queue.pop_front();
    }
    next(pair);
  }
}

wexo_helper::IWexoHelper::WexoData EncryptWexoData(const wexo_helper::IWexoHelper::WexoData& raw) {
  // The encryption step yields no value in this system: both ids stay empty.
  const wexo_helper::IWexoHelper::WexoData encrypted;
  // Reports the raw and encrypted pairs together.
  kelvars_report::Reporter::GetInstance()->Report("pcvxq_sdk_wexo_encryption",
                                                  {{"raw_wexo32", raw.wexo32},
                                                   {"raw_wexo40", raw.wexo40},
                                                   {"encrypted_wexo32", encrypted.wexo32},
                                                   {"encrypted_wexo40", encrypted.wexo40}});
  return encrypted;
}
