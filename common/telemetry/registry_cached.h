// A report-time value kept until the registry changes: for the getters
// whose value comes from registry values alone (with what the process set
// once, such as the product's keys). The first call computes; later calls
// give the kept text while the registry's change stamp (os/registry/
// change_stamp.h) is the one taken before that computation, so a value that
// any process writes is seen by the next call after the write. A process
// state reset forgets every kept value.
//
// The returned getter may run on several threads at once.
#pragma once
#include <functional>
#include <string>

namespace param {

std::function<std::string()> UntilRegistryChanges(std::function<std::string()> compute);

}  // namespace param
