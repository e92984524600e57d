#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dos_alias_store.h"

namespace goby {

struct DirEntry {
    std::string host_name;
    std::string alias;
    bool tailed = false;  // a ~N alias, not the name itself
};

// The DOS names of one host directory. Aliases are handed out in an order that does not
// depend on readdir. A name that can keep itself always does; a ~N alias, once given,
// stays with its host name for as long as the file exists, within a run and, through
// the alias store, across runs. Within a run a ~N alias is never given to another file.
class DirectoryTable {
  public:
    // Reads the directory afresh; 0 or the errno of the failure.
    // st is the directory's stat, taken before the read as a stamp must be.
    int rebuild(const std::string& host_dir, const struct stat& st, AliasStore& store);
    // Whether the directory is unchanged since the last rebuild.
    bool is_current(const std::string& host_dir) const;

    const DirEntry* find_alias(std::string_view alias) const;
    const DirEntry* find_host_name(std::string_view host_name) const;
    const std::vector<DirEntry>& entries() const { return *entries_; }  // by alias
    // The same list, kept alive for a search after the table is rebuilt.
    std::shared_ptr<const std::vector<DirEntry>> shared_entries() const { return entries_; }
    // The alias a file of that name would get if it came now, for a name not present.
    std::string alias_for_new(std::string_view host_name) const;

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
    struct Assignment {
        std::vector<std::optional<std::string>> alias;
        std::vector<bool> tailed;  // the alias is a ~N alias
        bool any_tailed = false;
    };
    std::vector<Listed> read_names(const std::string& host_dir, int& error);
    Assignment assign(const std::vector<Listed>& names, const StoredAliases& stored) const;
    bool reserved(const std::string& alias) const;
    void remember_departed(const std::vector<Listed>& names, const Assignment& assignment);
    void update_store(const std::vector<Listed>& names, const Assignment& assignment,
                      const StoredAliases* just_read, const std::string& host_dir,
                      AliasStore& store) const;
    void keep(std::vector<Listed>& names, Assignment& assignment);

    Stamp stamp_;
    bool built_ = false;
    // Present entries, sorted by alias. Shared with searches, so a search costs an index
    // per match instead of a copy of every name.
    std::shared_ptr<const std::vector<DirEntry>> entries_ =
        std::make_shared<const std::vector<DirEntry>>();
    std::vector<std::uint32_t> by_host_;  // indexes into entries_, sorted by host name
    // Host name to ~N alias of the files given one in this run that are gone since.
    // With the present files' own, no ~N alias goes to another file while the run lasts.
    std::unordered_map<std::string, std::string> departed_;
    std::unordered_set<std::string> departed_aliases_;
    // Once read in this run, the store holds what the table holds.
    bool store_read_ = false;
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
