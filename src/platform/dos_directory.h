#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace goby {

struct DirEntry {
    std::string host_name;
    std::string alias;
};

// The DOS names of one host directory. Aliases are handed out in an order that does not
// depend on readdir, and once given within a run an alias stays with its host name, also
// after the file was gone for a while; an alias given once is never given to another.
class DirectoryTable {
  public:
    // Reads the directory afresh; 0 or the errno of the failure.
    // st is the directory's stat, taken before the read as a stamp must be.
    int rebuild(const std::string& host_dir, const struct stat& st);
    // Whether the directory is unchanged since the last rebuild.
    bool is_current(const std::string& host_dir) const;

    const DirEntry* find_alias(std::string_view alias) const;
    const DirEntry* find_host_name(std::string_view host_name) const;
    const std::vector<DirEntry>& entries() const { return *entries_; }  // by alias
    // The same list, kept alive for a search after the table is rebuilt.
    std::shared_ptr<const std::vector<DirEntry>> shared_entries() const { return entries_; }

  private:
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        timespec mtime{};
        timespec ctime{};
        bool operator==(const Stamp& other) const;
    };
    struct Listed {
        std::string name;
        bool program = false;  // an executable regular file without a dot
    };
    std::vector<Listed> read_names(const std::string& host_dir, int& error);
    void assign(std::vector<Listed>& names);

    Stamp stamp_;
    bool built_ = false;
    // Present entries, sorted by alias. Shared with searches, so a search costs an index
    // per match instead of a copy of every name.
    std::shared_ptr<const std::vector<DirEntry>> entries_ =
        std::make_shared<const std::vector<DirEntry>>();
    std::vector<std::uint32_t> by_host_;  // indexes into entries_, sorted by host name
    // Host name to alias of every file that had an alias other than its own name and
    // is gone; the present ones keep theirs in entries_.
    std::unordered_map<std::string, std::string> departed_;
};

// Identity of a host object, for loop and pseudo-filesystem checks.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// /proc, /sys and /dev as this host has them.
struct PseudoRoots {
    std::vector<FileId> ids;
    static PseudoRoots of_host();
    bool contains(FileId id) const;
};

// The DOS attribute of a directory entry from its stat (links followed). ancestors
// are the directory being listed and those above it.
std::uint8_t dos_attribute(const std::string& host_path, std::string_view host_name,
                           const struct stat& st, dev_t parent_dev,
                           const std::vector<FileId>& ancestors, const PseudoRoots& pseudo);

// Packed DOS date and time of a host time, in local time, clamped to 1980..2107.
std::uint32_t dos_time(std::time_t time);

// Host path helpers: lexically normal absolute paths, no "//", "." or trailing "/".
std::string normal_host_path(std::string_view path);
std::string join_host_path(std::string_view dir, std::string_view name);

}  // namespace goby
