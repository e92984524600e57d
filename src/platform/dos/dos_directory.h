#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dos/dos_alias_store.h"
#include "platform/text.h"

namespace goby {

class WorkerPool;

// A host name kept in a listing's pool of names: its bytes end in a NUL, and the byte
// before them holds their length (a host name has at most 255). Reads as a
// string_view and copies as a string.
class PooledName {
  public:
    PooledName() = default;
    explicit PooledName(const char* text) : text_(text) {}
    // Appends name to pool in the pooled form; the offset of its text.
    static std::size_t add(std::vector<char>& pool, std::string_view name);

    std::string_view view() const { return {text_, size()}; }
    std::size_t size() const { return static_cast<unsigned char>(text_[-1]); }
    const char* c_str() const { return text_; }
    operator std::string_view() const { return view(); }          // NOLINT
    operator std::string() const { return std::string(view()); }  // NOLINT
    friend bool operator==(const PooledName& a, std::string_view b) { return a.view() == b; }

  private:
    static constexpr char empty_[2] = {0, 0};
    const char* text_ = empty_ + 1;
};

// Its host name is kept in its listing's pool, found by offset: four bytes less than a
// pointer for each entry of a large directory.
struct DirEntry {
    std::uint32_t host_at = 0;  // the offset of the host name in the listing's pool
    ShortText<12> alias;        // 8.3 at most
    bool tailed = false;        // a ~N alias, not the name itself
    unsigned char kind = 0;     // the d_type the directory listed it with
    // The host name begins with a dot, so the entry is hidden: known without reading
    // the name, which in a large listing lies far from its entry.
    bool dotted = false;
};

// Identity of a host object, for loop and pseudo-filesystem checks.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// A table's entries sorted by alias, and the pool their host names are kept in; for a
// directory read ahead, the identities of its subdirectories as the read found them,
// by entry (none for an entry that is no directory).
struct Listing {
    std::vector<char> pool;
    std::vector<DirEntry> entries;
    std::vector<FileId> ids;  // empty, or one for each entry
    PooledName host_name(const DirEntry& entry) const {
        return PooledName(pool.data() + entry.host_at);
    }
};

// The DOS names of one host directory. Aliases are handed out in an order that does not
// depend on readdir. A name that can keep itself always does; a ~N alias, once given,
// stays with its host name for as long as the file exists, within a run and, through
// the alias store, across runs. Within a run a ~N alias is never given to another file.
class DirectoryTable {
  public:
    // A name as read: its offset in the pool being filled, and what the listing said.
    struct Listed {
        std::uint32_t at = 0;
        unsigned char kind = 0;
        bool program = false;  // an executable regular file without a dot
        bool dotted = false;   // the name begins with a dot
    };
    // A subdirectory's identity, by the offset of its name in the pool.
    struct Identified {
        std::uint32_t at = 0;
        FileId id;
    };
    // What a read of the directory found, before any alias is given: the host's part,
    // which touches nothing of a table and may be done on another thread.
    struct Read {
        std::vector<char> pool;
        std::vector<Listed> names;  // sorted by host name
        // When asked for: each subdirectory's identity, in the order read, which is
        // the order of the offsets.
        std::vector<Identified> ids;
        // The kind of each name in the order read, which is the pool's order; empty
        // once a large pool is laid out again in host name order.
        std::vector<unsigned char> kinds;
        timespec read_at{};  // when the read began
        std::string_view name(std::size_t i) const {
            const char* text = pool.data() + names[i].at;
            return {text, static_cast<unsigned char>(text[-1])};
        }
    };
    // Reads host_dir; 0 or the errno of the failure. With identify, each subdirectory
    // is looked at for its identity, so that a search of names need not. A large
    // directory's names are sorted and looked at on the helpers too, when given.
    static int read_names(const std::string& host_dir, std::size_t size_hint, bool identify,
                          Read& read, WorkerPool* helpers = nullptr);
    // Takes a read begun after st, the directory's stat, was taken.
    void take(const std::string& host_dir, const struct stat& st, Read read, AliasStore& store);
    // The same for a read ahead of a search: st stands for the directory as that search,
    // coming a moment later, would find it.
    void take_ahead(const std::string& host_dir, const struct stat& st, Read read,
                    AliasStore& store);
    // The stat of a read ahead taken no more than a moment ago, once; nothing otherwise.
    std::optional<struct stat> stat_ahead();

    // Reads the directory afresh; 0 or the errno of the failure.
    // st is the directory's stat, taken before the read as a stamp must be.
    int rebuild(const std::string& host_dir, const struct stat& st, AliasStore& store,
                WorkerPool* helpers = nullptr);
    // Whether a directory of that stat is large enough to be read with helpers.
    static bool is_large(const struct stat& st);
    // Whether the directory is unchanged since the last rebuild.
    bool is_current(const std::string& host_dir) const;
    // Whether st, the directory's stat, shows it unchanged since the last rebuild, with
    // its times far enough before that rebuild that a change since would have moved them.
    bool surely_current(const struct stat& st) const;

    const DirEntry* find_alias(std::string_view alias) const;
    const DirEntry* find_host_name(std::string_view host_name) const;
    const std::vector<DirEntry>& entries() const { return listing_->entries; }  // by alias
    // The host name of one of the entries, while the table is not read again.
    PooledName host_name(const DirEntry& entry) const { return listing_->host_name(entry); }
    // The same list, kept alive for a search after the table is rebuilt.
    std::shared_ptr<const Listing> shared_listing() const { return listing_; }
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
    // The alias of every name read, in the same order, in the entry the name becomes
    // (an empty alias for none; tailed for a ~N alias): a large directory's aliases
    // take no room beside its entries.
    struct Assignment {
        std::vector<DirEntry> entries;
        std::vector<bool> from_store;  // the alias is the one the store held
        bool any_tailed = false;
        bool any_new = false;  // a ~N alias no file held before
    };
    // What the store held for the names of a read: by the place of each name, the alias
    // it held for it (none when it held none, or none at all), in the entry that becomes
    // the name's assignment; the aliases it held for names the read did not find
    // (another session's files); and how many it held.
    struct StoreHeld {
        std::vector<DirEntry> entries;
        std::unordered_set<std::string> foreign;
        std::size_t count = 0;
    };
    bool lists_the_same(const Read& read) const;
    int lists_again(const std::string& host_dir, WorkerPool* helpers, bool& same,
                    timespec& read_at) const;
    static StoreHeld held_in_store(const Read& read, const std::string& host_dir,
                                   const AliasStore& store);
    Assignment assign(const Read& read, StoreHeld& stored) const;
    bool reserved(std::string_view alias) const;
    void remember_departed(const Read& read, const Assignment& assignment);
    bool store_differs(const Read& read, const Assignment& assignment,
                       const StoreHeld* just_read) const;
    void write_store(const Read& read, const Assignment& assignment, const std::string& host_dir,
                     AliasStore& store, const StoreHeld& fresh) const;
    void keep(Read& read, Assignment& assignment);

    Stamp stamp_;
    timespec read_at_{};  // when the last rebuild began
    // When a read ahead was taken and not yet searched; the epoch for none. Its stat
    // is the stamp's, and the size the read was given.
    std::chrono::steady_clock::time_point ahead_at_{};
    off_t ahead_size_ = 0;
    bool built_ = false;
    // Present entries, sorted by alias. Shared with searches, so a search costs an index
    // per match instead of a copy of every name.
    std::shared_ptr<const Listing> listing_ = std::make_shared<const Listing>();
    std::vector<std::uint32_t> by_host_;  // indexes into the entries, sorted by host name
    // The kind of each name of the pool, in its order, which is the order the last read
    // listed them, when each name read became an entry; empty otherwise.
    std::vector<unsigned char> read_kinds_;
    // Host name to ~N alias of the files given one in this run that are gone since.
    // With the present files' own, no ~N alias goes to another file while the run lasts.
    std::unordered_map<std::string, std::string> departed_;
    std::unordered_set<std::string> departed_aliases_;
    // The store was read in this run: what it held then, the table holds.
    bool store_read_ = false;
};

// Whether host_path is on a filesystem that describes the kernel rather than holds
// files (proc, sysfs, cgroup, ...).
bool is_pseudo_filesystem(const std::string& host_path);

// /proc, /sys and /dev as this host has them.
struct PseudoRoots {
    std::vector<FileId> ids;
    static PseudoRoots of_host();
    bool contains(FileId id) const;
};

// The DOS attribute of a directory entry from its stat (links followed). ancestors
// are the directory being listed and those above it; host_dir is that directory.
std::uint8_t dos_attribute(std::string_view host_dir, std::string_view host_name,
                           const struct stat& st, dev_t parent_dev,
                           const std::vector<FileId>& ancestors, const PseudoRoots& pseudo);

// Packed DOS date and time of a host time, in local time, clamped to 1980..2107.
std::uint32_t dos_time(std::time_t time);

// Host path helpers: lexically normal absolute paths, no "//", "." or trailing "/".
std::string normal_host_path(std::string_view path);
std::string join_host_path(std::string_view dir, std::string_view name);

}  // namespace goby
