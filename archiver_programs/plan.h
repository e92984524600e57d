#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What an archiver program is to do on the host, worked out before anything runs:
// the host tools' argument vectors and the few steps around them that the tools
// cannot be trusted with (staging 8.3 names, deleting moved originals, checks).
namespace goby::archivers {

struct HostCommand {
    std::vector<std::string> argv;  // argv[0] is the tool's name, looked up on PATH
    std::string directory;          // where it runs; empty: where the program runs
    bool in_stage = false;          // runs in the staging directory instead
    bool terminal_input = false;    // keeps the terminal on stdin; else /dev/null
    // The tool's switch for where its temporary files go (zip's -b). It is given the
    // staging directory, beside the archive, so that whatever a tool ended by a signal
    // leaves there goes with it.
    std::string temp_switch{};
    std::vector<int> success_codes{0};
    // What the tool is there for, named when it is missing ("PAK's own method").
    std::string needed_for{};
    bool operator==(const HostCommand&) const = default;
};

// A file shown to a tool under another name (an ARC 8.3 name, an LHA base name).
struct StageEntry {
    std::string source;  // host path
    std::string name;    // name inside the staging directory
    // Times outside the DOS range (1980-01-01 .. 2107-12-31) are clamped into it, on a
    // copy: a tool that stores DOS dates would wrap them (1970 came back as 2098).
    bool dos_times = false;
    bool operator==(const StageEntry&) const = default;
};

// An original that a move deletes once the archive holds it.
struct MovedFile {
    std::string path;    // host path
    std::string stored;  // the member name it must have in the archive
    bool operator==(const MovedFile&) const = default;
};

enum class ArchiveKind { zip, arc, lzh, zoo };

// A file an LZH or ZOO line takes, under the member name it gets.
struct ArchiveFile {
    std::string path;        // host path
    std::string stored;      // the member's name, "/" between its parts
    std::string short_name;  // ZOO: the 8.3 name GOBY shows for the file
    bool operator==(const ArchiveFile&) const = default;
};

// What an LZH or ZOO line asks of the archive, which the program reads and writes itself.
enum class OwnCommand { add, update, freshen, remove, comment, rewrite, list, test, extract };
struct OwnArchiveRun {
    OwnCommand command = OwnCommand::list;
    bool move = false;                 // each original deleted once the archive holds it
    std::vector<ArchiveFile> files;    // add, update, freshen
    std::vector<std::string> members;  // names or masks: remove, comment, extract (none: all)
    std::string destination;           // extract
    bool overwrite = false;            // extract: existing files are replaced
    bool ask = false;                  // a terminal to ask before replacing one
    bool pack = false;                 // ZOO: members marked deleted are dropped
    bool keep_backup = false;          // ZOO: the old archive kept as NAME.BAK
    bool fix_date = false;             // ZOO: the archive dated as its newest member
    bool quiet = false;                // ZOO: only what goes wrong is said
    bool operator==(const OwnArchiveRun&) const = default;
};

// The ZIP listing, which the program prints itself.
enum class ListOrder { archive, date, extension, name, percentage, size };
struct ZipListing {
    bool brief = false;
    bool comments = false;
    bool reverse = false;
    ListOrder order = ListOrder::archive;
    bool operator==(const ZipListing&) const = default;
};

// An unpacking: every command runs in a fresh staging directory inside the
// destination, whose files the program then moves in itself.
enum class Existing { keep, replace, ask, newer, freshen };
// What the programs check of a member: its name as stored ("/" between parts), its size
// and checksum.
struct Member {
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool link = false;  // a symbolic link (ZIP members made on Unix)
    bool operator==(const Member&) const = default;
};
struct Unpack {
    std::string destination;
    Existing existing = Existing::keep;
    std::vector<Member> members;  // every member that may be unpacked
    bool every_member = false;    // all of them were asked for
    bool operator==(const Unpack&) const = default;
};

// A PKUNZIP line the program carries out itself, reading the archive through libarchive.
enum class ZipReadCommand { test, screen, unpack };
struct ZipReading {
    ZipReadCommand command = ZipReadCommand::test;
    std::vector<std::string> members;  // masks of the stored names; none: every member
    std::string destination;           // unpack
    Existing existing = Existing::keep;
    bool operator==(const ZipReading&) const = default;
};

// ARC and PAK: a member of the copy of the archive the tools are given in place of the
// archive itself, so that no stored name reaches them (arc refuses a whole archive for
// one name that climbs out, and asks about a second member of a name for ever).
struct CopiedMember {
    std::uint64_t offset = 0;  // of its header in the archive
    std::uint64_t length = 0;  // its header and data
    std::string name;          // its name in the copy
    // Unpacking: the name the tool's file is given in the stage, when not that one.
    std::string unpacked_as;
    bool operator==(const CopiedMember&) const = default;
};

struct Plan {
    std::vector<std::string> notes;   // one line each, shown before the run
    std::vector<std::string> errors;  // named files that could not be taken; exit non-zero
    bool refused = false;             // nothing runs; the errors say why
    bool usage = false;               // print the usage and end
    std::string archive;              // host path of the archive
    ArchiveKind kind = ArchiveKind::zip;
    std::vector<std::string> make_directories;
    std::vector<StageEntry> stage;
    // The tool works on a copy of the archive in the staging directory (by its base
    // name; a word of a command that is the archive names the copy). The copy takes
    // the archive's place only when it passed a full test and holds every member the
    // old one held but those in removes, and those in must_hold.
    bool stage_archive = false;
    std::vector<std::string> removes;  // member names (ARC: masks) the line deletes
    std::string backup;                // host path the old archive is kept under, if any
    std::vector<HostCommand> commands;
    std::vector<std::string> must_hold;  // member names the archive must hold afterwards
    std::vector<MovedFile> moved;
    bool keep_archive_time = false;
    std::optional<ZipListing> zip_listing;
    std::optional<OwnArchiveRun> own;
    std::optional<Unpack> unpack;
    std::optional<ZipReading> zip_reading;
    // When not empty, the tools read a copy of the archive of these members alone, which
    // the program writes before they run (a word of a command that is the archive names it).
    std::vector<CopiedMember> arc_copy;
    bool damaged = false;  // the archive is damaged: the run fails, whatever the tools do
    bool operator==(const Plan&) const = default;
};

}  // namespace goby::archivers
