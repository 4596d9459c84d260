// Maps the class names of skin elements to the constructors of the control
// classes. The dialog builder forms the class name of an element as
// "C<element>UI" and asks the factory for it; names are lower-cased on the
// way in, so case does not matter in skins.
//
// One per process, created on first use (thread-safe) with the classes of
// the core and then the aliases registered, never destroyed; libraries
// above the core (the extended controls) register their own classes in it
// at start-up. Used on the UI thread.
#pragma once
#include <initializer_list>
#include <map>
#include <span>

#include "ui/base/ui_string.h"
#include "ui/window/control_classes.h"

namespace DuiLib {

class CControlFactory {
 public:
  static CControlFactory* GetInstance();
  virtual ~CControlFactory();

  // A new control of the named class, or null for a name not registered.
  CControlUI* CreateControl(const wchar_t* class_name) const;
  // Registers the lower-cased name unless it is registered already (the
  // first create function stays). A null create function is not registered.
  void RegisterControl(const wchar_t* class_name, CreateControlFn create);

 protected:
  // Registers the classes in order, then every alias whose class is
  // registered.
  CControlFactory(std::initializer_list<std::span<const ControlClass>> class_tables,
                  std::span<const ControlAlias> aliases);

 private:
  struct Less {
    bool operator()(const CUIString& a, const CUIString& b) const { return a.Compare(b.GetData()) < 0; }
  };
  std::map<CUIString, CreateControlFn, Less> classes_;
};

}  // namespace DuiLib
