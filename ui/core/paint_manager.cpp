#include "ui/core/paint_manager.h"

#include <mutex>

#include "os/file/path.h"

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
  return CUIString(std::wstring_view(module).substr(0, pos + 1));
}

void CPaintManagerUI::SetResourcePath(const wchar_t* path) {
  CUIString& target = Settings().resource_path;
  target = std::wstring_view(path ? path : L"");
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
  s.resource_zip_password = std::wstring_view(password ? password : L"");
}

const CUIString& CPaintManagerUI::GetResourceZip() { return Settings().resource_zip; }
bool CPaintManagerUI::IsCachedResourceZip() { return Settings().resource_zip == L"membuffer"; }
const std::vector<unsigned char>& CPaintManagerUI::GetResourceZipBuffer() { return Settings().zip_buffer; }

}  // namespace DuiLib
