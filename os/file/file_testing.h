// Switches of the file service for its own tests. Internal to os/file.
#pragma once

namespace os::file_testing {

// Makes CreatePendingFileW take the path of a file system without nameless
// files (a side name) while on, wherever the file is.
void UseSideNamesForPendingFiles(bool on);

}  // namespace os::file_testing
