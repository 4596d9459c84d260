// The process-wide place where texts, image paths and skin file paths can
// be looked up by id. Nothing in the program fills its tables, so every
// lookup falls through: a text id is its own text (unless a text-query
// callback answers for it), and image and skin names are loaded as they
// are.
//
// Created on first use (thread-safe) and never destroyed; used on the UI
// thread.
#pragma once

#include "ui/base/ui_string.h"
#include "ui/base/ui_string_ptr_map.h"
#include "ui/render/query_control_text.h"

namespace DuiLib {

class CResourceManager {
 public:
  static CResourceManager* GetInstance();

  // The text stored under id; else the callback's answer for (id, type),
  // which is stored under the id from then on; else the id itself. A null
  // id gives the empty text. Controls use it for texts and tooltips given
  // as ids.
  CUIString GetText(const wchar_t* id, const wchar_t* type = nullptr);
  // The callback asked for ids without a stored text (null: none); not
  // owned, it must outlive its use here.
  void SetTextQueryCallback(IQueryControlText* callback) { query_ = callback; }
  // The path stored under name, or null.
  const wchar_t* GetImagePath(const wchar_t* name) const;
  const wchar_t* GetXmlPath(const wchar_t* name) const;

 private:
  CResourceManager() = default;

  // Data are owned CUIString texts.
  CUIStringPtrMap texts_{83};
  CUIStringPtrMap image_paths_{83};
  CUIStringPtrMap xml_paths_{83};
  IQueryControlText* query_ = nullptr;
};

}  // namespace DuiLib
