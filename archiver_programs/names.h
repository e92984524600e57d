#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archiver_programs/plan.h"

// How the archiver programs read the names they are given: arguments and @lists,
// DOS masks matched without regard to case, the files behind them.
namespace goby::archivers {

struct ByteSource;

struct FileInfo {
    enum class Type { missing, regular, directory, other };
    Type type = Type::missing;
    std::int64_t size = 0;
    std::int64_t mtime = 0;  // seconds
    bool read_only = false;  // no write bit
    // Which file it is, whatever its path (links followed); 0 and 0 when unknown.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool link = false;    // the path itself is a symbolic link
    bool pseudo = false;  // a directory of a filesystem that describes the kernel (/proc)
};

// The files the programs look at, behind an interface so that the translation can be
// tested over a tree that exists only in the test.
class FileView {
  public:
    virtual ~FileView() = default;
    virtual FileInfo info(const std::string& path) const = 0;  // links followed
    // Host names in a directory, sorted, without "." and ".."; none when it cannot be read.
    virtual std::optional<std::vector<std::string>> list(const std::string& directory) const = 0;
    virtual std::optional<std::string> read(const std::string& path) const = 0;
    // A file read where asked, for an archive, which is never read whole; none when it
    // is not a regular file that opens.
    virtual std::unique_ptr<ByteSource> open(const std::string& path) const = 0;
    // The 8.3 name under which GOBY shows the file.
    virtual std::string dos_name(const std::string& path) const = 0;
};

struct Drive {
    char letter = 'C';
    std::string root;
    bool operator==(const Drive&) const = default;
};

struct Context {
    const FileView& files;
    std::string cwd;            // absolute host path
    bool terminal = false;      // a terminal on standard input
    std::vector<Drive> drives;  // GOBY's drive table, for paths below a drive's root
};

// "C=/a;Z=/" as GOBY_DRIVES writes it; without one, C: is cwd and Z: the root.
std::vector<Drive> parse_drives(std::string_view table, const std::string& cwd);

// Lexically normal absolute host path; a relative one is taken from cwd.
std::string absolute_path(const std::string& cwd, std::string_view path);
std::string base_name(std::string_view path);
std::string directory_of(std::string_view path);
// The path below the root of the drive that holds it (the longest root), "/" dropped.
std::string below_drive_root(const Context& context, const std::string& path);
bool is_dos_path(std::string_view text);
bool has_wildcard(std::string_view text);
// DOS matching without regard to case: base and extension apart ("*.*" is all,
// "*" alone names without an extension), "*" and "?" within each.
bool dos_match(std::string_view mask, std::string_view name);
std::string upper(std::string_view text);
// A name that a tool could take for a switch goes as "./-rf".
std::string safe_argument(const std::string& name);

// The lines of a list file: CR LF or LF, blank lines and a DOS end mark (^Z) left out.
std::vector<std::string> list_lines(std::string_view text);

struct Named {
    std::string path;  // absolute host path
    FileInfo info;
};

struct NameRules {
    bool recurse = false;          // masks also below, named directories whole
    bool hidden = false;           // masks and directories also take dot files
    bool must_exist = true;        // false: a missing name is kept (delete by name)
    std::string default_list_ext;  // unused when empty
};

struct Gathered {
    std::vector<Named> files;
    std::vector<std::string> errors;  // one line per name that gave nothing
    bool refused = false;             // a list that is missing or empty: nothing may run
};

// Arguments and the lines of @lists to the files they name, in order, each once.
Gathered gather(const Context& context, const std::vector<std::string>& words,
                const NameRules& rules);

// The masks of exclusion: a line without "/" is a name mask for every directory,
// one with a directory names that directory.
bool excluded(const std::vector<std::string>& masks, const std::string& path);

// The archive a line names: the extension added when it has none, and an existing
// file of that name found without regard to case.
std::string archive_path(const Context& context, const std::string& word,
                         std::string_view extension);
bool exists(const Context& context, const std::string& path);

// A word with "\" whose host path (path) names nothing is a DOS name that reached the
// program untranslated (an unset %VARIABLE, a directory that is not there): taken as
// it stands it would make a host file of that very name.
bool unmapped_dos_name(const Context& context, std::string_view word, const std::string& path);
// The line that names such a word.
std::string unmapped_dos_name_error(const std::string& word);
// Nothing runs on a line with a DOS name that names no host file: true, and the plan
// says so.
bool refused_as_unmapped(const Context& context, const std::string& word, const std::string& path,
                         Plan& plan);

// Whether the word after an archive names where to unpack: not when it is an
// existing file or a mask, which name members.
bool is_destination(const Context& context, const std::string& word);

// The members two files would share.
std::optional<std::string> first_clash(const std::vector<std::string>& stored);

}  // namespace goby::archivers
