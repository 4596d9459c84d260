// A server module for the class tests: one class whose objects answer
// IUnknown only, counted while they live.
#include "os/com/unknown.h"

namespace {

// Must equal kClass in the tests, since DllGetClassObject serves only this value.
constexpr os::Guid kClass{0x5E7C0A11, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
// The number of Objects constructed and not yet deleted, read through com_test_live_objects.
int g_live = 0;

class Object : public os::IUnknown {
 public:
  Object() { ++g_live; }
  os::HRESULT QueryInterface(os::REFIID iid, void** out) override {
    if (!out) return os::E_POINTER;
    *out = iid == os::IID_IUnknown ? this : nullptr;
    if (!*out) return os::E_NOINTERFACE;
    AddRef();
    return os::S_OK;
  }
  os::ULONG AddRef() override { return ++refs_; }
  os::ULONG Release() override {
    const os::ULONG left = --refs_;
    if (left == 0) {
      --g_live;
      delete this;
    }
    return left;
  }

 private:
  // The destructor is private, so only Release can delete an Object.
  ~Object() = default;
  // Starts at 1 for the creator's own reference.
  os::ULONG refs_ = 1;
};

class Factory : public os::IClassFactory {
 public:
  os::HRESULT QueryInterface(os::REFIID iid, void** out) override {
    *out = iid == os::IID_IUnknown || iid == os::IID_IClassFactory ? this : nullptr;
    return *out ? os::S_OK : os::E_NOINTERFACE;
  }
  // g_factory is a global, so its reference counting does nothing and never deletes it.
  os::ULONG AddRef() override { return 2; }
  os::ULONG Release() override { return 1; }
  os::HRESULT CreateInstance(os::IUnknown* outer, os::REFIID iid, void** out) override {
    *out = nullptr;
    if (outer) return os::CLASS_E_NOAGGREGATION;
    Object* object = new Object;
    // On success QueryInterface takes the count to 2 and Release leaves 1 for the caller. On
    // failure Release takes it from 1 to 0, which deletes the object and restores g_live.
    const os::HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  os::HRESULT LockServer(bool) override { return os::S_OK; }
};

Factory g_factory;

}  // namespace

extern "C" __attribute__((visibility("default"))) os::HRESULT DllGetClassObject(os::REFCLSID clsid, os::REFIID iid,
                                                                                void** out) {
  *out = nullptr;
  if (!(clsid == kClass)) return os::CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
}

extern "C" __attribute__((visibility("default"))) int com_test_live_objects() { return g_live; }
