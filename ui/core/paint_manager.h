// The paint manager: the per-window engine of the skinned-window library,
// the host of its windows' drawing (IRenderHostUI), and the public face of
// the process-wide settings of where skin files come from (CSkinSource).
//
// Each manager keeps its resource tables (fonts, images, parsed image
// strings, styles, default attribute lists, default colours) with the
// process-wide shared tables behind them, and the tree of controls of its
// window: it sends the controls' notifications to the window's code, keeps
// the keyboard focus, the tab order, the name registry, the option groups
// and the controls' timers.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "os/gui/tooltip/tooltip.h"
#include "os/gui/window/structs.h"
#include "os/kernel/resources.h"
#include "ui/base/skin_source.h"
#include "ui/base/ui_ptr_array.h"
#include "ui/base/ui_string.h"
#include "ui/base/ui_string_ptr_map.h"
#include "ui/base/unzip.h"
#include "ui/core/ole_drag_drop.h"
#include "ui/core/shadow.h"
#include "ui/core/ui_event.h"
#include "ui/render/dpi_scaler.h"
#include "ui/render/render_host.h"
#include "ui/render/resource_tables.h"

namespace DuiLib {

// Notifications and colour requests of native child windows, reflected back
// to the child by the manager (the message plus 0x2000).
inline constexpr os::UINT OCM_NOTIFY = 0x204E;
inline constexpr os::UINT OCM_COMMAND = 0x2111;
inline constexpr os::UINT OCM_CTLCOLOREDIT = 0x2133;
inline constexpr os::UINT OCM_CTLCOLORSTATIC = 0x2138;

class CControlUI;

// Sees a window's messages before the manager routes them (message
// filters) or before they are translated (pre-message filters). Setting
// handled ends the handling with the returned result.
class IMessageFilterUI {
 public:
  virtual ~IMessageFilterUI() = default;
  virtual os::LRESULT MessageHandler(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled) = 0;
};

// Consumes a message of the loop by returning 0.
class ITranslateAccelerator {
 public:
  virtual ~ITranslateAccelerator() = default;
  virtual os::LRESULT TranslateAccelerator(os::MSG* msg) = 0;
};

// One timer of a control, on its manager's window.
struct TimerInfo {
  CControlUI* pSender = nullptr;
  os::UINT nLocalID = 0;  // the control's own id
  os::HWND hWnd = nullptr;
  os::UINT uWinTimer = 0;  // the window timer id
  bool bKilled = false;    // kept for reuse by the same control and id
};

// A manager and the shared tables are used on the UI thread only, with one
// exception: PostAsyncNotify may race with itself (an atomic flag makes one
// posted message per batch of asynchronous notifications).
class CPaintManagerUI : public CIDropTarget, public IRenderHostUI {
 public:
  // The first manager of the process fills the shared defaults.
  CPaintManagerUI();
  ~CPaintManagerUI() override;
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  CDpiScaler* GetDPIObj() { return &dpi_; }
  const CDpiScaler* GetDPIObj() const override { return &dpi_; }
  CShadowUI* GetShadow() { return &shadow_; }

  // ---- Binding to a window --------------------------------------------------
  // Binds the window (taking its DC for the manager's life) and starts the
  // manager afresh: names, own resources, option groups and timers go.
  void Init(os::HWND hwnd, const wchar_t* name = nullptr);
  const CUIString& GetName() const { return name_; }
  os::HWND GetPaintWindow() const { return paint_window_; }
  // Binds a window without taking its DC or joining the manager list (for
  // code that only needs the window's handle, such as the shadow).
  void SetPaintWindow(os::HWND hwnd) { paint_window_ = hwnd; }
  // The DC the window paints into; null until a window is attached.
  os::HDC GetPaintDC() const override { return paint_dc_; }
  void SetPaintDC(os::HDC dc) { paint_dc_ = dc; }
  // The client point of the last mouse message, (-1, -1) before any.
  os::POINT GetMousePos() const override { return mouse_pos_; }
  void SetMousePos(os::POINT pos) { mouse_pos_ = pos; }
  // Installs the control tree (the old root is deleted later); the next
  // paint lays it out and sends "windowinit".
  bool AttachDialog(CControlUI* root);

  // Window attributes of the skin.
  void SetInitSize(int cx, int cy);
  os::SIZE GetInitSize() const { return init_size_; }
  void SetSizeBox(const os::RECT& rc) { size_box_ = rc; }
  os::RECT GetSizeBox() const;
  void SetCaptionRect(const os::RECT& rc) { caption_rect_ = rc; }
  os::RECT GetCaptionRect() const;
  void SetRoundCorner(int cx, int cy) { round_corner_ = os::SIZE{cx, cy}; }
  os::SIZE GetRoundCorner() const;
  void SetMinInfo(int cx, int cy) { min_info_ = os::SIZE{cx, cy}; }
  os::SIZE GetMinInfo() const;
  void SetMaxInfo(int cx, int cy) { max_info_ = os::SIZE{cx, cy}; }
  os::SIZE GetMaxInfo() const;
  void SetShowUpdateRect(bool show) { show_update_rect_ = show; }
  // The whole window faded by SetLayeredWindowAttributes.
  void SetOpacity(std::uint8_t opacity);
  std::uint8_t GetOpacity() const { return opacity_; }
  // The opacity a layered window is presented with.
  void SetLayeredOpacity(std::uint8_t opacity);
  // Paints through UpdateLayeredWindow. Without a paint window only the
  // flag is kept (text then takes the layered path, as on such a window).
  void SetLayered(bool layered);
  bool IsLayered() const override { return layered_; }
  // An image whose alpha becomes the layered window's alpha.
  void SetLayeredImage(const wchar_t* image);
  const CUIString& GetLayeredImage() const { return layered_image_text_; }
  void SetNoActivate(bool no_activate) { no_activate_ = no_activate; }
  bool IsNoActivate() const { return no_activate_; }
  void SetHoverTime(int ms) { hover_time_ = ms; }
  int GetHoverTime() const { return hover_time_; }
  void SetGdiplusTextRenderingHint(int hint) { text_rendering_hint_ = hint; }
  int GetGdiplusTextRenderingHint() const { return text_rendering_hint_; }
  bool IsCaptured() const { return mouse_captured_; }
  void SetCapture();
  void ReleaseCapture();

  // Dragging a control out of the window, off unless switched on: a left
  // button pressed on a control that allows dragging ("drag") arms it with
  // a picture of the control; the next move to another point with only the
  // left button down releases the capture and runs the drag (ole::DoDragDrop)
  // with the picture as CF_BITMAP, copy or move allowed. The drag loop takes
  // the button's release, so no control has the press afterwards. A hook
  // that answers true for the pressed control takes the drag over instead.
  void EnableDragDrop(bool on) { drag_drop_ = on; }
  bool IsDragDropEnabled() const { return drag_drop_; }
  void SetDragHook(std::function<bool(CControlUI*)> hook) { drag_hook_ = std::move(hook); }

  // ---- Messages and the loop -------------------------------------------------
  // The manager's part of the window procedure; true when handled (result
  // then holds the answer).
  bool MessageHandler(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, os::LRESULT& result);
  // Filtering before translation: pre-message filters, Tab, Alt shortcuts.
  bool PreMessageHandler(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, os::LRESULT& result);
  // The message loop's first stop; true when the message is consumed.
  static bool TranslateMessage(const os::MSG* msg);
  bool TranslateAccelerator(os::MSG* msg);
  bool AddMessageFilter(IMessageFilterUI* filter);
  bool RemoveMessageFilter(IMessageFilterUI* filter);
  bool AddPreMessageFilter(IMessageFilterUI* filter);
  bool RemovePreMessageFilter(IMessageFilterUI* filter);
  bool AddTranslateAccelerator(ITranslateAccelerator* accelerator);
  bool RemoveTranslateAccelerator(ITranslateAccelerator* accelerator);
  bool AddPostPaint(CControlUI* control);
  bool RemovePostPaint(CControlUI* control);
  // Native child windows printed into a layered window, and their controls.
  bool AddNativeWindow(CControlUI* control, os::HWND child);
  bool RemoveNativeWindow(os::HWND child);
  os::RECT GetNativeWindowRect(os::HWND child) const;
  // MK_ bits of the buttons and Shift, Ctrl and Alt held now.
  static os::WORD MapKeyState();
  // The control under a client point, or null.
  CControlUI* FindControl(os::POINT pt) const;
  const CUIPtrArray& GetFoundControls() const { return found_controls_; }
  // A dropped item for the drop target's window: the window first gets a
  // left-button-up at the cursor, then a dropped bitmap as its image
  // (STM_SETIMAGE). True when the medium may be released.
  bool OnDrop(ole::FORMATETC* format, ole::STGMEDIUM* medium, std::uint32_t* effect) override;
  // The tooltip window, once a tooltip was shown.
  os::HWND GetTooltipWindow() const { return tooltip_window_; }

  void SetForceUseSharedResources(bool force) { force_shared_ = force; }
  // Plain text goes through the alpha-rule string path when set (as it
  // does on layered windows).
  bool IsUseGdiplusText() const override { return use_gdiplus_text_; }
  void SetUseGdiplusText(bool use) { use_gdiplus_text_ = use; }

  // Fonts: keyed by id; a negative or unknown id gives the default font.
  os::HFONT AddFont(int id, const wchar_t* face, int size, bool bold, bool underline, bool italic,
                    bool shared = false) override;
  void SetDefaultFont(const wchar_t* face, int size, bool bold, bool underline, bool italic, bool shared = false);
  os::HFONT GetFont(int id) override;
  os::HFONT FindFont(const wchar_t* face, int size, bool bold, bool underline, bool italic) override;
  FontInfo* GetFontInfo(int id) override;
  FontInfo* GetFontInfo(os::HFONT font) override;
  FontInfo* GetDefaultFontInfo() override;
  void RemoveAllFonts(bool shared = false);
  // Adds a font file from the skin (zip or folder, else the path) to the
  // process's fonts while this manager lives; a file not found still
  // records a null handle and reports true.
  bool ImportFontFile(const wchar_t* name);

  // Images: keyed by the name given; a failed load is not cached.
  ImageInfo* AddImage(const wchar_t* name, const wchar_t* type = nullptr, std::uint32_t mask = 0, bool use_hsl = false,
                      bool gdiplus = false, bool shared = false, os::HMODULE instance = nullptr);
  ImageInfo* GetImage(const wchar_t* name);
  ImageInfo* GetImageEx(const wchar_t* name, const wchar_t* type = nullptr, std::uint32_t mask = 0,
                        bool use_hsl = false, bool gdiplus = false, os::HMODULE instance = nullptr) override;
  void RemoveAllImages(bool shared = false);

  // The parsed image string of (image, modifier), cached in this manager.
  DrawInfo* GetDrawInfo(const wchar_t* image, const wchar_t* modifier) override;
  void RemoveAllDrawInfos();

  void AddDefaultAttributeList(const wchar_t* control_name, const wchar_t* attributes, bool shared = false);
  const wchar_t* GetDefaultAttributeList(const wchar_t* control_name) const;
  void RemoveAllDefaultAttributeList(bool shared = false);
  // A style keeps its first text.
  void AddStyle(const wchar_t* name, const wchar_t* attributes, bool shared = false);
  const wchar_t* GetStyle(const wchar_t* name) const;
  void RemoveAllStyles(bool shared = false);

  std::uint32_t GetDefaultDisabledColor() const { return own_.dwDefaultDisabledColor; }
  std::uint32_t GetDefaultFontColor() const { return own_.dwDefaultFontColor; }
  std::uint32_t GetDefaultLinkFontColor() const override { return own_.dwDefaultLinkFontColor; }
  std::uint32_t GetDefaultLinkHoverFontColor() const override { return own_.dwDefaultLinkHoverFontColor; }
  std::uint32_t GetDefaultSelectedBkColor() const override { return own_.dwDefaultSelectedBkColor; }
  // With shared, the own value follows only while it equals the shared one.
  void SetDefaultDisabledColor(std::uint32_t colour, bool shared = false);
  void SetDefaultFontColor(std::uint32_t colour, bool shared = false);
  void SetDefaultLinkFontColor(std::uint32_t colour, bool shared = false);
  void SetDefaultLinkHoverFontColor(std::uint32_t colour, bool shared = false);
  void SetDefaultSelectedBkColor(std::uint32_t colour, bool shared = false);

  // ---- The control tree --------------------------------------------------
  CControlUI* GetRoot() const override { return root_; }
  // A control registered under the name (case-sensitive), or null.
  CControlUI* FindControl(const wchar_t* name) const;
  // Sets the manager (with init) on the control and registers the names of
  // its subtree; false for null. parent defaults to the control's parent.
  bool InitControls(CControlUI* control, CControlUI* parent = nullptr);
  // A layout pass must run before the next paint.
  void NeedUpdate() { update_needed_ = true; }
  bool IsUpdateNeeded() const { return update_needed_; }
  // Adds the rect to what the next paint redraws: negative left/top are
  // raised to 0, right/bottom to at least left/top.
  void Invalidate(const os::RECT& rc);
  // The whole client area.
  void Invalidate();
  // Drops every reference to a control that is going away: focus, hover,
  // click and key control, its timers, its name entry, and the sender of
  // its queued notifications.
  void ForgetControl(CControlUI* control);
  // Detaches the control and deletes it when WM_APP + 1 is handled.
  void AddDelayedCleanup(CControlUI* control);

  // ---- Notifications ---------------------------------------------------------
  // Synchronous: the sender's OnNotify delegates, then every notifier.
  // Asynchronous: a copy is queued and delivered when WM_APP + 1 arrives.
  void SendNotify(UiNotifyMessage& msg, bool async = false);
  void SendNotify(CControlUI* control, const wchar_t* type, os::WPARAM wParam = 0, os::LPARAM lParam = 0,
                  bool async = false);
  // Any thread: posts WM_APP + 1 only when the posted flag turns from false
  // to true.
  void PostAsyncNotify();
  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);
  void SetUsedVirtualWnd(bool used) { used_virtual_wnd_ = used; }
  bool IsUsedVirtualWnd() const { return used_virtual_wnd_; }

  // ---- Focus and tab order ---------------------------------------------------
  CControlUI* GetFocus() const { return focus_; }
  // Kill focus to the current control, then set focus to a control of this
  // manager that is visible and enabled (null: no focus).
  void SetFocus(CControlUI* control);
  // The next paint moves the focus forward onto the control.
  void SetFocusNeeded(CControlUI* control);
  // Tab order: the next (or previous) tab stop, wrapping around.
  bool SetNextTabControl(bool forward = true);

  // ---- Option groups -------------------------------------------------------------
  bool AddOptionGroup(const wchar_t* group, CControlUI* option);
  CUIPtrArray* GetOptionGroup(const wchar_t* group) const;
  void RemoveOptionGroup(const wchar_t* group, CControlUI* option);
  void RemoveAllOptionGroups();

  // ---- Control timers ---------------------------------------------------------
  // Window timer ids are handed out from 17 upwards modulo 240, skipping
  // ids a timer of this window holds. False when the timer of this control
  // and id runs already or the window refuses.
  bool SetTimer(CControlUI* control, os::UINT id, os::UINT elapse);
  bool KillTimer(CControlUI* control, os::UINT id);
  void KillTimer(CControlUI* control);
  void RemoveAllTimers();

  // Where skin files come from, for the whole process (see CSkinSource).
  static void SetInstance(os::HMODULE instance) { CSkinSource::SetInstance(instance); }
  static os::HMODULE GetInstance() { return CSkinSource::GetInstance(); }
  static CUIString GetInstancePath() { return CSkinSource::GetInstancePath(); }
  static void SetResourcePath(const wchar_t* path) { CSkinSource::SetResourcePath(path); }
  static const CUIString& GetResourcePath() { return CSkinSource::GetResourcePath(); }
  static void SetResourceType(std::int32_t type) { CSkinSource::SetResourceType(type); }
  static std::int32_t GetResourceType() { return CSkinSource::GetResourceType(); }
  static void SetResourceInstance(os::HMODULE instance) { CSkinSource::SetResourceInstance(instance); }
  static os::HMODULE GetResourceInstance() { return CSkinSource::GetResourceInstance(); }
  static void SetResourceZip(const void* data, std::size_t size, const wchar_t* password = nullptr) {
    CSkinSource::SetResourceZip(data, size, password);
  }
  static const CUIString& GetResourceZip() { return CSkinSource::GetResourceZip(); }
  static ZipHandle* GetResourceZipHandle() { return CSkinSource::GetResourceZipHandle(); }
  static const CUIString& GetResourceZipPassword() { return CSkinSource::GetResourceZipPassword(); }
  static bool IsCachedResourceZip() { return CSkinSource::IsCachedResourceZip(); }
  static const std::vector<unsigned char>& GetResourceZipBuffer() { return CSkinSource::GetResourceZipBuffer(); }
  // The process-wide colour adjustment (hue 180, saturation 100, lightness
  // 100: neutral); returns whether it is on, which it never is here.
  static bool GetHSL(short* hue, short* saturation, short* lightness);
  // A plug-in's create function: a new control for the element name, or
  // null when the plug-in has no such control.
  using PluginCreateControl = CControlUI* (*)(const wchar_t* name);
  // The process-wide plug-in list, asked in order by the dialog builder for
  // elements that the control factory does not know. Empty unless a
  // program adds to it; UI thread only.
  static std::vector<PluginCreateControl>& GetPlugins();

 private:
  static ResourceTables& Shared();
  ResourceTables& TableFor(bool shared) { return shared || force_shared_ ? Shared() : own_; }
  // Reads the metrics of a record not yet measured, when a paint DC exists.
  void FillMetrics(FontInfo* info);
  void SetColour(std::uint32_t ResourceTables::*field, std::uint32_t colour, bool shared);
  // Kill focus (event and "killfocus") to the focus control, whose sender
  // is the control that takes the focus next; no focus control after.
  void DropFocus(CControlUI* next);
  // Delivers a record as a synchronous notification.
  void Deliver(UiNotifyMessage& msg);
  // WM_APP + 1: deletes the delayed clean-up controls, then delivers the
  // queued notifications (also those queued meanwhile).
  void DrainAsyncNotify();
  void DeleteTimer(int index);

  // The render engine's bitmaps of painted controls.
  void PaintControl(CControlUI* control, os::HDC dc, const os::RECT& rect, CControlUI* stop) override;

  // Callbacks of the control-tree walk: the control to stop at, or null.
  static CControlUI* RegisterControlName(CControlUI* control, void* data);
  static CControlUI* MatchControlAtPoint(CControlUI* control, void* data);
  static CControlUI* MatchControlShortcut(CControlUI* control, void* data);
  static CControlUI* MatchNextTabStop(CControlUI* control, void* data);
  static CControlUI* CollectUpdateNeeded(CControlUI* control, void* data);

  ResourceTables own_;
  CDpiScaler dpi_;
  os::HDC paint_dc_ = nullptr;
  os::HWND paint_window_ = nullptr;
  CShadowUI shadow_;
  std::vector<void*> font_memory_;  // AddFontMemResourceEx handles, removed with the manager
  bool layered_ = false;
  bool force_shared_ = false;
  bool use_gdiplus_text_ = false;
  os::POINT mouse_pos_{-1, -1};

  // Every manager bound to a window, for TranslateMessage.
  static CUIPtrArray& Managers();
  // WM_PAINT (the layout pass, then the plain or the layered path).
  bool OnPaint();
  void PaintLayeredFixup(const os::RECT& paint, const os::RECT& client);
  void PrintNativeWindows(const os::RECT& paint);
  void FreeOffscreen();
  // The drag of the armed picture (see EnableDragDrop).
  void DragControl();
  // Mouse routing of WM_MOUSEMOVE ... WM_MOUSELEAVE.
  bool RouteMouse(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, os::LRESULT& result);
  void ShowTooltip(CControlUI* control);
  // An event to a control with the last mouse position and a key state.
  void SendEvent(CControlUI* control, int type, os::WPARAM wParam, os::LPARAM lParam, os::WORD key_state,
                 wchar_t key = 0);
  // The first control (in tree order) that an Alt shortcut focuses.
  CControlUI* FindShortcutControl(wchar_t ch) const;
  // The control under the point when it belongs to this manager.
  CControlUI* OwnControlAt(os::POINT pt) const;

  CUIString name_;
  os::HDC offscreen_dc_ = nullptr;
  os::HBITMAP offscreen_bitmap_ = nullptr;
  std::uint32_t* offscreen_bits_ = nullptr;
  os::HDC background_dc_ = nullptr;
  os::HBITMAP background_bitmap_ = nullptr;
  std::uint32_t* background_bits_ = nullptr;
  os::HWND tooltip_window_ = nullptr;
  os::TOOLINFOW tool_info_{};
  CUIString tool_text_;  // the text tool_info_ points to
  int hover_time_ = 400;
  bool no_activate_ = false;
  bool show_update_rect_ = false;
  os::SIZE min_info_{};
  os::SIZE max_info_{};
  os::SIZE init_size_{};
  os::RECT size_box_{};
  os::SIZE round_corner_{};
  os::RECT caption_rect_{};
  bool first_layout_ = true;
  bool offscreen_paint_ = true;
  bool painting_ = false;
  std::uint8_t opacity_ = 255;
  bool layered_changed_ = false;
  CUIString layered_image_text_;
  DrawInfo layered_image_;
  bool mouse_tracking_ = false;
  bool mouse_captured_ = false;
  int text_rendering_hint_ = 0;
  bool in_manager_list_ = false;
  CUIPtrArray message_filters_;      // IMessageFilterUI*, not owned
  CUIPtrArray pre_message_filters_;  // IMessageFilterUI*, not owned
  CUIPtrArray accelerators_;         // ITranslateAccelerator*, not owned
  CUIPtrArray post_paint_;           // CControlUI*, not owned
  CUIPtrArray native_windows_;       // HWND, parallel to native_controls_
  CUIPtrArray native_controls_;      // CControlUI*, not owned

  CControlUI* root_ = nullptr;   // owned
  CControlUI* focus_ = nullptr;  // keyboard focus
  CControlUI* hover_ = nullptr;  // under the mouse
  CControlUI* click_ = nullptr;  // received the last press (capture target)
  CControlUI* key_ = nullptr;    // received the last key-down
  bool drag_drop_ = false;
  bool drag_armed_ = false;
  os::HBITMAP drag_bitmap_ = nullptr;  // owned: the armed control's picture
  std::function<bool(CControlUI*)> drag_hook_;
  bool update_needed_ = false;
  bool focus_needed_ = false;
  bool used_virtual_wnd_ = false;
  os::UINT last_timer_id_ = 0x1000;
  os::RECT layered_update_{};          // invalidated since the last layered paint
  CUIPtrArray notifiers_;              // INotifyUI*, not owned
  CUIPtrArray timers_;                 // TimerInfo*, owned
  CUIPtrArray async_notify_;           // UiNotifyMessage*, owned
  CUIPtrArray delayed_cleanup_;        // CControlUI*, owned
  CUIPtrArray found_controls_;         // scratch list of the layout pass
  CUIStringPtrMap name_map_{83};       // name -> CControlUI*, not owned
  CUIStringPtrMap option_groups_{83};  // group -> owned CUIPtrArray of options
  std::atomic<bool> async_notify_posted_{false};
};

}  // namespace DuiLib
