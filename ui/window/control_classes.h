// The control classes the factory knows, by class name.
//
// Each entry's create function makes a new control of the class that
// belongs to no manager and no parent yet (null when allocation fails). An
// entry whose create function is null names a class that is not built yet:
// the factory leaves it out. The classes of the core are listed in
// control_classes.cpp; the extended controls (ui/ext) list theirs and
// register them when the program calls RegisterExtendedControls.
#pragma once
#include <span>

namespace DuiLib {

class CControlUI;
using CreateControlFn = CControlUI* (*)();

struct ControlClass {
  const wchar_t* name;  // "CButtonUI"
  CreateControlFn create;
};

// A skin element name that stands for a class: registered as "C<alias>UI"
// with the class's create function, after every class.
struct ControlAlias {
  const wchar_t* alias;       // "HBox"
  const wchar_t* class_name;  // "CHorizontalLayoutUI"
};

std::span<const ControlClass> CoreControlClasses();
std::span<const ControlAlias> ControlAliases();

}  // namespace DuiLib
