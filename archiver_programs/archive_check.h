#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "archiver_programs/archive_readers.h"
#include "archiver_programs/plan.h"

// The rules every writing run of the programs keeps, whatever the tool: the new archive
// is tested in full and must still hold what the old one held before it takes the old
// one's place, and an original is deleted only when the archive holds its content.
namespace goby::archivers {

// The file an archive's path names: where a link points, else the path itself; none
// when a link on the way may not be followed (another user's in a sticky, world-writable
// directory), as GOBY's own saves follow none.
std::optional<std::string> archive_target(const std::string& archive);

// The host command that tests every member of an archive, CRCs included; arc_entries:
// an ARC archive's headers, which say whether arc can decode all of it.
HostCommand full_test_command(ArchiveKind kind, const std::string& path,
                              const std::vector<ArcEntry>& arc_entries);

// The old members the new archive lacks, leaving out those the line deleted (by name,
// or for ARC by DOS mask).
std::vector<std::string> lost_members(ArchiveKind kind, const std::vector<Member>& old_members,
                                      const std::vector<Member>& new_members,
                                      const std::vector<std::string>& removed);

// Whether the archive holds a member of that name whose size and checksum are those
// of the file's content as it is now.
bool holds_content(ArchiveKind kind, const std::vector<Member>& members, const std::string& stored,
                   const std::string& path);

// The new archive takes the place of the old at target: with the old one's owner,
// group and mode where the process may set them (and times, when kept), or as a new
// file of the user (0666 less the umask).
bool replace_archive(const std::string& staged, const std::string& target,
                     const std::optional<struct stat>& old, bool keep_time, std::string& failure);

// A new file to with the whole of from, its mode and times (its owner where the process
// may give it); the errno's text when it cannot be made whole (a full disk says so),
// and nothing of it is left.
bool copy_whole_file(const std::string& from, const std::string& to, std::string& failure);

// The old archive kept under backup, only where that names no file.
bool keep_backup(const std::string& target, const std::string& backup, std::string& failure);

}  // namespace goby::archivers
