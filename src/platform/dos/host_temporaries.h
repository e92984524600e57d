#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

// Temporaries of GOBY and of its archiver programs carry the id of the process that
// made them ("PREFIX-PID-..."), so that those a killed run left behind can be told
// from those of a run still going, and removed.
namespace goby {

// Under $TMPDIR: the host-form list copies a program start hands over, and the
// temporary directories of the archiver programs' tools. Beside an archive: the
// programs' stage directories.
inline constexpr std::string_view list_copies_prefix = "goby-lists",
                                  archiver_temporaries_prefix = "goby-archiver",
                                  stage_prefix = ".goby-stage";

// $TMPDIR when it is an absolute path, else /tmp.
std::string temporary_root();

// A new directory "PREFIX-PID-XXXXXX" in parent, made exclusively with mode 0700; its
// host path, or empty with errno set.
std::string make_own_directory(const std::string& parent, std::string_view prefix);

// The process named in "PREFIX-PID-..."; 0 for any other name.
pid_t process_in_name(std::string_view name, std::string_view prefix);

// True only when no process has that id (kill says ESRCH): a process of another user
// counts as alive.
bool process_gone(pid_t pid);

// Removes the entries of dir that owner_of names a process for, when that process is
// gone and the user owns the entry; a directory goes with all it holds. No link is
// followed: a link itself is removed. Never the entries of this process.
void remove_dead_entries(const std::string& dir,
                         const std::function<pid_t(std::string_view name)>& owner_of);

// remove_dead_entries for the names "PREFIX-PID-...".
void remove_dead_temporaries(const std::string& dir, std::string_view prefix);

// Removes a host entry and, for a directory, everything below it, following no link.
void remove_host_tree(const std::string& host_path);

}  // namespace goby
