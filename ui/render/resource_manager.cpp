/*
 * Looks up texts and paths by id in the single process-wide manager's string tables. For texts it
 * falls back to the text-query callback and keeps each answer for later calls.
 */
#include "ui/render/resource_manager.h"

namespace DuiLib {
namespace {

const wchar_t* TextOf(const CUIStringPtrMap& map, const wchar_t* key) {
  const auto* text = static_cast<const CUIString*>(map.Find(key));
  return text ? text->GetData() : nullptr;
}

}  // namespace

CResourceManager* CResourceManager::GetInstance() {
  // A function-local static pointer: the object is made on the first call and never deleted, so
  // the pointer stays valid until the process ends.
  static CResourceManager* const instance = new CResourceManager();
  return instance;
}

CUIString CResourceManager::GetText(const wchar_t* id, const wchar_t* type) {
  if (!id) return CUIString();
  // A stored text wins, so the callback is asked only about an id that is not stored yet.
  if (const wchar_t* text = TextOf(texts_, id)) return CUIString(text);
  const wchar_t* answer = query_ ? query_->QueryControlText(id, type) : nullptr;
  if (!answer) return CUIString(id);
  auto* stored = new CUIString(answer);
  // If the table refuses the new text, it is copied out and the heap text freed, so nothing leaks
  // and the answer is still returned.
  if (!texts_.Insert(id, stored)) {
    // A table that takes nothing more: the answer still counts this time.
    CUIString copy(*stored);
    delete stored;
    return copy;
  }
  // The caller gets a copy; the stored text stays owned by texts_.
  return *stored;
}

const wchar_t* CResourceManager::GetImagePath(const wchar_t* name) const { return TextOf(image_paths_, name); }

const wchar_t* CResourceManager::GetXmlPath(const wchar_t* name) const { return TextOf(xml_paths_, name); }

}  // namespace DuiLib
