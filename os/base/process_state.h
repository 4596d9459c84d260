// Process-wide state that a process builds once and keeps (a first-use
// cache, an action taken once per process) can say how to go back to what
// a new process finds. The programs never go back: each run is a process of
// its own. A host that runs many independent runs one after the other in
// one process (the test runner, between tests) calls ResetProcessState.
#pragma once
#include <functional>

namespace os {

// Adds a reset; resets run in the order they were added. Typically added
// where the state is made (a function-local static), so state a process
// never made is never reset.
void AddProcessStateReset(std::function<void()> reset);

// Runs every reset added so far. Not meant to race with users of the state.
void ResetProcessState();

}  // namespace os
