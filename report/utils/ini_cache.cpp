#include "report/utils/ini_cache.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>

#include "os/base/handle.h"
#include "os/base/process_state.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/profile.h"
#include "os/kernel/kernel.h"
#include "platform/text_utils.h"

namespace {

constexpr os::DWORD kReadBufferChars = 259;  // what the 260-character buffer holds
constexpr os::DWORD kCounterLockWaitMs = 10000;

std::wstring ReadFromFile(std::wstring_view file, std::wstring_view section, std::wstring_view key,
                          std::wstring_view default_value) {
  if (file.empty()) return std::wstring(default_value);
  return os::GetPrivateProfileStringW(section, key, default_value, kReadBufferChars, file);
}

// The wide-text-to-64-bit-integer rule: leading blanks and a sign, digits up
// to the first non-digit, 0 without digits, the range's end on overflow.
long long ParseCounter(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  const unsigned long long limit = negative ? 0x8000000000000000ULL : 0x7FFFFFFFFFFFFFFFULL;
  unsigned long long n = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - L'0');
    n = n > (limit - digit) / 10 ? limit : n * 10 + digit;
  }
  return static_cast<long long>(negative ? 0ULL - n : n);
}

// Counter values wrap past the top of the range, so they are added as
// unsigned numbers and shown as signed ones.
unsigned long long CounterBits(std::wstring_view text) { return static_cast<unsigned long long>(ParseCounter(text)); }

std::wstring CounterText(unsigned long long bits) { return fmt::format(L"{}", static_cast<long long>(bits)); }

// Holds a machine-wide mutex while the object lives.
class MutexHold {
 public:
  explicit MutexHold(os::HANDLE mutex) : mutex_(mutex) {
    if (mutex_ == nullptr) return;
    // An owner killed in the middle leaves the mutex abandoned: the file
    // still holds its last complete write, so going on is safe.
    const os::DWORD wait = os::WaitForSingleObject(mutex_, kCounterLockWaitMs);
    owned_ = wait == os::WAIT_OBJECT_0 || wait == os::WAIT_ABANDONED;
  }
  ~MutexHold() {
    if (owned_) os::ReleaseMutex(mutex_);
  }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  os::HANDLE mutex_;
  bool owned_ = false;
};

}  // namespace

IniCache& IniCache::Instance() {
  // Never destroyed: events may be reported while the process exits.
  static IniCache* cache = [] {
    auto* made = new IniCache;
    // A new process starts with nothing cached.
    os::AddProcessStateReset([made] {
      std::lock_guard lock(made->mutex_);
      made->values_.clear();
      made->counter_mutexes_.clear();
      made->released_ = false;
    });
    return made;
  }();
  return *cache;
}

IniCache::Entry& IniCache::Slot(std::wstring_view file, std::wstring_view section, std::wstring_view key) {
  return values_[std::wstring(file)][std::wstring(section)][std::wstring(key)];
}

std::wstring IniCache::GetValue(std::wstring_view file, std::wstring_view section, std::wstring_view key,
                                std::wstring_view default_value) {
  std::lock_guard lock(mutex_);
  if (auto f = values_.find(std::wstring(file)); f != values_.end())
    if (auto s = f->second.find(std::wstring(section)); s != f->second.end())
      if (auto k = s->second.find(std::wstring(key)); k != s->second.end()) return k->second.value;
  std::wstring value = ReadFromFile(file, section, key, default_value);
  Slot(file, section, key).value = value;
  return value;
}

void IniCache::SetValue(std::wstring_view file, std::wstring_view section, std::wstring_view key,
                        std::wstring_view value) {
  std::lock_guard lock(mutex_);
  Entry& entry = Slot(file, section, key);
  entry.value = value;
  entry.changed = true;
}

void IniCache::Flush() {
  std::lock_guard lock(mutex_);
  for (auto& [file, sections] : values_) {
    for (auto& [section, keys] : sections) {
      for (auto& [key, entry] : keys) {
        if (!entry.changed) continue;
        // A failed write is not retried: the value stays in memory.
        if (!file.empty()) os::WritePrivateProfileStringW(section, key, entry.value, file);
        entry.changed = false;
      }
    }
  }
}

os::HANDLE IniCache::CounterMutex(const std::wstring& file) {
  auto& counter_mutex = counter_mutexes_[file];
  if (!counter_mutex) {
    const std::string name = os::WideToUtf8(os::ToLowerW(file));
    counter_mutex.reset(os::CreateMutexW(
        false,
        L"Local\\PellixIni_" + os::Utf8ToWide(ComputeMd5Hex(name.data(), static_cast<std::int32_t>(name.size())))));
  }
  return counter_mutex.get();
}

std::wstring IniCache::Increment(std::wstring_view file, std::wstring_view section, std::wstring_view key) {
  std::lock_guard lock(mutex_);
  Entry& entry = Slot(file, section, key);
  const unsigned long long own = CounterBits(entry.value);
  if (file.empty() || (entry.has_block && own != entry.block_end)) {
    entry.value = CounterText(own + 1);
    return entry.value;
  }
  MutexHold hold(CounterMutex(std::wstring(file)));
  // The file's number; the process's own when it is further (a write that
  // failed, a file set back by hand), so that the counter never repeats a
  // value here.
  long long current = ParseCounter(ReadFromFile(file, section, key, L"0"));
  if (entry.changed || entry.has_block) current = std::max(current, ParseCounter(entry.value));
  const auto first = static_cast<unsigned long long>(current) + 1;
  const unsigned long long end = first + static_cast<unsigned long long>(released_ ? 1 : kCounterBlock) - 1;
  entry.value = CounterText(first);
  if (os::WritePrivateProfileStringW(section, key, CounterText(end), file)) {
    entry.has_block = true;
    entry.block_end = end;
    entry.block_owner = os::GetCurrentProcessId();
    entry.changed = false;
    // Registered after the mutex and the file were first used, so that what
    // they rely on is still there when it runs.
    if (!release_at_exit_) {
      release_at_exit_ = true;
      std::atexit([] { Instance().ReleaseReservations(); });
    }
  } else {
    // Nothing reserved; the value stays marked for the next Flush.
    entry.has_block = false;
    entry.changed = true;
  }
  return entry.value;
}

void IniCache::ReleaseReservations() {
  std::lock_guard lock(mutex_);
  released_ = true;
  for (auto& [file, sections] : values_) {
    for (auto& [section, keys] : sections) {
      for (auto& [key, entry] : keys) {
        if (!entry.has_block) continue;
        entry.has_block = false;
        if (CounterBits(entry.value) == entry.block_end || entry.block_owner != os::GetCurrentProcessId()) continue;
        MutexHold hold(CounterMutex(file));
        // Another process's block after ours keeps the file as it is.
        if (CounterBits(ReadFromFile(file, section, key, L"0")) == entry.block_end)
          os::WritePrivateProfileStringW(section, key, entry.value, file);
      }
    }
  }
}
