/*
 * Computes one process's CPU share from the growth of its kernel plus user time, set against the
 * growth of the machine's total kernel plus user time between two samples.
 */
#include "platform/process_cpu_usage.h"

#include "os/base/handle.h"
#include "os/base/system.h"
#include "os/kernel/process.h"

std::uint16_t ProcessCpuUsage::Sample() {
  // Only the thread that raises busy from 0 samples; the others return the last percent at once,
  // and every caller lowers busy again at the end.
  if (busy.fetch_add(1) == 0) {
    std::uint64_t now = os::GetTickCount64();
    if (now - last_sample_tick > 250) {
      std::uint64_t idle = 0, sys_kernel = 0, sys_user = 0;
      std::uint64_t creation = 0, exit = 0, proc_kernel = 0, proc_user = 0;
      bool ok = false;
      if (os::HANDLE h = os::OpenProcess(os::SYNCHRONIZE | os::PROCESS_QUERY_INFORMATION, false, process_id)) {
        ok = os::GetSystemTimes(&idle, &sys_kernel, &sys_user) &&
             os::GetProcessTimes(h, &creation, &exit, &proc_kernel, &proc_user);
        os::CloseHandle(h);
      }
      if (ok) {
        // The first successful sample only stores baselines, so percent stays 0xFFFF until a
        // second one.
        if (last_sample_tick != 0) {
          std::uint64_t sys_delta = (sys_kernel + sys_user) - (last_system_kernel + last_system_user);
          if (sys_delta != 0) {
            std::uint64_t proc_delta = (proc_kernel + proc_user) - (last_process_kernel + last_process_user);
            // Example: process time grew 50 while system time grew 1000, which gives 5 percent.
            double share = static_cast<double>(proc_delta) * 100.0 / static_cast<double>(sys_delta);
            if (!(share >= 0.0)) share = 0.0;
            if (share > 65534.0) share = 65534.0;  // a wrapped counter, never "unknown"
            percent = static_cast<std::uint16_t>(share);
          }
        }
        last_system_kernel = sys_kernel;
        last_system_user = sys_user;
        last_process_kernel = proc_kernel;
        last_process_user = proc_user;
        last_sample_tick = os::GetTickCount64();
      }
    }
  }
  busy.fetch_sub(1);
  return percent;
}
