// The attributes of objects shared by every user of the machine.
#pragma once
#include "os/base/security.h"

// The machine's "shared by all users" object attributes (see os/base/security.h:
// owner and group of the machine root, not everybody), built once. Never
// null here; callers pass it on as the attributes of shared objects.
const os::SecurityAttributes* GetNullDaclSecurityAttributes();
