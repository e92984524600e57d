#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archiver_programs/plan.h"
#include "platform/dos/host_temporaries.h"

// Unpacking that writes nothing outside its directory, following no link below the
// chosen directory (that one may itself be a link) and making none: a tool unpacks into
// a fresh staging directory inside it, where nothing of the user's is, and the program
// moves each file in, checked against the archive's size and CRC; or the program
// writes each member itself, beside its place, and puts it there once checked.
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

// Whether to replace the existing file shown, for Existing::ask.
using AskReplace = std::function<bool(const std::string&)>;
// Asks on the terminal as unzip asks, whose answers users know: All and None end the
// asking. Each asker made keeps its own answers.
AskReplace ask_as_unzip();

// A member written into the destination as it is read: under a temporary name beside
// its place and under its own only once whole and checked, so that no member stands
// half written or unchecked under its name. The destination is opened once, as it is
// when the writer is made; directories on the way are made, none reached through a
// link; what is in a member's place is replaced only as existing says.
class ContainedWriter {
  public:
    ContainedWriter(const std::string& destination, Existing existing, AskReplace ask);
    ~ContainedWriter();  // a file begun and not finished is removed
    ContainedWriter(const ContainedWriter&) = delete;
    ContainedWriter& operator=(const ContainedWriter&) = delete;

    // The errno of opening the destination; 0 when it is open.
    int destination_error() const { return destination_error_; }

    // refused: its way or its place does not take it (a link or not a directory on the
    // way, a directory that cannot be made, a directory in its place); failed: the file
    // cannot be made. A line in outcome() says why.
    enum class Begin { writing, kept, refused, failed };
    // path: inside_name's, never empty; shown: the member's name for the lines.
    Begin begin(const std::string& path, const std::string& shown, std::int64_t mtime,
                unsigned mode);
    bool write(std::string_view bytes);  // false: the file is dropped and a line says why
    // Puts the file under its name; kept: a file appeared there meanwhile and stays.
    enum class Finish { placed, kept, failed };
    Finish finish();
    void abandon();  // drops it: the member failed its checks
    // False when it cannot be made (and a line says why).
    bool make_directory(const std::string& path, const std::string& shown);

    UnpackOutcome& outcome() { return out_; }

  private:
    void fail(const std::string& shown, const std::string& why);

    std::string destination_;
    int destination_fd_;
    int destination_error_;  // the errno of that open, so initialised right after it
    Existing existing_;
    AskReplace ask_;
    UnpackOutcome out_;
    int directory_ = -1;  // of the file being written
    std::string temp_, leaf_, shown_;
    int fd_ = -1;
    bool replacing_ = false;
    std::int64_t mtime_ = 0;
    TemporaryRecords records_ = TemporaryRecords::of_process();
    struct stat made_ {};  // of the temporary being written
};

// Moves what the tool left in stage into the unpack's destination, each file checked
// against its member's size and CRC first; with every_member, a member the tool did
// not unpack is named. ask: whether to replace an existing file, for Existing::ask.
UnpackOutcome move_into(const std::string& stage, const Unpack& unpack, ArchiveKind kind,
                        const AskReplace& ask);

}  // namespace goby::archivers
