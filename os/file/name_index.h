// The case-insensitive name lookup under the path mapper, with a per-folder
// index so that the cost of one lookup does not grow with the folder.
// Internal to os/file.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace os::name_index {

// The name of an entry of dir that equals name without case (ASCII case, as
// the layer compares names); nothing when there is none. An exact match is
// tried first; otherwise the folder's index answers, and it is rebuilt when
// the folder changed behind the layer's back (its identity, size or
// modification time differs from when it was read; a change made within the
// same tick of the file system's clock as the last one can go unseen until
// the next). Thread-safe.
std::optional<std::string> Find(const std::filesystem::path& dir, const std::string& name);

// Find for a caller that knows the exact name is not in dir and has just
// read dir's stat (which must describe a folder): only the index answers.
std::optional<std::string> FindInFolder(const std::string& dir, const struct stat& dir_stat, const std::string& name);

// The layer created or removed an entry at host_path: an index of its folder
// takes the change and the folder's new modification time, so that its own
// writes do not make the index be read again. Thread-safe.
void NoteAdded(const std::filesystem::path& host_path);
void NoteRemoved(const std::filesystem::path& host_path);
// NoteAdded for a change the layer makes many times in a row in one folder
// (a pending file taking its name): the folder's stamp is not read again
// after it. The next lookup takes a modification time that lies between the
// index's last look at the folder and the end of the change as the layer's
// own (the clock has to step for a later change to show, so a change made
// behind the layer's back within that step can go unseen until the folder
// changes again, as with a change in the same tick as the last one). A
// folder whose time fits no such window once (its file system keeps another
// clock, or others write there as well) goes back to the stamp being read
// after every change.
void NoteAddedInRun(const std::filesystem::path& host_path);
// The layer renamed an entry: NoteRemoved(from) and NoteAdded(to), with one
// look at the folder when both are in the same one.
void NoteMoved(const std::filesystem::path& from, const std::filesystem::path& to);
// The layer removed or moved the folder at host_path: the indexes of it and
// of every folder below it are dropped (a folder made later at that place is
// read afresh even if the file system gives it the same identity).
void ForgetTree(const std::filesystem::path& host_path);

// How many folder listings the index has made in this process (for tests and
// diagnostics).
std::uint64_t FolderReads();

}  // namespace os::name_index
