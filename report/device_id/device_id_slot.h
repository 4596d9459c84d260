// The slot through which the processes that run one program file at the same
// time share the device id, so that only the first of them generates it.
// On Windows it is a shared section of the program image; here it is a
// 512-byte named file mapping, "Local\RVGuid_<MD5 of the program's path>",
// which lives, like the section, while any process of that file holds it.
//
// Layout: offset 0 the state (32-bit: 0 empty, 0xFF being generated, 1 ready),
// offset 16 the 16 id bytes, the rest zero. The state changes only by an
// atomic compare-exchange 0 -> 0xFF and an atomic exchange to 1; the id is
// written before the state becomes 1.
//
// A generator that dies leaves the state at 0xFF for ever. A waiter gives it
// kSlotWaitLimitMs and then generates the id itself: generation gives the
// same id in every process (it is the stored one, or derived from the same
// fingerprints), so a late take-over changes nothing.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "os/base/handle.h"

namespace RVMacID {

inline constexpr std::uint32_t kSlotEmpty = 0;
inline constexpr std::uint32_t kSlotGenerating = 0xFF;
inline constexpr std::uint32_t kSlotReady = 1;
inline constexpr std::uint32_t kSlotWaitLimitMs = 2000;

class DeviceIdSlot {
 public:
  static constexpr std::size_t kSize = 512;

  // The slot of a program file (Windows path); null when the mapping cannot
  // be made. Holding the object keeps the slot alive.
  static std::unique_ptr<DeviceIdSlot> Open(std::wstring_view image_path);
  ~DeviceIdSlot();
  DeviceIdSlot(const DeviceIdSlot&) = delete;
  DeviceIdSlot& operator=(const DeviceIdSlot&) = delete;

  // Compare-exchange of the state; returns the state found.
  std::uint32_t CompareExchangeState(std::uint32_t expected, std::uint32_t desired);
  std::uint32_t LoadState() const;
  // Writes the id, then sets the state to ready.
  void Publish(const std::array<std::uint8_t, 16>& id);
  std::array<std::uint8_t, 16> ReadId() const;

 private:
  DeviceIdSlot(os::ScopedHandle mapping, std::uint8_t* view) : mapping_(std::move(mapping)), view_(view) {}
  os::ScopedHandle mapping_;  // closed after the view is unmapped
  std::uint8_t* view_;
};

// The handshake: the process that moves the state from 0 to 0xFF runs
// generate and publishes its result; the others wait for the ready state (at
// most wait_limit_ms, then generate themselves) and copy the id. generated
// tells whether generate ran here. Without a slot, generate runs.
std::array<std::uint8_t, 16> ObtainDeviceId(DeviceIdSlot* slot,
                                            const std::function<std::array<std::uint8_t, 16>()>& generate,
                                            std::uint32_t wait_limit_ms = kSlotWaitLimitMs, bool* generated = nullptr);

// The device id of this process as 32 lower-case hexadecimal digits, through
// the slot of the running program file (kept open for the process's life).
std::string DeviceIdOfThisProcess(bool* generated = nullptr);

}  // namespace RVMacID
