/*
 * Keeps the process-wide skin-source settings in one function-local static reached through
 * Settings(). On first use, Settings() registers a reset for that object. Every setter and getter
 * acts on this single object. The value "membuffer" in resource_zip marks a zip held in memory.
 * OpenResourceZip returns that kept handle in that case; otherwise it opens the zip file from the
 * skin folder anew on each call.
 */
#include "ui/base/skin_source.h"

#include <string>

#include "os/base/process_state.h"
#include "os/base/text.h"
#include "os/file/path.h"

namespace DuiLib {
namespace {

struct SourceSettings {
  os::HMODULE instance = nullptr;
  os::HMODULE resource_instance = nullptr;
  CUIString resource_path;
  CUIString resource_zip;
  CUIString resource_zip_password;
  std::int32_t resource_type = UILIB_FILE;
  std::vector<unsigned char> zip_buffer;
  UniqueZipHandle zip;  // over zip_buffer, which never changes once set
};

// A process-state reset (os/base/process_state.h) closes the skin zip and
// puts the settings back as a new process has them.
SourceSettings& Settings() {
  static SourceSettings settings;
  // The static initialiser runs once, so the reset is registered on the first call to Settings and
  // never again.
  static const bool reset_added = [] {
    // Assigning fresh settings replaces the UniqueZipHandle, which closes the in-memory zip and
    // drops its bytes.
    os::AddProcessStateReset([] { settings = SourceSettings(); });
    return true;
  }();
  (void)reset_added;
  return settings;
}

}  // namespace

void CSkinSource::SetInstance(os::HMODULE instance) { Settings().instance = instance; }
os::HMODULE CSkinSource::GetInstance() { return Settings().instance; }

CUIString CSkinSource::GetInstancePath() {
  if (!Settings().instance) return CUIString();
  const std::wstring module = os::GetModuleFileNameW();
  // The module path is cut after its last backslash, so "dir\app.exe" gives "dir\".
  const auto pos = module.find_last_of(L'\\');
  if (pos == std::wstring::npos) return CUIString();
  return CUIString(module.c_str(), static_cast<int>(pos + 1));
}

void CSkinSource::SetResourcePath(const wchar_t* path) {
  CUIString& target = Settings().resource_path;
  target = path;
  // An empty path stays empty, so GetResourcePath() + name remains the bare name.
  if (target.IsEmpty()) return;
  const wchar_t last = target.GetAt(target.GetLength() - 1);
  if (last != L'\\' && last != L'/') target += L"\\";
}

const CUIString& CSkinSource::GetResourcePath() { return Settings().resource_path; }
void CSkinSource::SetResourceType(std::int32_t type) { Settings().resource_type = type; }
std::int32_t CSkinSource::GetResourceType() { return Settings().resource_type; }
void CSkinSource::SetResourceInstance(os::HMODULE instance) { Settings().resource_instance = instance; }

os::HMODULE CSkinSource::GetResourceInstance() {
  return Settings().resource_instance ? Settings().resource_instance : Settings().instance;
}

void CSkinSource::SetResourceZip(const void* data, std::size_t size, const wchar_t* password) {
  SourceSettings& s = Settings();
  // Once the name is "membuffer", later calls return here, leaving the first buffer and handle in
  // place.
  if (s.resource_zip == L"membuffer") return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (bytes) {
    // The bytes are copied, so the caller's buffer may be freed afterwards. The handle reads
    // zip_buffer, which is not touched again.
    s.zip_buffer.assign(bytes, bytes + size);
  } else {
    s.zip_buffer.clear();
  }
  s.resource_zip = L"membuffer";
  s.resource_zip_password = password;
  // An empty password is passed to the zip reader as null.
  const std::string ansi_password = os::WideToAnsi(s.resource_zip_password.view());
  s.zip.reset(ZipOpenMemory(s.zip_buffer.data(), static_cast<std::uint32_t>(s.zip_buffer.size()),
                            ansi_password.empty() ? nullptr : ansi_password.c_str()));
}

const CUIString& CSkinSource::GetResourceZip() { return Settings().resource_zip; }
ZipHandle* CSkinSource::GetResourceZipHandle() { return Settings().zip.get(); }
const CUIString& CSkinSource::GetResourceZipPassword() { return Settings().resource_zip_password; }
bool CSkinSource::IsCachedResourceZip() { return Settings().resource_zip == L"membuffer"; }
const std::vector<unsigned char>& CSkinSource::GetResourceZipBuffer() { return Settings().zip_buffer; }

ZipHandle* CSkinSource::OpenResourceZip(UniqueZipHandle* opened) {
  // The kept in-memory handle is returned without filling *opened, so the caller's handle closes
  // nothing shared.
  if (IsCachedResourceZip()) return GetResourceZipHandle();
  const std::string password = os::WideToAnsi(GetResourceZipPassword().view());
  // A zip file is looked up by its name inside the skin folder.
  const CUIString path = GetResourcePath() + GetResourceZip();
  opened->reset(ZipOpenFile(path.GetData(), password.empty() ? nullptr : password.c_str()));
  return opened->get();
}

}  // namespace DuiLib
