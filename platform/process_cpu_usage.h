// CPU share of one process over the interval between two samples, as a
// percentage of the whole machine (all processors together).
#pragma once
#include <atomic>
#include <cstdint>

struct ProcessCpuUsage {
  std::uint64_t last_system_kernel = 0;
  std::uint64_t last_system_user = 0;
  std::uint64_t last_process_kernel = 0;
  std::uint64_t last_process_user = 0;
  std::uint16_t percent = 0xFFFF;  // -1: no percentage yet
  std::uint64_t last_sample_tick = 0;
  std::atomic<std::int32_t> busy{0};
  std::uint32_t process_id = 0;

  explicit ProcessCpuUsage(std::uint32_t pid = 0) : process_id(pid) {}
  ProcessCpuUsage(const ProcessCpuUsage&) = delete;
  ProcessCpuUsage& operator=(const ProcessCpuUsage&) = delete;

  // Samples when no other thread is sampling and more than 250 ms passed
  // since the last sample; returns the stored percent (0xFFFF until two
  // samples exist).
  std::uint16_t Sample();
};
