/*
 * Builds the process-wide map from lower-cased class names to create functions and answers lookups
 * in it. Class tables are registered first and aliases after them, because an alias copies the
 * create function of a class that is already registered.
 */
#include "ui/window/control_factory.h"

namespace DuiLib {

CControlFactory* CControlFactory::GetInstance() {
  static CControlFactory* const instance = new CControlFactory({CoreControlClasses()}, ControlAliases());
  return instance;
}

CControlFactory::CControlFactory(std::initializer_list<std::span<const ControlClass>> class_tables,
                                 std::span<const ControlAlias> aliases) {
  for (const auto& table : class_tables) {
    // Tables are read in order, and the first registration of a name is kept, so for a duplicate
    // name the earlier table wins.
    for (const ControlClass& entry : table) RegisterControl(entry.name, entry.create);
  }
  for (const ControlAlias& alias : aliases) {
    CUIString key(alias.class_name);
    key.MakeLower();
    const auto found = classes_.find(key);
    // An alias whose class is not registered is skipped.
    if (found == classes_.end()) continue;
    CUIString name;
    // For example "TabBox" becomes "CTabBoxUI", stored as "ctabboxui".
    name.Format(L"C%sUI", alias.alias);
    RegisterControl(name.GetData(), found->second);
  }
}

CControlFactory::~CControlFactory() = default;

CControlUI* CControlFactory::CreateControl(const wchar_t* class_name) const {
  if (!class_name) return nullptr;
  CUIString key(class_name);
  key.MakeLower();
  const auto found = classes_.find(key);
  // Each call runs the create function, so every call returns a new control.
  return found == classes_.end() ? nullptr : found->second();
}

void CControlFactory::RegisterControl(const wchar_t* class_name, CreateControlFn create) {
  if (!class_name || !create) return;
  CUIString key(class_name);
  key.MakeLower();
  // emplace leaves an existing key untouched, so a second registration of a name does nothing.
  classes_.emplace(key, create);
}

}  // namespace DuiLib
