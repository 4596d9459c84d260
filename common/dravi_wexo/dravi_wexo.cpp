/*
 * Decides whether the current channel uses the stored second-generation ids, and hands out the
 * device ids the environment record reports. InitDraviSdk guards the first-generation loader's
 * two-attempt init with a failure tick, and GetDraviId caches the first id once it is read. A
 * process-state reset clears the flag, the tick and the cached id under both mutexes.
 */
#include "common/dravi_wexo/dravi_wexo.h"

#include <mutex>
#include <optional>

#include "common/dravi_sdk/device_id_sdk_loader.h"
#include "common/dravi_sdk/sdk_channel.h"
#include "common/wexo_helper/wexo_helper.h"
#include "os/base/process_state.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/path.h"
#include "platform/logger.h"
#include "report/pellix/pellix_client.h"

namespace dravi_wexo {

bool DraviWexo::isWexo() {
  // The channel is looked up once, so the answer and the single log line hold for the whole
  // process.
  static const bool is_wexo = GetCurrentWexoChannel()->getInfo().type != sdk_channel::MireltaWexoChannel::kType;
  static std::once_flag logged;
  std::call_once(logged, [] {
    const std::string program = os::WideToUtf8(os::GetModuleFileNameW());
    KLOG("[{}]process \"{}\" isWexo: {}, sdk_channel: {}", "dravi_wexo::DraviWexo::isWexo", program, is_wexo,
         GetCurrentWexoChannel()->getInfo().type);
  });
  return is_wexo;
}

}  // namespace dravi_wexo

namespace {

std::mutex g_init_mutex;
bool g_dravi_initialized = false;
std::optional<std::uint64_t> g_last_failure_tick;

std::mutex g_id_mutex;
std::string g_dravi_id;

void ResetDraviState() {
  // scoped_lock takes both mutexes without deadlock, while the getters lock them one at a time.
  std::scoped_lock lock(g_init_mutex, g_id_mutex);
  g_dravi_initialized = false;
  g_last_failure_tick.reset();
  g_dravi_id.clear();
}

}  // namespace

bool InitDraviSdk() {
  static const bool reset_added = [] {
    os::AddProcessStateReset(ResetDraviState);
    return true;
  }();
  (void)reset_added;
  std::lock_guard lock(g_init_mutex);
  if (g_dravi_initialized) return true;
  const std::uint64_t now = os::GetTickCount64();
  const auto interval = static_cast<std::uint64_t>(std::chrono::milliseconds(kDraviRetryInterval).count());
  // This is an unsigned tick difference: with the 60 s interval, a failure at tick 1000 blocks new
  // attempts until tick 61000.
  if (g_last_failure_tick && now - *g_last_failure_tick < interval) return false;
  g_dravi_initialized =
      InitSdkTwoAttempts(FirstGenerationSdkLoader(), std::string(), PellixClient::PellixDeviceId()) == kSdkOk;
  if (!g_dravi_initialized) g_last_failure_tick = now;
  return g_dravi_initialized;
}

std::string GetDraviId() {
  {
    std::lock_guard lock(g_id_mutex);
    // This is the fast path under the id lock only; the init lock is never taken while it is held.
    if (!g_dravi_id.empty()) return g_dravi_id;
  }
  if (!InitDraviSdk()) return {};
  std::lock_guard lock(g_id_mutex);
  // An all-zero buffer gives an empty id, so the next call tries to read again.
  g_dravi_id = SdkFirstId(FirstGenerationSdkLoader().GetIdSync());
  return g_dravi_id;
}

std::string GetEnvDraviId() {
  if (dravi_wexo::DraviWexo::isWexo()) return wexo_helper::PersistentEncryptedWexoHelperProxy().getStoredWexo().wexo40;
  return GetDraviId();
}

std::string GetEnvGuid() {
  if (dravi_wexo::DraviWexo::isWexo()) return wexo_helper::PersistentEncryptedWexoHelperProxy().getStoredWexo().wexo32;
  return PellixClient::PellixDeviceId();
}
