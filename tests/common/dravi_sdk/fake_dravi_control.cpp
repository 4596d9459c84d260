/*
 * Lets tests drive a loaded copy of the fake device-identity library. Install copies the built
 * library, either the full one or the one without "a1", into a machine folder as dravi.dll. Each
 * control function looks up a "fake_*" export by name in the module it is given and calls it. The
 * module must therefore be one the caller has loaded, and each copy keeps its own counters and
 * answers.
 */
#include <gtest/gtest.h>

#include "os/file/file.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "platform/file_tree.h"
#include "tests/common/dravi_sdk/fake_dravi.h"

namespace fake_dravi {
namespace {

// Resolves the export by name and casts it to Fn. A missing export is recorded as a failed
// expectation naming it.
template <typename Fn>
Fn Export(os::HMODULE module, const char* name) {
  auto fn = os::ProcAs<Fn>(os::GetProcAddress(module, name));
  EXPECT_NE(fn, nullptr) << name;
  return fn;
}

}  // namespace

std::wstring Install(const std::wstring& folder, bool with_init) {
  EXPECT_TRUE(CreateFolderTree(folder));
  const std::wstring target = os::wpath::Join(folder, L"dravi.dll");
  // The build gives host paths; they are turned into machine paths before copying.
  const std::wstring source = os::FromHostPath(with_init ? FAKE_DRAVI_LIB : FAKE_DRAVI_NO_INIT_LIB);
  EXPECT_TRUE(os::CopyFileW(source, target, false));
  return target;
}

void SetA1Result(os::HMODULE module, int result) { Export<void (*)(int)>(module, "fake_set_a1_result")(result); }
void SetBResult(os::HMODULE module, int result) { Export<void (*)(int)>(module, "fake_set_b_result")(result); }
void SetIds(os::HMODULE module, const char* first, const char* second) {
  Export<void (*)(const char*, const char*)>(module, "fake_set_ids")(first, second);
}

Counts GetCounts(os::HMODULE module) {
  Counts counts;
  Export<void (*)(int*, int*, int*)>(module, "fake_counts")(&counts.a1, &counts.b, &counts.c);
  return counts;
}

LastCall GetLastCall(os::HMODULE module) {
  // Both buffers are zeroed and 256 bytes long. fake_last_call bounds its writes by that size, so
  // a longer key or parameter text is cut to 255 characters.
  char key[256] = {}, params[256] = {};
  LastCall call;
  Export<void (*)(char*, char*, int, int*)>(module, "fake_last_call")(key, params, 256, &call.flag);
  call.key = key;
  call.params = params;
  return call;
}

// True only when a "c" request was pending and has now been answered.
bool Complete(os::HMODULE module) { return Export<int (*)()>(module, "fake_complete")() != 0; }

}  // namespace fake_dravi
