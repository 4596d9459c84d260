// Named mutexes held for the life of the process: the single-instance guard
// rests on them. Never throws.
#pragma once
#include <map>
#include <mutex>
#include <string>

#include "os/base/handle.h"

// Named mutexes held by this process: full name (with any "Global\" prefix)
// -> handle. Touched only under g_named_mutex_lock.
extern std::map<std::string, os::HANDLE> g_named_mutex_handles;
extern std::mutex g_named_mutex_lock;

// Takes the named mutex ("Global\" + name when global) and keeps it until
// ReleaseNamedMutex or the end of the process. True when another holder has
// it (or this process holds it already, or it cannot be taken at all: the
// single-instance guard fails safe), false when this process now holds it.
// A mutex whose holder died (abandoned) is taken over.
bool HoldNamedMutex(const std::string& name, bool global);
// True when this process held that mutex and has now released it.
bool ReleaseNamedMutex(const std::string& name, bool global);
