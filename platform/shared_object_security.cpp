#include "platform/shared_object_security.h"

// Forwards to the os layer's shared-object security attributes, unchanged.
const os::SecurityAttributes* GetNullDaclSecurityAttributes() { return os::GetSharedObjectSecurityAttributes(); }
