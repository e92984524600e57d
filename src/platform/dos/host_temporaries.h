#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

// Temporaries of GOBY and of its archiver programs. A name can be written by anyone
// (a user, another user, an archive that is unpacked), so a name proves nothing: each
// temporary is recorded when it is made, by device and inode, in a directory of the
// user's own state that only the user writes, together with the boot, the id and the
// start time of the process that made it. A sweep removes only a recorded entry that
// is still that inode, of a process now gone.
namespace goby {

// Under $TMPDIR: the host-form list copies a program start hands over, and the
// temporary directories of the archiver programs' tools. Beside an archive: the
// programs' stage directories and the files they write before a rename.
inline constexpr std::string_view list_copies_prefix = "goby-lists",
                                  archiver_temporaries_prefix = "goby-archiver",
                                  stage_prefix = ".goby-stage";

// $TMPDIR when it is an absolute path, else /tmp.
std::string temporary_root();

// The records of the user's temporaries, in the state directory; empty when there is
// none the user alone may write.
std::string temporaries_record_directory();

// Where this process records its temporaries and as whom: found once for many.
struct TemporaryRecords {
    std::string directory;  // empty: nothing is recorded
    std::string maker;      // this boot, this process and its start
    static TemporaryRecords of_process();
};

// A new directory "PREFIX-PID-XXXXXX" in parent, made exclusively with mode 0700 and
// recorded; its host path, or empty with errno set.
std::string make_own_directory(const std::string& parent, std::string_view prefix);

// A new file "PREFIX-PID-XXXXXX" in the directory dir_fd opens (host path dir_path),
// made exclusively with the mode and recorded; its descriptor (name set), or -1 with
// errno set.
int make_own_file(const TemporaryRecords& records, int dir_fd, const std::string& dir_path,
                  std::string_view prefix, mode_t mode, std::string& name);

// Records an entry this process has just made at host_path (made: its lstat).
void record_own_temporary(const TemporaryRecords& records, const std::string& host_path,
                          const struct stat& made);

// Drops the record of an entry of this process that is gone or is a temporary no more
// (renamed into place).
void forget_own_temporary(const TemporaryRecords& records, const struct stat& made);

// Removes a temporary of this process, all it holds, and its record.
void remove_own_temporary(const std::string& host_path);

// Removes what the user's processes now gone recorded and left, and those records. No
// link is followed; an entry that is another inode now, or another user's, stays.
void remove_dead_temporaries();

// Removes a host entry and, for a directory, everything below it, following no link.
void remove_host_tree(const std::string& host_path);

}  // namespace goby
