// Permissions of the machine's shared objects.
//
// Objects that several processes of one machine share (named kernel objects
// of the "Global\" namespace, shared-memory files, lock files, the registry
// database) are files below the machine root. The installer asks for them to
// be "shared by all users". Giving literally everybody full access would let
// any local account create the installer's single-instance mutex first and
// hold it, so that the installer never starts again. On this machine the
// "shared by all users" attributes therefore mean:
//
//  - The users of a machine are the owner of the machine root folder and the
//    members of that folder's group. The installer (elevated: euid 0) and the
//    platform's programs (the user who owns the root) are both among them.
//  - A shared object file is created with mode 0660 (owner and group read and
//    write, nothing for others, whatever the umask) and is given the group of
//    the machine root; a file created by root is handed to the root folder's
//    owner as well, so that the platform's unelevated programs can use what
//    the elevated installer made. Folders made for shared objects get 02770
//    (set-gid, so the group carries down).
//  - An existing shared object file is trusted only when it is owned by the
//    calling user, by root or by the owner of the machine root, and others
//    cannot write it. An untrusted file is a squatter's: OpenSharedObjectFile
//    removes it and creates a fresh one in its place (or reports it missing
//    when asked only to open), so a squatter cannot block the machine's own
//    processes for good.
//  - Files are never opened through a symbolic link.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>

#include "os/base/error.h"

namespace os {

inline constexpr mode_t kSharedObjectFileMode = 0660;
inline constexpr mode_t kSharedObjectDirMode = 02770;

// The stand-in for a SECURITY_ATTRIBUTES record whose descriptor grants
// access to "everybody": on this machine, everybody of the machine (see
// above). length is 24 as on Windows; the handle is not inheritable.
struct SecurityAttributes {
  DWORD length = 24;
  bool inherit_handle = false;
  mode_t file_mode = kSharedObjectFileMode;
  mode_t dir_mode = kSharedObjectDirMode;
};

// The one process-wide "shared by all users" attributes, built once.
const SecurityAttributes* GetSharedObjectSecurityAttributes() noexcept;

// True when an existing object file may be used (see the rules above).
bool IsTrustedSharedObject(const std::filesystem::path& host_path) noexcept;
bool IsTrustedSharedObjectFd(int fd) noexcept;

// Makes sure the folder and its missing parents exist; the folders made get
// kSharedObjectDirMode and the machine root's group. False (last error set)
// when the folder cannot be made.
bool EnsureSharedObjectDir(const std::filesystem::path& host_dir) noexcept;

// Opens a shared object file for reading and writing (O_CLOEXEC, never
// through a symbolic link). With create, a missing file is created by the
// rules above and *created (when given) is set; an untrusted existing file is
// replaced. Without create, a missing or untrusted file gives -1 with
// ERROR_FILE_NOT_FOUND. Other failures give -1 with the mapped errno. The
// parent folder must exist.
int OpenSharedObjectFile(const std::filesystem::path& host_path, bool create, bool* created = nullptr) noexcept;

}  // namespace os
