#pragma once

#include <sys/types.h>

#include <functional>
#include <initializer_list>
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

// What a sweep may remove: files only (where our temporaries are files, among the
// user's own), or directories too, each with all it holds.
enum class Sweep { files, files_and_directories };

// Removes the entries of dir that owner_of names a process for, when that process is
// gone and the user owns the entry. No link is followed: a link itself is removed.
// Never the entries of this process.
void remove_dead_entries(const std::string& dir,
                         const std::function<pid_t(std::string_view name)>& owner_of, Sweep sweep);

// remove_dead_entries, directories too, for the names "PREFIX-PID-..." of any of the
// prefixes.
void remove_dead_temporaries(const std::string& dir,
                             std::initializer_list<std::string_view> prefixes);

// Removes a host entry and, for a directory, everything below it, following no link.
void remove_host_tree(const std::string& host_path);

}  // namespace goby
