// The extended controls (lists, combo boxes, trees, menus, rich edit and the
// rest) that skins may name. The core never links against them: a program
// that shows skins calls RegisterExtendedControls once at start-up, before
// it builds a skin, and the control factory then creates them like the
// classes of the core.
#pragma once
#include <span>

#include "ui/window/control_classes.h"

namespace DuiLib {

// Every extended class by name. An entry's create function is null until
// its class is built here; the factory leaves such a name out, so a skin
// that names the class fails to build as with any unknown element.
std::span<const ControlClass> ExtendedControlClasses();

// Registers the extended classes with the process's control factory.
void RegisterExtendedControls();

}  // namespace DuiLib
