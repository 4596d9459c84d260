// The interfaces of a hosted browser or Flash object, in the shape of the
// system's published ones: the browser's navigation and document, event
// connections, the document host's UI hooks, services, URL security, the
// command target, and the HTML event of a script error. Only the
// operations the browser and Flash controls use are declared. UI thread
// only.
#pragma once
#include <cstdint>

#include "ui/ext/activex/ole_object.h"

namespace DuiLib::ole {

// The identifiers are matched by value, so every field must stay exactly as written; one changed
// byte makes the lookup fail with no other sign.
inline constexpr Guid CLSID_WebBrowser{0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
inline constexpr Guid IID_IWebBrowser2{0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};
// The DIID_ event interfaces are dispatch interfaces, so their events arrive as Invoke calls
// carrying the DISPIDs below.
inline constexpr Guid DIID_DWebBrowserEvents2{
    0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
inline constexpr Guid IID_IDocHostUIHandler{
    0xBD3F23C0, 0xD43E, 0x11CF, {0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x1A}};
inline constexpr Guid IID_ICustomDoc{0x3050F3F0, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
inline constexpr Guid IID_IServiceProvider{
    0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};
inline constexpr Guid IID_IInternetSecurityManager{
    0x79EAC9EE, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
inline constexpr Guid IID_IOleCommandTarget{
    0xB722BCCB, 0x4E68, 0x101B, {0xA2, 0xBC, 0x00, 0xAA, 0x00, 0x40, 0x47, 0x70}};
inline constexpr Guid IID_IConnectionPointContainer{
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr Guid IID_IConnectionPoint{
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr Guid CGID_DocHostCommandHandler{
    0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};
inline constexpr Guid SID_SDownloadManager{
    0x988934A4, 0x064B, 0x11D3, {0xBB, 0x80, 0x00, 0x10, 0x4B, 0x35, 0xE7, 0xF9}};
inline constexpr Guid IID_IHTMLDocument2{0x332C4425, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
inline constexpr Guid IID_IHTMLWindow2{0x332C4427, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
inline constexpr Guid IID_IShockwaveFlash{0xD27CDB6C, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr Guid DIID__IShockwaveFlashEvents{
    0xD27CDB6D, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// DWebBrowserEvents2 members.
inline constexpr DISPID DISPID_STATUSTEXTCHANGE = 102;
inline constexpr DISPID DISPID_COMMANDSTATECHANGE = 105;
inline constexpr DISPID DISPID_TITLECHANGE = 113;
inline constexpr DISPID DISPID_BEFORENAVIGATE2 = 250;
inline constexpr DISPID DISPID_NAVIGATECOMPLETE2 = 252;
inline constexpr DISPID DISPID_DOCUMENTCOMPLETE = 259;
inline constexpr DISPID DISPID_NAVIGATEERROR = 271;
inline constexpr DISPID DISPID_NEWWINDOW3 = 273;

// An OLECMDID value is a command number and is compared whole, not tested as a bit.
inline constexpr std::uint32_t OLECMDID_SHOWSCRIPTERROR = 40;
// The two DOCHOSTUIFLAG values are separate bits, so both can be set in DOCHOSTUIINFO::dwFlags at
// once: 0x4 | 0x200000 gives 0x200004.
inline constexpr std::uint32_t DOCHOSTUIFLAG_NO3DBORDER = 0x4;
inline constexpr std::uint32_t DOCHOSTUIFLAG_NO3DOUTERBORDER = 0x200000;

// URL security: zones, policies and the answer that leaves the decision to
// the default manager.
inline constexpr std::uint32_t URLZONE_UNTRUSTED = 4;
// URLZONE_ and URLPOLICY_ values are whole numbers to compare, not bit masks to test.
inline constexpr std::uint32_t URLPOLICY_DISALLOW = 3;
// The cast keeps the high bit, so as a signed HRESULT the value is negative and a failure test
// reads it as failed, even though it only defers.
inline constexpr HRESULT INET_E_DEFAULT_ACTION = static_cast<HRESULT>(0x800C0011u);

// Forward declaration: IDocHostUIHandler::ShowUI names the command target before its definition
// further down.
class IOleCommandTarget;

class IWebBrowser2 : public IDispatch {
 public:
  virtual HRESULT Navigate2(VARIANT* url, VARIANT* flags, VARIANT* frame, VARIANT* post_data, VARIANT* headers) = 0;
  virtual HRESULT get_Document(IDispatch** document) = 0;

 protected:
  // Like every interface here, the destructor is protected, so an object cannot be deleted through
  // this pointer; its lifetime goes through Release.
  ~IWebBrowser2() = default;
};

// Adds no operations, so through this type only the IDispatch ones can be called.
class IShockwaveFlash : public IDispatch {
 protected:
  ~IShockwaveFlash() = default;
};

// Forward declaration: IConnectionPoint::GetConnectionPointContainer names the container before
// its definition.
class IConnectionPointContainer;

class IConnectionPoint : public os::IUnknown {
 public:
  virtual HRESULT GetConnectionInterface(Guid* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  // Advise writes a cookie for the new connection; the same value must be passed to Unadvise to
  // end it.
  virtual HRESULT Advise(os::IUnknown* sink, std::uint32_t* cookie) = 0;
  virtual HRESULT Unadvise(std::uint32_t cookie) = 0;

 protected:
  ~IConnectionPoint() = default;
};

class IConnectionPointContainer : public os::IUnknown {
 public:
  // Takes an event interface identifier such as DIID_DWebBrowserEvents2 and writes the matching
  // connection point with a reference the caller must release.
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

struct DOCHOSTUIINFO {
  // A default-constructed value already reports its own size; the flags and the double-click field
  // start at zero.
  std::uint32_t cbSize = sizeof(DOCHOSTUIINFO);
  std::uint32_t dwFlags = 0;
  std::uint32_t dwDoubleClick = 0;
};

class IDocHostUIHandler : public os::IUnknown {
 public:
  virtual HRESULT ShowContextMenu(std::uint32_t id, os::POINT* pt, os::IUnknown* command_target, IDispatch* object) = 0;
  // The handler writes into the caller's DOCHOSTUIINFO; dwFlags takes the DOCHOSTUIFLAG bits
  // above.
  virtual HRESULT GetHostInfo(DOCHOSTUIINFO* info) = 0;
  virtual HRESULT ShowUI(std::uint32_t id, IOleInPlaceActiveObject* active, IOleCommandTarget* command_target,
                         IOleInPlaceFrame* frame, IOleInPlaceUIWindow* document) = 0;
  virtual HRESULT HideUI() = 0;
  virtual HRESULT UpdateUI() = 0;
  virtual HRESULT EnableModeless(bool enable) = 0;
  virtual HRESULT OnDocWindowActivate(bool activate) = 0;
  virtual HRESULT OnFrameWindowActivate(bool activate) = 0;
  virtual HRESULT ResizeBorder(const os::RECT* border, IOleInPlaceUIWindow* window, bool frame_window) = 0;
  virtual HRESULT TranslateAccelerator(os::MSG* msg, const Guid* group, std::uint32_t command) = 0;
  virtual HRESULT GetOptionKeyPath(wchar_t** key, std::uint32_t reserved) = 0;
  virtual HRESULT GetDropTarget(os::IUnknown* drop_target, os::IUnknown** replacement) = 0;
  virtual HRESULT GetExternal(IDispatch** external) = 0;
  virtual HRESULT TranslateUrl(std::uint32_t translate, const wchar_t* url, wchar_t** translated) = 0;
  virtual HRESULT FilterDataObject(os::IUnknown* object, os::IUnknown** replacement) = 0;

 protected:
  ~IDocHostUIHandler() = default;
};

class ICustomDoc : public os::IUnknown {
 public:
  // Installs an IDocHostUIHandler on a document, whose methods the document then calls.
  virtual HRESULT SetUIHandler(IDocHostUIHandler* handler) = 0;

 protected:
  ~ICustomDoc() = default;
};

class IServiceProvider : public os::IUnknown {
 public:
  // Looks up a service by its own identifier, such as SID_SDownloadManager, then an interface on
  // it, and writes the result through the void** out pointer.
  virtual HRESULT QueryService(const Guid& service, REFIID iid, void** object) = 0;

 protected:
  ~IServiceProvider() = default;
};

class IInternetSecurityManager : public os::IUnknown {
 public:
  virtual HRESULT SetSecuritySite(os::IUnknown* site) = 0;
  virtual HRESULT GetSecuritySite(os::IUnknown** site) = 0;
  // The zone is written to the caller's variable and compared against URLZONE_ values such as
  // URLZONE_UNTRUSTED.
  virtual HRESULT MapUrlToZone(const wchar_t* url, std::uint32_t* zone, std::uint32_t flags) = 0;
  virtual HRESULT GetSecurityId(const wchar_t* url, std::uint8_t* id, std::uint32_t* size, std::uintptr_t reserved) = 0;
  virtual HRESULT ProcessUrlAction(const wchar_t* url, std::uint32_t action, std::uint8_t* policy,
                                   std::uint32_t policy_size, std::uint8_t* context, std::uint32_t context_size,
                                   std::uint32_t flags, std::uint32_t reserved) = 0;
  virtual HRESULT QueryCustomPolicy(const wchar_t* url, const Guid& key, std::uint8_t** policy,
                                    std::uint32_t* policy_size, std::uint8_t* context, std::uint32_t context_size,
                                    std::uint32_t reserved) = 0;
  virtual HRESULT SetZoneMapping(std::uint32_t zone, const wchar_t* pattern, std::uint32_t flags) = 0;
  virtual HRESULT GetZoneMappings(std::uint32_t zone, os::IUnknown** mappings, std::uint32_t flags) = 0;

 protected:
  ~IInternetSecurityManager() = default;
};

// One entry of QueryStatus's commands array: cmdID names the command and cmdf holds its status
// flags.
struct OLECMD {
  std::uint32_t cmdID = 0;
  std::uint32_t cmdf = 0;
};

class IOleCommandTarget : public os::IUnknown {
 public:
  // count is the number of entries in commands; each entry is filled in place.
  virtual HRESULT QueryStatus(const Guid* group, std::uint32_t count, OLECMD* commands, void* text) = 0;
  virtual HRESULT Exec(const Guid* group, std::uint32_t id, std::uint32_t options, VARIANT* in, VARIANT* out) = 0;

 protected:
  ~IOleCommandTarget() = default;
};

// The script-error command's way from the document to its event object.
class IHTMLWindow2 : public IDispatch {
 public:
  // The event object comes back as a plain IDispatch, so its properties are read through Invoke.
  virtual HRESULT get_event(IDispatch** event) = 0;

 protected:
  ~IHTMLWindow2() = default;
};

class IHTMLDocument2 : public IDispatch {
 public:
  virtual HRESULT get_parentWindow(IHTMLWindow2** window) = 0;

 protected:
  ~IHTMLDocument2() = default;
};

}  // namespace DuiLib::ole
