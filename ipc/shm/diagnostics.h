// Where the channel layer's diagnostic lines go. Failures go to the
// standard error stream and notices to standard output, each line ending
// in a newline, unless the program hands them to a sink of its own (the
// installer: its log, since nobody reads its standard streams).
#pragma once
#include <fmt/core.h>

#include <string>
#include <string_view>
#include <utility>

namespace ipc::shm {

enum class diag_kind { failure, notice };
// Gets one line without its newline; called on the thread that met it.
using diag_sink = void (*)(diag_kind kind, std::string_view line);

// Sets the sink; nullptr gives the lines to the standard streams again.
void set_diag_sink(diag_sink sink);

void write_diag(diag_kind kind, const std::string& line);

template <class... Args>
void diag_fail(fmt::format_string<Args...> format, Args&&... args) {
  write_diag(diag_kind::failure, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void diag_notice(fmt::format_string<Args...> format, Args&&... args) {
  write_diag(diag_kind::notice, fmt::format(format, std::forward<Args>(args)...));
}

// A send to a channel that no receiver listens on is the normal case for a
// peer that is not running: the failed send is noted once per channel (name
// and namespace) until a later send finds a receiver there again.
void note_no_receiver(const std::string& name, bool global);
void note_receivers(const std::string& name, bool global);

}  // namespace ipc::shm
