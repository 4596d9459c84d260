// The loaded 7-Zip codec library.
#pragma once
#include <string>

#include "os/kernel/module.h"
#include "transfer/bit7z/com.h"

namespace bit7z {

class Bit7zLibrary {
 public:
  // Loads the library file at a Windows path; throws BitException.
  explicit Bit7zLibrary(const std::wstring& dll_path);
  Bit7zLibrary(const Bit7zLibrary&) = delete;
  Bit7zLibrary& operator=(const Bit7zLibrary&) = delete;
  virtual ~Bit7zLibrary();

  // CreateObject(class id, interface id, out); throws "Cannot get class object".
  void createCodecObject(const GUID& class_id, const GUID& interface_id, void** out) const;

  // The address of another export, or null.
  void* symbol(const char* name) const;

 private:
  using CreateObjectFunc = HRESULT (*)(const GUID*, const GUID*, void**);
  os::ScopedModule module_;
  CreateObjectFunc create_object_ = nullptr;
};

}  // namespace bit7z
