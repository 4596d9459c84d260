// Classes of the stand-in layer's COM: finding a class by its id or its
// programmatic name in the machine's registry, and getting its class object
// from the server module that the registry (or the caller) names.
//
// Registration, as on Windows, in HKEY_CLASSES_ROOT (os/registry/registry.h,
// so a user's own registration under HKCU\Software\Classes counts):
//   CLSID\{clsid}\InprocServer32   default value: the module's Windows path
//   <ProgID>\CLSID                 default value: "{clsid}"
// A server module is a shared library loaded through the module table
// (os/kernel/module.h), so its trust rule holds here too: an absolute path
// to a file that nobody else could have planted, or the class is not
// created. The module exports "DllGetClassObject" (DllGetClassObjectFn).
//
// Where the stand-in differs: COM unloads an idle server only when asked
// (CoFreeUnusedLibraries) or when the apartment ends; here a server module,
// once loaded, stays loaded for the rest of the process (one load per
// path), so no object can outlive its code. COM need not be initialised on
// the calling thread (CoInitializeEx only keeps its count). UI thread of the
// caller's objects; the module cache itself is thread-safe.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "os/com/unknown.h"

namespace os {

inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces required, either case).
// CO_E_CLASSSTRING and GUID_NULL for anything else; E_POINTER without out.
HRESULT CLSIDFromString(const wchar_t* text, CLSID* clsid);
// The class registered for a programmatic name. CO_E_CLASSSTRING and
// GUID_NULL when the name is not registered or its value is no GUID.
HRESULT CLSIDFromProgID(const wchar_t* progid, CLSID* clsid);

// The class object of a class from its registered server module. Only
// in-process servers exist: without CLSCTX_INPROC_SERVER, or when the class
// or its InprocServer32 value is not registered, REGDB_E_CLASSNOTREG. A
// module the table refuses or cannot load: CO_E_DLLNOTFOUND; one without
// the entry: CO_E_ERRORINDLL; else the entry's own answer.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* server_info, REFIID iid, void** object);
// CoGetClassObject for IClassFactory, then its CreateInstance(outer, iid).
// *object is null on any failure (E_POINTER without out).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// Helpers of the layer (no Windows counterpart).

// The class object from the module at that Windows path, loaded (once per
// path, kept loaded) through the module table: CO_E_DLLNOTFOUND when the
// table refuses or cannot load it, CO_E_ERRORINDLL without the entry.
HRESULT GetClassObjectFromModule(std::wstring_view module_path, REFCLSID clsid, REFIID iid, void** object);

// Writes the registration of an in-process class (and its programmatic
// name when one is given) under HKEY_CLASSES_ROOT; a Windows error code.
std::int32_t RegisterInprocServer(REFCLSID clsid, std::wstring_view module_path, std::wstring_view progid = {});

}  // namespace os
