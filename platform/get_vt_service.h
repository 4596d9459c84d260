// The "GET_VT" service of the machine's service table.
#pragma once

// Stops and deletes the service "GET_VT". False when the service manager
// (full access: needs elevation) or the service cannot be opened.
bool RemoveGetVtService();
