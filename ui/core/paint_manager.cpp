#include "ui/core/paint_manager.h"

#include <mutex>

#include "os/path.h"
#include "os/text.h"

namespace DuiLib {
namespace {

// Set by start-up on the main thread before any window exists.
struct ResourceSettings {
  os::HMODULE instance = nullptr;
  os::HMODULE resource_instance = nullptr;
  CUIString resource_path;
  CUIString resource_zip;
  CUIString resource_zip_password;
  std::int32_t resource_type = UILIB_FILE;
  std::vector<unsigned char> zip_buffer;
  UniqueZipHandle zip;  // over zip_buffer, which never changes once set
};

ResourceSettings& Settings() {
  static ResourceSettings settings;
  return settings;
}

}  // namespace

void CPaintManagerUI::SetInstance(os::HMODULE instance) { Settings().instance = instance; }
os::HMODULE CPaintManagerUI::GetInstance() { return Settings().instance; }

CUIString CPaintManagerUI::GetInstancePath() {
  if (!Settings().instance) return CUIString();
  const std::wstring module = os::GetModuleFileNameW();
  const auto pos = module.find_last_of(L'\\');
  if (pos == std::wstring::npos) return CUIString();
  return CUIString(module.c_str(), static_cast<int>(pos + 1));
}

void CPaintManagerUI::SetResourcePath(const wchar_t* path) {
  CUIString& target = Settings().resource_path;
  target = path;
  if (target.IsEmpty()) return;
  const wchar_t last = target.GetAt(target.GetLength() - 1);
  if (last != L'\\' && last != L'/') target += L"\\";
}

const CUIString& CPaintManagerUI::GetResourcePath() { return Settings().resource_path; }
void CPaintManagerUI::SetResourceType(std::int32_t type) { Settings().resource_type = type; }
std::int32_t CPaintManagerUI::GetResourceType() { return Settings().resource_type; }
void CPaintManagerUI::SetResourceInstance(os::HMODULE instance) { Settings().resource_instance = instance; }

os::HMODULE CPaintManagerUI::GetResourceInstance() {
  return Settings().resource_instance ? Settings().resource_instance : Settings().instance;
}

void CPaintManagerUI::SetResourceZip(const void* data, std::size_t size, const wchar_t* password) {
  ResourceSettings& s = Settings();
  if (s.resource_zip == L"membuffer") return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (bytes) {
    s.zip_buffer.assign(bytes, bytes + size);
  } else {
    s.zip_buffer.clear();
  }
  s.resource_zip = L"membuffer";
  s.resource_zip_password = password;
  const std::string ansi_password = os::WideToAnsi(s.resource_zip_password.view());
  s.zip.reset(ZipOpenMemory(s.zip_buffer.data(), static_cast<std::uint32_t>(s.zip_buffer.size()),
                            ansi_password.empty() ? nullptr : ansi_password.c_str()));
}

const CUIString& CPaintManagerUI::GetResourceZip() { return Settings().resource_zip; }
ZipHandle* CPaintManagerUI::GetResourceZipHandle() { return Settings().zip.get(); }
const CUIString& CPaintManagerUI::GetResourceZipPassword() { return Settings().resource_zip_password; }
bool CPaintManagerUI::IsCachedResourceZip() { return Settings().resource_zip == L"membuffer"; }
const std::vector<unsigned char>& CPaintManagerUI::GetResourceZipBuffer() { return Settings().zip_buffer; }

}  // namespace DuiLib
