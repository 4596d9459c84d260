/*
 * Shares one device id among processes started from the same executable path, through a named
 * shared-memory block that holds a 32-bit state word at its start and the 16-byte id at offset 16.
 * The process that moves the state from empty to generating runs the generator and publishes the
 * id. Other processes wait for the ready state and read the id; if the wait limit passes first,
 * they generate and publish their own. DeviceIdOfThisProcess opens the slot once per process and
 * returns the id as hex.
 */
#include "report/device_id/device_id_slot.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "os/base/process_state.h"
#include "os/base/text.h"
#include "os/file/path.h"
#include "os/kernel/kernel.h"
#include "report/device_id/fingerprints.h"
#include "report/device_id/seq_id_generator.h"

namespace RVMacID {
namespace {

constexpr std::size_t kIdOffset = 16;

std::wstring SlotName(std::wstring_view image_path) {
  // Lower-casing makes paths that differ only in case share one name. The MD5 text gives the name
  // a fixed length, and "Local\\" places it in the session's namespace.
  return L"Local\\RVGuid_" + os::Utf8ToWide(Md5Hex(os::WideToUtf8(os::ToLowerW(image_path))));
}

}  // namespace

std::unique_ptr<DeviceIdSlot> DeviceIdSlot::Open(std::wstring_view image_path) {
  os::ScopedHandle mapping(os::CreateFileMappingW(kSize, SlotName(image_path)));
  if (!mapping) return nullptr;
  void* view = os::MapViewOfFile(mapping.get(), kSize);
  if (view == nullptr) return nullptr;
  // The object keeps the mapping handle together with the view; the destructor unmaps the view.
  return std::unique_ptr<DeviceIdSlot>(new DeviceIdSlot(std::move(mapping), static_cast<std::uint8_t*>(view)));
}

DeviceIdSlot::~DeviceIdSlot() { os::UnmapViewOfFile(view_); }

std::uint32_t DeviceIdSlot::CompareExchangeState(std::uint32_t expected, std::uint32_t desired) {
  // A mapped view starts at an allocation-granularity boundary, so the state word is aligned as
  // atomic_ref requires.
  std::atomic_ref<std::uint32_t> state(*reinterpret_cast<std::uint32_t*>(view_));
  state.compare_exchange_strong(expected, desired, std::memory_order_acq_rel);
  // On failure compare_exchange_strong stores the found value in expected, and on success expected
  // already equals it; either way this returns the state seen before the call.
  return expected;
}

std::uint32_t DeviceIdSlot::LoadState() const {
  return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(view_)).load(std::memory_order_acquire);
}

void DeviceIdSlot::Publish(const std::array<std::uint8_t, 16>& id) {
  // The id is written before the state becomes ready, so a reader that sees ready through its
  // acquire load also sees the id.
  std::memcpy(view_ + kIdOffset, id.data(), id.size());
  std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(view_))
      .exchange(kSlotReady, std::memory_order_acq_rel);
}

std::array<std::uint8_t, 16> DeviceIdSlot::ReadId() const {
  std::array<std::uint8_t, 16> id{};
  std::memcpy(id.data(), view_ + kIdOffset, id.size());
  return id;
}

std::array<std::uint8_t, 16> ObtainDeviceId(DeviceIdSlot* slot,
                                            const std::function<std::array<std::uint8_t, 16>()>& generate,
                                            std::uint32_t wait_limit_ms, bool* generated) {
  const auto run_generator = [&] {
    if (generated) *generated = true;
    return generate();
  };
  if (generated) *generated = false;
  // Without a slot, every call runs the generator and nothing is shared.
  if (slot == nullptr) return run_generator();

  const std::uint32_t found = slot->CompareExchangeState(kSlotEmpty, kSlotGenerating);
  if (found == kSlotEmpty) {
    const auto id = run_generator();
    slot->Publish(id);
    return id;
  }
  // A ready state skips the wait and goes straight to ReadId.
  if (found == kSlotGenerating) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_limit_ms);
    // Waiting starts with 100 yields and then sleeps 1 ms at a time until the state changes or the
    // deadline passes.
    for (int spins = 0; slot->LoadState() == kSlotGenerating; ++spins) {
      if (std::chrono::steady_clock::now() >= deadline) {
        // The generator did not finish in time (it may have died): take over.
        const auto id = run_generator();
        slot->Publish(id);
        return id;
      }
      if (spins < 100)
        std::this_thread::yield();
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return slot->ReadId();
}

std::string DeviceIdOfThisProcess(bool* generated) {
  // Opened on first use and kept open until the process ends, so later
  // processes find the id ready; a process-state reset closes it.
  static std::mutex mutex;
  // Statics shared by every call; the mutex guards slot and opened, including from the reset
  // callback.
  static std::unique_ptr<DeviceIdSlot> slot;
  static bool opened = false;
  // The lambda runs once, so the reset is registered only once per process.
  static const bool reset_added = [] {
    os::AddProcessStateReset([] {
      std::lock_guard lock(mutex);
      slot.reset();
      opened = false;
    });
    return true;
  }();
  (void)reset_added;
  DeviceIdSlot* open_slot;
  {
    std::lock_guard lock(mutex);
    if (!opened) {
      // A failed Open leaves slot null while opened becomes true, so until a reset each call
      // generates its own id without sharing.
      slot = DeviceIdSlot::Open(os::GetModuleFileNameW());
      opened = true;
    }
    open_slot = slot.get();
  }
  return DeviceIdHex(ObtainDeviceId(
      open_slot, [] { return CSeqIDGenerator::GenerateDeviceId(); }, kSlotWaitLimitMs, generated));
}

}  // namespace RVMacID
