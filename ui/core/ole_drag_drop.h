// The library's drag-and-drop objects: the drop target the paint manager
// derives from, the data object with its format enumerator, and the drop
// source. Reference counts are plain integers (every call comes on the UI
// thread). The data object, the enumerator and the drop source delete
// themselves when their count reaches 0; the drop target never does (the
// paint manager it is part of ends its life).
#pragma once
#include <vector>

#include "ui/core/ole_types.h"

namespace DuiLib {

class CIDropTarget : public ole::IDropTarget {
 public:
  CIDropTarget();
  virtual ~CIDropTarget();
  CIDropTarget(const CIDropTarget&) = delete;
  CIDropTarget& operator=(const CIDropTarget&) = delete;

  ole::HRESULT QueryInterface(ole::REFIID iid, void** object) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;
  ole::HRESULT DragEnter(ole::IDataObject* data, std::uint32_t key_state, ole::POINTL pt,
                         std::uint32_t* effect) override;
  ole::HRESULT DragOver(std::uint32_t key_state, ole::POINTL pt, std::uint32_t* effect) override;
  ole::HRESULT DragLeave() override;
  ole::HRESULT Drop(ole::IDataObject* data, std::uint32_t key_state, ole::POINTL pt, std::uint32_t* effect) override;
  // The dropped item; true when the medium may be released, false when the
  // callee keeps it.
  virtual bool OnDrop(ole::FORMATETC* format, ole::STGMEDIUM* medium, std::uint32_t* effect) = 0;

  // Narrows *effect (the effects the source allows) to the one the keys
  // ask for; false when that is none.
  bool ChooseDropEffect(std::uint32_t key_state, std::uint32_t* effect) const;
  // Formats taken, in order of preference.
  void AddSupportedFormat(const ole::FORMATETC& format) { formats_.push_back(format); }
  void SetTargetWnd(os::HWND hwnd) { target_wnd_ = hwnd; }
  os::HWND GetTargetWnd() const { return target_wnd_; }

 private:
  os::HWND target_wnd_ = nullptr;
  int ref_count_ = 0;
  bool allow_drop_ = false;
  ole::IDropTargetHelper* helper_ = nullptr;  // owned reference
  std::vector<ole::FORMATETC> formats_;
  const ole::FORMATETC* supported_ = nullptr;  // into formats_
};

class CIDropSource;

class CIDataObject final : public ole::IDataObject {
 public:
  explicit CIDataObject(CIDropSource* source);
  CIDataObject(const CIDataObject&) = delete;
  CIDataObject& operator=(const CIDataObject&) = delete;

  ole::HRESULT QueryInterface(ole::REFIID iid, void** object) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;
  ole::HRESULT GetData(ole::FORMATETC* format, ole::STGMEDIUM* medium) override;
  ole::HRESULT GetDataHere(ole::FORMATETC* format, ole::STGMEDIUM* medium) override;
  ole::HRESULT QueryGetData(ole::FORMATETC* format) override;
  ole::HRESULT GetCanonicalFormatEtc(ole::FORMATETC* in, ole::FORMATETC* out) override;
  // Without release the data object stores a duplicate; with it, it takes
  // the medium over.
  ole::HRESULT SetData(ole::FORMATETC* format, ole::STGMEDIUM* medium, bool release) override;
  ole::HRESULT EnumFormatEtc(std::uint32_t direction, ole::IEnumFORMATETC** out) override;
  ole::HRESULT DAdvise(ole::FORMATETC* format, std::uint32_t flags, void* sink, std::uint32_t* connection) override;
  ole::HRESULT DUnadvise(std::uint32_t connection) override;
  ole::HRESULT EnumDAdvise(void** out) override;

  static void DuplicateMedium(ole::STGMEDIUM* destination, const ole::STGMEDIUM* source, const ole::FORMATETC* format);

 private:
  ~CIDataObject();
  CIDropSource* source_;  // not owned
  int ref_count_ = 0;
  std::vector<ole::FORMATETC*> formats_;  // owned
  std::vector<ole::STGMEDIUM*> media_;    // owned, parallel
};

class CIDropSource final : public ole::IDropSource {
 public:
  CIDropSource() = default;
  CIDropSource(const CIDropSource&) = delete;
  CIDropSource& operator=(const CIDropSource&) = delete;

  ole::HRESULT QueryInterface(ole::REFIID iid, void** object) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;
  ole::HRESULT QueryContinueDrag(bool escape_pressed, std::uint32_t key_state) override;
  ole::HRESULT GiveFeedback(std::uint32_t effect) override;
  bool IsDropped() const { return dropped_; }

 private:
  ~CIDropSource() = default;
  int ref_count_ = 0;
  bool dropped_ = false;
};

class CEnumFormatEtc final : public ole::IEnumFORMATETC {
 public:
  explicit CEnumFormatEtc(const std::vector<ole::FORMATETC>& formats);
  explicit CEnumFormatEtc(const std::vector<ole::FORMATETC*>& formats);
  CEnumFormatEtc(const CEnumFormatEtc&) = delete;
  CEnumFormatEtc& operator=(const CEnumFormatEtc&) = delete;

  ole::HRESULT QueryInterface(ole::REFIID iid, void** object) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;
  ole::HRESULT Next(std::uint32_t count, ole::FORMATETC* out, std::uint32_t* fetched) override;
  ole::HRESULT Skip(std::uint32_t count) override;
  ole::HRESULT Reset() override;
  ole::HRESULT Clone(ole::IEnumFORMATETC** out) override;

 private:
  ~CEnumFormatEtc() = default;
  int ref_count_ = 0;
  std::vector<ole::FORMATETC> formats_;
  std::size_t index_ = 0;
};

}  // namespace DuiLib
