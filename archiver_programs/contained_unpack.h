#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archiver_programs/plan.h"

// Unpacking that writes nothing outside its directory: the tool unpacks into a fresh
// staging directory inside it, where nothing of the user's is, and the program moves
// each file in, checked against the archive's size and CRC, following no link below
// the chosen directory (that one may itself be a link) and making none.
namespace goby::archivers {

// A stored name that would land outside the directory: absolute, with a drive, or
// with a ".." part ("/" and "\" both separate parts).
bool climbs_out(std::string_view name);

// Where a member is unpacked inside the directory, whatever its stored name: a leading
// "/", a drive and every "." and ".." part are dropped ("/" and "\" both separate
// parts), as unzip does; every other byte of the name is kept.
struct InsideName {
    std::string path;      // "/" between its parts; empty when nothing is left
    bool dropped = false;  // a part was dropped: the member is named in a line
    bool operator==(const InsideName&) const = default;
};
InsideName inside_name(std::string_view stored);

// The lines that say what the rule did with a member, alike in every format.
std::string dropped_parts_line(std::string_view stored, std::string_view path);
std::string no_name_left_line(std::string_view stored);
std::string second_member_line(std::string_view stored);

struct UnpackOutcome {
    std::vector<std::string> lines;  // one per member not unpacked, and why
    bool failed = false;             // a member failed its check or could not be placed
    bool partly = false;             // a member was passed over by rule (a link, a name)
    std::size_t kept = 0;            // existing files left as they were
};

// Moves what the tool left in stage into the unpack's destination, each file checked
// against its member's size and CRC first; with every_member, a member the tool did
// not unpack is named. ask: whether to replace an existing file, for Existing::ask.
UnpackOutcome move_into(const std::string& stage, const Unpack& unpack, ArchiveKind kind,
                        const std::function<bool(const std::string&)>& ask);

}  // namespace goby::archivers
