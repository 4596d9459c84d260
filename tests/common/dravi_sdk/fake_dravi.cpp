// A stand-in of the device-identity library for tests: the exports "a1",
// "b" and "c" with call counters, the arguments of the last calls and
// answers the test sets through the "fake_*" exports. With
// FAKE_DRAVI_NO_INIT the library has no "a1".
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex g_mutex;
int g_a1_result = 0;
int g_b_result = 0;
char g_ids[70] = {};
std::atomic<int> g_a1_calls{0}, g_b_calls{0}, g_c_calls{0};
std::string g_last_key, g_last_params;
int g_last_flag = -1;
void (*g_pending)(const char*) = nullptr;

}  // namespace

extern "C" {

#ifndef FAKE_DRAVI_NO_INIT
__attribute__((visibility("default"))) std::int32_t a1(const char* app_key, std::int32_t, const char*,
                                                       const char* params, const char*, std::uint8_t flag) {
  std::lock_guard lock(g_mutex);
  ++g_a1_calls;
  g_last_key = app_key;
  g_last_params = params;
  g_last_flag = flag;
  return g_a1_result;
}
#endif

__attribute__((visibility("default"))) std::int32_t b(const char* app_key, char* buffer, std::int32_t size) {
  std::lock_guard lock(g_mutex);
  ++g_b_calls;
  g_last_key = app_key;
  if (g_b_result != 0 || size < 70) return g_b_result != 0 ? g_b_result : -1;
  std::memcpy(buffer, g_ids, 70);
  return 0;
}

// Keeps the completion function until fake_complete answers it.
__attribute__((visibility("default"))) std::int32_t c(const char* app_key, void (*completion)(const char*)) {
  std::lock_guard lock(g_mutex);
  ++g_c_calls;
  g_last_key = app_key;
  g_pending = completion;
  return 0;
}

__attribute__((visibility("default"))) void fake_set_a1_result(int result) {
  std::lock_guard lock(g_mutex);
  g_a1_result = result;
}

__attribute__((visibility("default"))) void fake_set_b_result(int result) {
  std::lock_guard lock(g_mutex);
  g_b_result = result;
}

__attribute__((visibility("default"))) void fake_set_ids(const char* first, const char* second) {
  std::lock_guard lock(g_mutex);
  std::memset(g_ids, 0, sizeof g_ids);
  std::strncpy(g_ids, first, 36);
  std::strncpy(g_ids + 37, second, 32);
}

// Calls: a1, b, c.
__attribute__((visibility("default"))) void fake_counts(int* a1_calls, int* b_calls, int* c_calls) {
  *a1_calls = g_a1_calls.load();
  *b_calls = g_b_calls.load();
  *c_calls = g_c_calls.load();
}

// The last app key, parameter text and flag (copied into the caller's buffers).
__attribute__((visibility("default"))) void fake_last_call(char* key, char* params, int size, int* flag) {
  std::lock_guard lock(g_mutex);
  std::snprintf(key, size, "%s", g_last_key.c_str());
  std::snprintf(params, size, "%s", g_last_params.c_str());
  *flag = g_last_flag;
}

// Answers the pending "c" request with the ids, on a thread of the
// library's own; returns whether one was pending.
__attribute__((visibility("default"))) int fake_complete() {
  void (*completion)(const char*) = nullptr;
  char ids[70];
  {
    std::lock_guard lock(g_mutex);
    completion = g_pending;
    g_pending = nullptr;
    std::memcpy(ids, g_ids, sizeof ids);
  }
  if (completion == nullptr) return 0;
  std::thread([completion, ids]() mutable { completion(ids); }).join();
  return 1;
}
}
