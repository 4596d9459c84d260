// The test tree's server module of embedded objects: one object class that
// takes the shape of each kind of fake_activex.h, and a document for the
// browser kind. It links nothing of the program: everything it does goes
// through the interfaces it is given (and the painter a test sets).
#include "tests/ui/ext/fake_activex.h"

#include <cstdio>
#include <stdexcept>
#include <string>

// extern "C" keeps the names unmangled, and the visibility attribute keeps them exported even when
// the module's default is hidden, so a loader can find them by name.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace DuiLib::ole;
using fake_activex::Kind;
using os::ComPtr;
using os::HRESULT;

// Words separated by spaces, read through fake_log and emptied by fake_clear.
std::string g_log;
// The number of Document and Fake objects alive: each constructor adds one, and a release that
// reaches zero takes one off. A test can use it to see that everything was released.
int g_live = 0;
fake_activex::PainterFn g_painter = nullptr;
// While this is set, the first client site given to any object gets an extra reference and is kept
// in g_kept_site until fake_drop_site.
bool g_keep_site = false;
os::IUnknown* g_kept_site = nullptr;
// The document most recently created by Navigate2. It is cleared when the Fake that owns it is
// destroyed, and fake_document hands it out without a reference.
os::IUnknown* g_document = nullptr;

// For example, "InitNew" and then "SetSite" leave "InitNew SetSite".
void Log(const std::string& word) { g_log += (g_log.empty() ? "" : " ") + word; }

// A null text gives an empty string. Each character is cut down to char.
std::string Narrow(const wchar_t* text) {
  std::string s;
  for (; text && *text; ++text) s += static_cast<char>(*text);
  return s;
}

// A document whose window and current event are itself.
class Document final : public ICustomDoc, public IHTMLDocument2, public IHTMLWindow2 {
 public:
  // The count starts at 1 because the creator, Navigate2, owns the first reference.
  Document() { ++g_live; }
  // IUnknown and ICustomDoc share one pointer, and IDispatch and IHTMLDocument2 share another, so
  // the document's identity is the ICustomDoc pointer.
  HRESULT QueryInterface(os::REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == os::IID_IUnknown || iid == IID_ICustomDoc) *out = static_cast<ICustomDoc*>(this);
    if (iid == IID_IDispatch || iid == IID_IHTMLDocument2) *out = static_cast<IHTMLDocument2*>(this);
    if (iid == IID_IHTMLWindow2) *out = static_cast<IHTMLWindow2*>(this);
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
  HRESULT SetUIHandler(IDocHostUIHandler* handler) override {
    Log("SetUIHandler");
    handler_ = ComPtr<IDocHostUIHandler>::Share(handler);
    return os::S_OK;
  }
  // The document is its own window, and it returns itself with a new reference.
  HRESULT get_parentWindow(IHTMLWindow2** window) override {
    *window = this;
    AddRef();
    return os::S_OK;
  }
  HRESULT get_event(IDispatch** event) override {
    *event = static_cast<IHTMLDocument2*>(this);
    AddRef();
    return os::S_OK;
  }
  HRESULT GetTypeInfoCount(std::uint32_t*) override { return os::E_NOTIMPL; }
  HRESULT GetTypeInfo(std::uint32_t, LCID, void**) override { return os::E_NOTIMPL; }
  // Logs the first name asked for and always answers id 1. Invoke then answers every property get
  // with the integer 3 and turns away any other call with E_INVALIDARG.
  HRESULT GetIDsOfNames(os::REFIID, const wchar_t** names, std::uint32_t, LCID, DISPID* ids) override {
    Log("Get(" + Narrow(names[0]) + ")");
    *ids = 1;
    return os::S_OK;
  }
  HRESULT Invoke(DISPID, os::REFIID, LCID, std::uint16_t flags, DISPPARAMS*, VARIANT* result, void*,
                 std::uint32_t*) override {
    if (flags != DISPATCH_PROPERTYGET || !result) return os::E_INVALIDARG;
    result->vt = VT_I4;
    result->lVal = 3;
    return os::S_OK;
  }
  // Releases the UI handler the host set, so after Close the document holds no host object.
  void Drop() { handler_.Reset(); }

 private:
  ~Document() = default;
  os::ULONG refs_ = 1;
  ComPtr<IDocHostUIHandler> handler_;
};

// One object class stands for every kind: QueryInterface refuses the interfaces that the object's
// kind lacks.
class Fake final : public IOleObject,
                   public IOleInPlaceObjectWindowless,
                   public IViewObjectEx,
                   public IPersistStreamInit,
                   public IObjectWithSite,
                   public IOleInPlaceActiveObject,
                   public IWebBrowser2,
                   public IShockwaveFlash,
                   public IConnectionPointContainer,
                   public IConnectionPoint {
 public:
  explicit Fake(Kind kind) : kind_(kind) { ++g_live; }

  // Only these kinds answer IOleInPlaceObjectWindowless and try windowless activation first.
  bool Windowless() const { return kind_ == fake_activex::kWindowless || kind_ == fake_activex::kPlainWindowless; }
  // Only the browser and flash kinds answer IDispatch and IConnectionPointContainer.
  bool HasEvents() const { return kind_ == fake_activex::kBrowser || kind_ == fake_activex::kFlash; }
  // Takes the IDispatch reached through IWebBrowser2, so QueryInterface and the events' sender
  // argument give the same pointer.
  IDispatch* AsDispatch() { return static_cast<IWebBrowser2*>(this); }

  HRESULT QueryInterface(os::REFIID iid, void** out) override {
    if (!out) return os::E_POINTER;
    *out = nullptr;
    // IOleControl is answered with the IOleObject pointer. IViewObject and IViewObject2 are
    // answered for every kind, but IViewObjectEx is not: for kWindowed it gives E_NOINTERFACE.
    if (iid == os::IID_IUnknown || iid == IID_IOleObject || iid == IID_IOleControl)
      *out = static_cast<IOleObject*>(this);
    else if (iid == IID_IPersistStreamInit)
      *out = static_cast<IPersistStreamInit*>(this);
    else if (iid == IID_IObjectWithSite)
      *out = static_cast<IObjectWithSite*>(this);
    else if (iid == IID_IViewObject || iid == IID_IViewObject2 ||
             (iid == IID_IViewObjectEx && kind_ != fake_activex::kPlainWindowless && kind_ != fake_activex::kWindowed))
      *out = static_cast<IViewObjectEx*>(this);
    else if (iid == IID_IOleInPlaceObject || (iid == IID_IOleInPlaceObjectWindowless && Windowless()))
      *out = static_cast<IOleInPlaceObjectWindowless*>(this);
    else if (iid == IID_IOleInPlaceActiveObject)
      *out = static_cast<IOleInPlaceActiveObject*>(this);
    else if (iid == IID_IDispatch && HasEvents())
      *out = AsDispatch();
    else if (iid == IID_IWebBrowser2 && kind_ == fake_activex::kBrowser)
      *out = static_cast<IWebBrowser2*>(this);
    else if (iid == IID_IShockwaveFlash && kind_ == fake_activex::kFlash)
      *out = static_cast<IShockwaveFlash*>(this);
    else if (iid == IID_IConnectionPointContainer && HasEvents())
      *out = static_cast<IConnectionPointContainer*>(this);
    // Each successful answer adds a reference that the caller must release.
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

  // IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override {
    Log(site ? "SetClientSite" : "SetClientSite(null)");
    site_ = ComPtr<IOleClientSite>::Share(site);
    // Only the first site seen while keeping is on is held, with one extra reference.
    if (site && g_keep_site && !g_kept_site) {
      g_kept_site = site;
      site->AddRef();
    }
    return os::S_OK;
  }
  HRESULT GetClientSite(IOleClientSite** site) override {
    *site = ComPtr<IOleClientSite>(site_).Detach();
    return os::S_OK;
  }
  HRESULT SetHostNames(const wchar_t* app, const wchar_t*) override {
    Log("SetHostNames(" + Narrow(app) + ")");
    return os::S_OK;
  }
  // If the object is active in place, the site is told it was deactivated. Then the frame is let
  // go and the document drops its handler.
  HRESULT Close(std::uint32_t) override {
    Log("Close");
    if (active_) {
      ComPtr<IOleInPlaceSite> site;
      if (site_ && os::Succeeded(site_.As(IID_IOleInPlaceSite, &site))) site->OnInPlaceDeactivate();
      active_ = false;
    }
    frame_.Reset();
    if (document_) document_->Drop();
    return os::S_OK;
  }
  HRESULT DoVerb(std::int32_t verb, const os::MSG*, IOleClientSite*, std::int32_t, os::HWND, const os::RECT*) override {
    Log("DoVerb(" + std::to_string(verb) + ")");
    // The throwing kind raises a C++ exception out of the verb call.
    if (kind_ == fake_activex::kThrowing) throw std::runtime_error("verb");
    // In-place activation happens only once. UI activation only tells the site and activates
    // nothing itself.
    if (verb == OLEIVERB_INPLACEACTIVATE && !active_) Activate();
    if (verb == OLEIVERB_UIACTIVATE) {
      ComPtr<IOleInPlaceSite> site;
      if (site_ && os::Succeeded(site_.As(IID_IOleInPlaceSite, &site))) site->OnUIActivate();
    }
    return os::S_OK;
  }
  HRESULT SetExtent(std::uint32_t, SIZEL* size) override {
    Log("SetExtent(" + std::to_string(size->cx) + "," + std::to_string(size->cy) + ")");
    return os::S_OK;
  }
  HRESULT GetMiscStatus(std::uint32_t, std::uint32_t* status) override {
    Log("GetMiscStatus");
    *status = kind_ == fake_activex::kWindowless  ? OLEMISC_SETCLIENTSITEFIRST
              : kind_ == fake_activex::kInvisible ? OLEMISC_INVISIBLEATRUNTIME
                                                  : 0;
    return os::S_OK;
  }

  // IOleWindow, IOleInPlaceObject(Windowless), IOleInPlaceActiveObject
  HRESULT GetWindow(os::HWND* window) override {
    *window = window_;
    // Fails until Activate has taken the window from the site.
    return window_ ? os::S_OK : os::E_FAIL;
  }
  HRESULT ContextSensitiveHelp(bool) override { return os::S_OK; }
  HRESULT InPlaceDeactivate() override { return os::S_OK; }
  HRESULT UIDeactivate() override { return os::S_OK; }
  HRESULT SetObjectRects(const os::RECT* pos, const os::RECT*) override {
    Log("SetObjectRects(" + std::to_string(pos->left) + "," + std::to_string(pos->top) + "," +
        std::to_string(pos->right) + "," + std::to_string(pos->bottom) + ")");
    return os::S_OK;
  }
  HRESULT ReactivateAndUndo() override { return os::S_OK; }
  // Logs the message in hex, so 0x100 logs "Msg(100)". The result is always set to 7, so a host
  // that passes results back can be checked.
  HRESULT OnWindowMessage(os::UINT msg, os::WPARAM, os::LPARAM, os::LRESULT* result) override {
    char word[32];
    std::snprintf(word, sizeof word, "Msg(%X)", msg);
    Log(word);
    ComPtr<IOleInPlaceSiteWindowless> site;
    if ((msg == 0x201 || msg == 0x202) && site_ && os::Succeeded(site_.As(IID_IOleInPlaceSiteWindowless, &site)))
      site->SetCapture(msg == 0x201);  // the press takes the mouse, the release gives it back
    *result = 7;
    return os::S_OK;
  }
  HRESULT GetDropTarget(os::IUnknown** target) override {
    *target = nullptr;
    return os::E_NOTIMPL;
  }
  HRESULT TranslateAccelerator(os::MSG* msg) override {
    char word[32];
    std::snprintf(word, sizeof word, "Accel(%X)", static_cast<unsigned>(msg->wParam));
    Log(word);
    // S_OK reports the key as handled; S_FALSE leaves it to the host.
    return msg->wParam == 0x74 ? os::S_OK : os::S_FALSE;  // F5 is the object's own key
  }

  // IViewObjectEx
  HRESULT Draw(std::uint32_t, std::int32_t, void*, void*, os::HDC, os::HDC dc, const RECTL* bounds, const RECTL*, void*,
               std::uintptr_t) override {
    // Paints only when a test has set a painter, giving it the target DC and the bounds.
    if (g_painter) g_painter(dc, bounds);
    return os::S_OK;
  }
  HRESULT GetExtent(std::uint32_t, std::int32_t, void*, SIZEL*) override { return os::E_NOTIMPL; }
  HRESULT QueryHitPoint(std::uint32_t, const os::RECT* bounds, os::POINT pt, std::int32_t,
                        std::uint32_t* result) override {
    // Only the left half of the bounds is a hit. With bounds {0,0,100,20} the middle is 50: x 49
    // hits and x 50 is outside.
    const int middle = (bounds->left + bounds->right) / 2;
    const bool hit = pt.x >= bounds->left && pt.x < middle && pt.y >= bounds->top && pt.y < bounds->bottom;
    *result = hit ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return os::S_OK;
  }

  // IPersistStreamInit, IObjectWithSite
  HRESULT InitNew() override {
    Log("InitNew");
    // Logs first, so even the failing kind shows "InitNew" in the log.
    return kind_ == fake_activex::kFailingInit ? os::E_FAIL : os::S_OK;
  }
  // Logs the site and keeps nothing; GetSite always fails.
  HRESULT SetSite(os::IUnknown* site) override {
    Log(site ? "SetSite" : "SetSite(null)");
    return os::S_OK;
  }
  HRESULT GetSite(os::REFIID, void** site) override {
    *site = nullptr;
    return os::E_FAIL;
  }

  // IDispatch, IWebBrowser2
  HRESULT GetTypeInfoCount(std::uint32_t*) override { return os::E_NOTIMPL; }
  HRESULT GetTypeInfo(std::uint32_t, LCID, void**) override { return os::E_NOTIMPL; }
  HRESULT GetIDsOfNames(os::REFIID, const wchar_t**, std::uint32_t, LCID, DISPID*) override { return os::E_NOTIMPL; }
  // Accepts every call and fills in nothing.
  HRESULT Invoke(DISPID, os::REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, void*, std::uint32_t*) override {
    return os::S_OK;
  }
  HRESULT Navigate2(VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override {
    Log("Navigate2(" + Narrow(url && url->vt == VT_BSTR ? url->bstrVal : nullptr) + ")");
    // The document is created on the first navigation and reused by later ones. The object owns
    // its first reference.
    if (!document_) {
      document_ = new Document;
      g_document = static_cast<ICustomDoc*>(document_);
    }
    // The events of a navigation, arguments last first.
    VARIANT args[7];
    VARIANT_BOOL cancel = VARIANT_FALSE;
    // Arguments run last first: slot 0 is the cancel flag by reference, slot 5 the address, and
    // slot 6 the object sending the event.
    args[0].vt = VT_BYREF | VT_BOOL;
    args[0].pboolVal = &cancel;
    args[5] = *url;
    args[6].vt = VT_DISPATCH;
    args[6].pdispVal = AsDispatch();
    Fire(DISPID_BEFORENAVIGATE2, args, 7);
    // The completion events get the last two slots, so they receive the sender and then the
    // address.
    Fire(DISPID_NAVIGATECOMPLETE2, args + 5, 2);
    Fire(DISPID_DOCUMENTCOMPLETE, args + 5, 2);
    return os::S_OK;
  }
  HRESULT get_Document(IDispatch** document) override {
    Log("get_Document");
    *document = nullptr;
    // Before any navigation there is no document, and the caller gets a null pointer with E_FAIL.
    if (!document_) return os::E_FAIL;
    *document = static_cast<IHTMLDocument2*>(document_);
    document_->AddRef();
    return os::S_OK;
  }

  // IConnectionPointContainer, IConnectionPoint
  HRESULT FindConnectionPoint(os::REFIID iid, IConnectionPoint** point) override {
    *point = nullptr;
    // The browser kind offers only DWebBrowserEvents2 and the flash kind only its own event
    // interface. The object itself serves as the connection point.
    const Guid& events = kind_ == fake_activex::kBrowser ? DIID_DWebBrowserEvents2 : DIID__IShockwaveFlashEvents;
    if (!(iid == events)) return static_cast<HRESULT>(0x80040200u);
    *point = this;
    AddRef();
    return os::S_OK;
  }
  HRESULT GetConnectionInterface(Guid*) override { return os::E_NOTIMPL; }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer**) override { return os::E_NOTIMPL; }
  HRESULT Advise(os::IUnknown* sink, std::uint32_t* cookie) override {
    Log("Advise");
    // Keeps the sink's IDispatch in place of any earlier sink. The cookie is always 42, and
    // Unadvise only logs it.
    sink->QueryInterface(IID_IDispatch, sink_.ReleaseAndGetAddress());
    *cookie = 42;
    return os::S_OK;
  }
  HRESULT Unadvise(std::uint32_t cookie) override {
    Log("Unadvise(" + std::to_string(cookie) + ")");
    sink_.Reset();
    return os::S_OK;
  }

 private:
  // Releases the reference that the object owns on its document. g_document is cleared only if it
  // still names this object's document.
  ~Fake() {
    if (document_) {
      if (g_document == static_cast<ICustomDoc*>(document_)) g_document = nullptr;
      document_->Release();
    }
  }

  // The windowless path needs a windowless kind, a site with IOleInPlaceSiteWindowless, and
  // CanWindowlessActivate answering S_OK; otherwise the windowed path is taken. Without a site
  // that supports in-place activation, the object stays inactive. The logged word names the path
  // taken, while active_ records whether the site agreed.
  void Activate() {
    ComPtr<IOleInPlaceSiteWindowless> windowless;
    bool no_redraw = false;
    if (Windowless() && site_ && os::Succeeded(site_.As(IID_IOleInPlaceSiteWindowless, &windowless)) &&
        windowless->CanWindowlessActivate() == os::S_OK) {
      active_ = os::Succeeded(windowless->OnInPlaceActivateEx(&no_redraw, ACTIVATE_WINDOWLESS));
      Log("Activated(windowless)");
    } else {
      ComPtr<IOleInPlaceSite> site;
      if (!site_ || os::Failed(site_.As(IID_IOleInPlaceSite, &site))) return;
      active_ = site->CanInPlaceActivate() == os::S_OK && os::Succeeded(site->OnInPlaceActivate());
      Log("Activated(windowed)");
    }
    ComPtr<IOleInPlaceSite> site;
    site_.As(IID_IOleInPlaceSite, &site);
    site->GetWindow(&window_);
    // The window context, asked twice as objects do: one frame both times.
    ComPtr<IOleInPlaceFrame> first, second;
    ComPtr<IOleInPlaceUIWindow> doc1, doc2;
    os::RECT pos{}, clip{};
    OLEINPLACEFRAMEINFO info;
    site->GetWindowContext(first.Put(), doc1.Put(), &pos, &clip, &info);
    site->GetWindowContext(second.Put(), doc2.Put(), &pos, &clip, &info);
    // "OneFrame" is logged only when both calls return the same non-null frame and no accelerator
    // table; otherwise "TwoFrames" is logged.
    Log(first && first.Get() == second.Get() && !info.haccel ? "OneFrame" : "TwoFrames");
    // Registers the object as the frame's active object. The frame is kept until Close.
    if (first) first->SetActiveObject(this, nullptr);
    frame_ = first;
  }

  // Does nothing until a sink is advised. Events are sent as method calls without a result.
  void Fire(DISPID id, VARIANT* args, std::uint32_t count) {
    if (!sink_) return;
    DISPPARAMS params;
    params.rgvarg = args;
    params.cArgs = count;
    sink_->Invoke(id, os::IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  }

  Kind kind_;
  os::ULONG refs_ = 1;
  bool active_ = false;
  os::HWND window_ = nullptr;
  ComPtr<IOleClientSite> site_;
  ComPtr<IOleInPlaceFrame> frame_;
  ComPtr<IDispatch> sink_;
  Document* document_ = nullptr;
};

// The factories are static and never deleted, so AddRef and Release return fixed counts.
class Factory final : public os::IClassFactory {
 public:
  explicit Factory(Kind kind) : kind_(kind) {}
  HRESULT QueryInterface(os::REFIID iid, void** out) override {
    *out = iid == os::IID_IUnknown || iid == os::IID_IClassFactory ? this : nullptr;
    return *out ? os::S_OK : os::E_NOINTERFACE;
  }
  os::ULONG AddRef() override { return 2; }
  os::ULONG Release() override { return 1; }
  // The new object starts at one reference, QueryInterface adds one, and Release drops the
  // creator's. On success the caller holds the only reference; if QueryInterface fails, the object
  // is deleted.
  HRESULT CreateInstance(os::IUnknown* outer, os::REFIID iid, void** out) override {
    *out = nullptr;
    if (outer) return os::CLASS_E_NOAGGREGATION;
    Fake* fake = new Fake(kind_);
    const HRESULT hr = fake->QueryInterface(iid, out);
    fake->Release();
    return hr;
  }
  HRESULT LockServer(bool) override { return os::S_OK; }

 private:
  Kind kind_;
};

// DllGetClassObject maps this class id to the flash kind.
constexpr Guid kFlashClass{0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

}  // namespace

FAKE_EXPORT HRESULT DllGetClassObject(os::REFCLSID clsid, os::REFIID iid, void** out) {
  static Factory factories[] = {Factory(fake_activex::kWindowless),      Factory(fake_activex::kWindowed),
                                Factory(fake_activex::kInvisible),       Factory(fake_activex::kFailingInit),
                                Factory(fake_activex::kBrowser),         Factory(fake_activex::kFlash),
                                Factory(fake_activex::kPlainWindowless), Factory(fake_activex::kThrowing)};
  *out = nullptr;
  std::uint32_t kind = 0;
  // The class ids known by name are checked first. A match from ClassOf for kinds 1 to 8 then
  // overrides them, and no match at all leaves kind 0.
  if (clsid == CLSID_WebBrowser) kind = fake_activex::kBrowser;
  if (clsid == kFlashClass) kind = fake_activex::kFlash;
  for (std::uint32_t k = 1; k <= 8; ++k)
    if (clsid == fake_activex::ClassOf(static_cast<Kind>(k))) kind = k;
  if (kind == 0) return os::CLASS_E_CLASSNOTAVAILABLE;
  // factories[kind - 1] must be the factory of that kind, so the array follows the numbering of
  // Kind from 1.
  return factories[kind - 1].QueryInterface(iid, out);
}

// The pointer stays usable only until the log next changes.
FAKE_EXPORT const char* fake_log() { return g_log.c_str(); }
FAKE_EXPORT void fake_clear() { g_log.clear(); }
FAKE_EXPORT int fake_live() { return g_live; }
FAKE_EXPORT void fake_set_painter(fake_activex::PainterFn painter) { g_painter = painter; }
FAKE_EXPORT void fake_keep_site(bool keep) { g_keep_site = keep; }
FAKE_EXPORT os::IUnknown* fake_kept_site() { return g_kept_site; }
// Releases the kept site's extra reference. A later SetClientSite can then keep a site again while
// keeping is on.
FAKE_EXPORT void fake_drop_site() {
  if (g_kept_site) g_kept_site->Release();
  g_kept_site = nullptr;
}
FAKE_EXPORT os::IUnknown* fake_document() { return g_document; }
