// Classes found through the machine's registry and created from a real
// server module, with every refusal and the code it gets.
#include "os/com/class_objects.h"

#include <gtest/gtest.h>

#include <string>

#include "os/file/host_path.h"
#include "os/kernel/module.h"

namespace {

// kClass has the same value as the server module's class, kOtherClass is a class the server
// refuses, and kSomeInterface is an interface its objects do not answer.
constexpr os::Guid kClass{0x5E7C0A11, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr os::Guid kOtherClass{0x5E7C0A11, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr os::Guid kSomeInterface{0x5E7C0A11, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};

// COM_TEST_SERVER is a host path set by the build, turned here into the layer's own path form.
std::wstring Server() { return os::FromHostPath(COM_TEST_SERVER); }

// Reads the server module's exported counter, so the test sees objects made and freed inside the
// module itself.
int LiveObjects() {
  os::ScopedModule module(os::LoadLibraryW(Server().c_str()));
  return os::ProcAs<int (*)()>(os::GetProcAddress(module.get(), "com_test_live_objects"))();
}

TEST(ClassIdTest, TextAndProgrammaticNames) {
  struct Case {
    const wchar_t* text;
    os::HRESULT hr;
  };
  const Case cases[] = {
      {L"{5E7C0A11-0001-4000-8000-000000000001}", os::S_OK},
      {L"{5e7c0a11-0001-4000-8000-000000000001}", os::S_OK},
      {L"5E7C0A11-0001-4000-8000-000000000001", os::CO_E_CLASSSTRING},
      {L"{5E7C0A11-0001-4000-8000-00000000000}", os::CO_E_CLASSSTRING},
      {L"{5E7C0A11-0001-4000-8000-00000000000G}", os::CO_E_CLASSSTRING},
      {L"", os::CO_E_CLASSSTRING},
      {nullptr, os::CO_E_CLASSSTRING},
  };
  for (const Case& c : cases) {
    // Preset to another class so that the check below proves each call writes the output: kClass
    // on success and GUID_NULL on every refusal.
    os::CLSID clsid = kOtherClass;
    EXPECT_EQ(os::CLSIDFromString(c.text, &clsid), c.hr) << (c.text ? c.text : L"(null)");
    EXPECT_EQ(clsid, c.hr == os::S_OK ? kClass : os::GUID_NULL);
  }
  // A null output pointer is refused with E_POINTER.
  EXPECT_EQ(os::CLSIDFromString(L"{5E7C0A11-0001-4000-8000-000000000001}", nullptr), os::E_POINTER);

  ASSERT_EQ(os::RegisterInprocServer(kClass, Server(), L"Kelvars.TestObject.1"), os::ERROR_SUCCESS);
  os::CLSID clsid;
  // The ProgID was registered in mixed case and is asked for in lower case, so ProgID lookup
  // ignores case.
  EXPECT_EQ(os::CLSIDFromProgID(L"kelvars.testobject.1", &clsid), os::S_OK);
  EXPECT_EQ(clsid, kClass);
  EXPECT_EQ(os::CLSIDFromProgID(L"Kelvars.NoSuchObject", &clsid), os::CO_E_CLASSSTRING);
  EXPECT_EQ(clsid, os::GUID_NULL);
}

TEST(ClassObjectTest, RegisteredClassIsMadeFromItsModuleAndReleasedOnce) {
  ASSERT_EQ(os::RegisterInprocServer(kClass, Server()), os::ERROR_SUCCESS);
  os::ComPtr<os::IUnknown> object;
  // Created with one reference: the factory's QueryInterface adds one to the initial reference and
  // then drops the initial one, so the caller holds exactly one.
  ASSERT_EQ(os::CoCreateInstance(kClass, nullptr, os::CLSCTX_ALL, os::IID_IUnknown, object.ReleaseAndGetAddress()),
            os::S_OK);
  ASSERT_TRUE(object);
  EXPECT_EQ(LiveObjects(), 1);
  // The copy raises the count to 2, the first Reset lowers it to 1 and the object stays alive; the
  // second Reset frees it and the counter drops to 0.
  os::ComPtr<os::IUnknown> second = object;
  object.Reset();
  EXPECT_EQ(LiveObjects(), 1);
  second.Reset();
  EXPECT_EQ(LiveObjects(), 0);
}

TEST(ClassObjectTest, RefusalsLeaveNoObject) {
  const std::wstring no_entry = os::FromHostPath(NO_ENTRY_LIB);
  struct Case {
    const char* name;
    const os::Guid* clsid;
    const wchar_t* module;  // registered for the class; null: not registered
    os::DWORD context;
    bool aggregate;
    const os::Guid* iid;
    os::HRESULT hr;
  };
  const std::wstring server = Server();
  // Each registration below replaces the previous one for kOtherClass, so "not registered" must
  // stay first while kOtherClass has no registration yet.
  const Case cases[] = {
      {"not registered", &kOtherClass, nullptr, os::CLSCTX_ALL, false, &os::IID_IUnknown, os::REGDB_E_CLASSNOTREG},
      {"out of process only", &kClass, server.c_str(), os::CLSCTX_LOCAL_SERVER, false, &os::IID_IUnknown,
       os::REGDB_E_CLASSNOTREG},
      {"module serves another class", &kOtherClass, server.c_str(), os::CLSCTX_ALL, false, &os::IID_IUnknown,
       os::CLASS_E_CLASSNOTAVAILABLE},
      {"module without the entry", &kOtherClass, no_entry.c_str(), os::CLSCTX_ALL, false, &os::IID_IUnknown,
       os::CO_E_ERRORINDLL},
      {"bare module name", &kOtherClass, L"com_test_server.dll", os::CLSCTX_ALL, false, &os::IID_IUnknown,
       os::CO_E_DLLNOTFOUND},
      {"missing module", &kOtherClass, L"C:\\nowhere\\server.dll", os::CLSCTX_ALL, false, &os::IID_IUnknown,
       os::CO_E_DLLNOTFOUND},
      {"aggregation", &kClass, server.c_str(), os::CLSCTX_INPROC_SERVER, true, &os::IID_IUnknown,
       os::CLASS_E_NOAGGREGATION},
      {"interface it lacks", &kClass, server.c_str(), os::CLSCTX_INPROC_SERVER, false, &kSomeInterface,
       os::E_NOINTERFACE},
  };
  // outer is a live object passed only as the aggregating outer in the "aggregation" case.
  os::ComPtr<os::IUnknown> outer;
  ASSERT_EQ(os::RegisterInprocServer(kClass, server), os::ERROR_SUCCESS);
  ASSERT_EQ(os::CoCreateInstance(kClass, nullptr, os::CLSCTX_ALL, os::IID_IUnknown, outer.ReleaseAndGetAddress()),
            os::S_OK);
  for (const Case& c : cases) {
    if (c.module) {
      ASSERT_EQ(os::RegisterInprocServer(*c.clsid, c.module), os::ERROR_SUCCESS) << c.name;
    }
    // A non-null value planted first, so the check below proves each refusal writes null.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(os::CoCreateInstance(*c.clsid, c.aggregate ? outer.Get() : nullptr, c.context, *c.iid, &object), c.hr)
        << c.name;
    EXPECT_EQ(object, nullptr) << c.name;
  }
  EXPECT_EQ(os::CoCreateInstance(kClass, nullptr, os::CLSCTX_ALL, os::IID_IUnknown, nullptr), os::E_POINTER);
  outer.Reset();
  // A count of 0 shows that no refusal leaked an object, including the missing-interface case,
  // where the object was made and then released.
  EXPECT_EQ(LiveObjects(), 0);
}

}  // namespace
