#include "platform/dos/dos_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_save.h"
#include "platform/dos/worker_pool.h"

namespace goby {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

// Filesystems that describe the kernel rather than hold files.
bool is_pseudo_filesystem(const std::string& host_path) {
    struct statfs fs {};
    if (statfs(host_path.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x9fa0:      // proc
        case 0x62656572:  // sysfs
        case 0x27e0eb:    // cgroup
        case 0x63677270:  // cgroup2
        case 0x64626720:  // debugfs
        case 0x74726163:  // tracefs
        case 0x73636673:  // securityfs
        case 0xcafe4a11:  // bpf
        case 0x62656570:  // configfs
        case 0x1cd1:      // devpts
        case 0x19800202:  // mqueue
        case 0x6165676c:  // pstore
        case 0xde5e81e4:  // efivarfs
        case 0x65735543:  // fusectl
        case 0x42494e4d:  // binfmt_misc
            return true;
        default:
            return false;
    }
}

std::size_t PooledName::add(std::vector<char>& pool, std::string_view name) {
    pool.push_back(static_cast<char>(static_cast<unsigned char>(name.size())));
    const std::size_t at = pool.size();
    pool.insert(pool.end(), name.begin(), name.end());
    pool.push_back('\0');
    return at;
}

namespace {

// A directory of this many names is worth sharing out among helpers.
constexpr std::size_t many_names = 4096;

// Only a dotless name can become a program, so only those are looked at.
bool may_be_program(unsigned char kind, std::string_view name) {
    const bool maybe_file = kind == DT_REG || kind == DT_LNK || kind == DT_UNKNOWN;
    return maybe_file && name.find('.') == std::string_view::npos;
}

bool is_program(int dir_fd, const char* name) {
    struct stat st {};
    return fstatat(dir_fd, name, &st, AT_NO_AUTOMOUNT) == 0 && S_ISREG(st.st_mode) &&
           (st.st_mode & 0111) != 0;
}

// Whether the entry of that host name was listed as a program: its alias has an
// extension its host name has not.
bool listed_as_program(std::string_view host_name, const DirEntry& entry) {
    return host_name.find('.') == std::string_view::npos &&
           entry.alias.view().find('.') != std::string_view::npos;
}

}  // namespace

bool DirectoryTable::Stamp::operator==(const Stamp& other) const {
    return dev == other.dev && ino == other.ino && same_time(mtime, other.mtime) &&
           same_time(ctime, other.ctime);
}

bool DirectoryTable::is_current(const std::string& host_dir) const {
    struct stat st {};
    if (!built_ || stat(host_dir.c_str(), &st) != 0) return false;
    return stamp_ == Stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

namespace {

// A directory's times come from a clock that may tick coarsely (a jiffy, or whole
// seconds on some file systems): a change within the tick of a read leaves them as
// they were. Times this far before the read cannot hide one.
constexpr time_t racy_seconds = 2;

bool well_before(const timespec& time, const timespec& read_at) {
    return time.tv_sec + racy_seconds < read_at.tv_sec;
}

}  // namespace

bool DirectoryTable::surely_current(const struct stat& st) const {
    return built_ && stamp_ == Stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim} &&
           well_before(st.st_mtim, read_at_) && well_before(st.st_ctim, read_at_);
}

int DirectoryTable::rebuild(const std::string& host_dir, const struct stat& st, AliasStore& store,
                            WorkerPool* helpers) {
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // Times that did not move may still hide a change made within their tick: the
    // directory is read again, and when it lists what it listed, the table stands
    // without a second copy of its names being made.
    if (built_ && stamp_ == Stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim}) {
        bool same = false;
        timespec read_at{};
        if (const int error = lists_again(host_dir, helpers, same, read_at)) return error;
        if (same) {
            read_at_ = read_at;
            ahead_at_ = {};
            return 0;
        }
    }
    Read read;
    if (const int error =
            read_names(host_dir, static_cast<std::size_t>(st.st_size), false, read, helpers))
        return error;
    take(host_dir, st, std::move(read), store);
    return 0;
}

void DirectoryTable::take_ahead(const std::string& host_dir, const struct stat& st, Read read,
                                AliasStore& store) {
    take(host_dir, st, std::move(read), store);
    ahead_at_ = std::chrono::steady_clock::now();
    ahead_size_ = st.st_size;
}

// A scan searches the directories it read ahead within milliseconds, while a stat of
// each would cost it about a fifth of its time.
std::optional<struct stat> DirectoryTable::stat_ahead() {
    constexpr auto moment = std::chrono::milliseconds(100);
    const auto taken_at = std::exchange(ahead_at_, {});
    if (taken_at == std::chrono::steady_clock::time_point{} ||
        std::chrono::steady_clock::now() - taken_at > moment)
        return std::nullopt;
    struct stat st {};
    st.st_mode = S_IFDIR;
    st.st_dev = stamp_.dev;
    st.st_ino = stamp_.ino;
    st.st_mtim = stamp_.mtime;
    st.st_ctim = stamp_.ctime;
    st.st_size = ahead_size_;
    return st;
}

// The store walked alongside the names read, both in host name order: only the aliases
// of the names present are kept, and of the others' only their aliases. A store found
// damaged holds nothing.
DirectoryTable::StoreHeld DirectoryTable::held_in_store(const Read& read,
                                                        const std::string& host_dir,
                                                        const AliasStore& store) {
    StoreHeld held;
    held.entries.resize(read.names.size());
    std::size_t next = 0;
    const bool whole = store.walk(host_dir, [&](std::string_view name, std::string_view alias) {
        ++held.count;
        while (next < read.names.size() && read.name(next) < name) ++next;
        if (next < read.names.size() && read.name(next) == name)
            held.entries[next].alias = alias;
        else
            held.foreign.emplace(alias);
    });
    if (!whole) return {};
    return held;
}

void DirectoryTable::take(const std::string& host_dir, const struct stat& st, Read read,
                          AliasStore& store) {
    ahead_at_ = {};
    const bool unchanged = built_ && lists_the_same(read);
    stamp_ = Stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
    read_at_ = read.read_at;
    built_ = true;
    // A directory read again only because its times were too close to the last read:
    // the same names get the same aliases, so the table stands.
    if (unchanged) return;
    // The store is read only where some name needs a ~N alias: once in a run, and again
    // under its lock before a new alias is given or the store is written, since another
    // session may have given aliases in the meantime.
    std::optional<StoreHeld> stored;
    bool locked = false;
    Assignment assignment;
    const auto read_store = [&] {
        if (!locked) store.lock();
        locked = true;
        assignment = Assignment{};  // its room goes to the store's aliases
        stored = held_in_store(read, host_dir, store);
        store_read_ = true;
    };
    bool any_long = false;
    for (std::size_t i = 0; i < read.names.size() && !any_long; ++i)
        any_long = !dos_names::is_plain_name(read.name(i));
    if (!store_read_ && store.keeps() && any_long) read_store();
    StoreHeld none;
    assignment = assign(read, stored ? *stored : none);
    if (store.keeps() && !locked &&
        (assignment.any_new || (!store_read_ && assignment.any_tailed))) {
        read_store();
        assignment = assign(read, *stored);
    }
    if (store_read_ && store_differs(read, assignment, stored ? &*stored : nullptr)) {
        if (!locked) {
            read_store();
            assignment = assign(read, *stored);
        }
        write_store(read, assignment, host_dir, store, *stored);
    }
    if (locked) store.unlock();
    stored.reset();
    remember_departed(read, assignment);
    keep(read, assignment);
}

// Whether read found what the table holds: the same names of the same kinds, and the
// dotless ones that are programs as they were (a program's alias has an extension).
// Subdirectory identities are not compared: a read ahead is never taken by a built table.
bool DirectoryTable::lists_the_same(const Read& read) const {
    if (read.names.size() != by_host_.size() || !read.ids.empty()) return false;
    for (std::size_t i = 0; i < read.names.size(); ++i) {
        const DirEntry& entry = entries()[by_host_[i]];
        if (host_name(entry).view() != read.name(i) || entry.kind != read.names[i].kind ||
            listed_as_program(read.name(i), entry) != read.names[i].program)
            return false;
    }
    return true;
}

namespace {

// A directory reports its size in bytes; one this large holds some thousands of names.
constexpr std::size_t large_directory = 256 * 1024;

using Listed = DirectoryTable::Listed;

// Sorts the names by host name and looks at those that may be programs, whose program
// bit says so until then. A large directory's share goes to the helpers as well: its
// names sorted in parts merged after, its looks side by side, which the kernel's
// lookups allow.
void sort_and_look(DirectoryTable::Read& read, int dir_fd, WorkerPool* helpers) {
    const char* pool = read.pool.data();
    const auto less = [pool](const Listed& a, const Listed& b) {
        return std::string_view(pool + a.at, static_cast<unsigned char>(pool[a.at - 1])) <
               std::string_view(pool + b.at, static_cast<unsigned char>(pool[b.at - 1]));
    };
    std::vector<Listed>& names = read.names;
    constexpr std::size_t parts = 4;
    // Identities are kept by offset, which the new layout would move.
    if (helpers == nullptr || names.size() < many_names || !read.ids.empty()) {
        for (Listed& listed : names) {
            if (listed.program) listed.program = is_program(dir_fd, pool + listed.at);
        }
        std::sort(names.begin(), names.end(), less);
        return;
    }
    // Looked at in read order, which is the order of the offsets.
    std::vector<std::uint32_t> looked_at;
    for (const Listed& listed : names) {
        if (listed.program) looked_at.push_back(listed.at);
    }
    std::vector<unsigned char> programs(looked_at.size());
    std::array<std::ptrdiff_t, parts + 1> bounds{};
    for (std::size_t k = 0; k <= parts; ++k)
        bounds[k] = static_cast<std::ptrdiff_t>(names.size() * k / parts);
    helpers->run(parts * 2, [&](std::size_t task) {
        if (task < parts) {
            std::sort(names.begin() + bounds[task], names.begin() + bounds[task + 1], less);
            return;
        }
        const std::size_t part = task - parts;
        for (std::size_t i = looked_at.size() * part / parts;
             i < looked_at.size() * (part + 1) / parts; ++i)
            programs[i] = is_program(dir_fd, pool + looked_at[i]);
    });
    // Merged where they stand, each merge borrowing room for its shorter run only.
    const auto first = names.begin();
    helpers->run(2, [&](std::size_t half) {
        std::inplace_merge(first + bounds[half * 2], first + bounds[half * 2 + 1],
                           first + bounds[half * 2 + 2], less);
    });
    std::inplace_merge(first, first + bounds[2], names.end(), less);
    for (Listed& listed : names) {
        if (!listed.program) continue;
        const auto at = std::lower_bound(looked_at.begin(), looked_at.end(), listed.at);
        listed.program = programs[static_cast<std::size_t>(at - looked_at.begin())] != 0;
    }
    // A pool larger than the processor's caches is laid out again in host name order:
    // the passes that follow all go in that order, and then read each name next to the
    // last instead of anywhere in the pool.
    constexpr std::size_t beyond_caches = 8 * 1024 * 1024;
    if (read.pool.size() <= beyond_caches) return;
    std::vector<char> sorted_pool;
    sorted_pool.reserve(read.pool.size());
    for (Listed& listed : names) {
        const std::string_view name(pool + listed.at,
                                    static_cast<unsigned char>(pool[listed.at - 1]));
        listed.at = static_cast<std::uint32_t>(PooledName::add(sorted_pool, name));
    }
    read.pool = std::move(sorted_pool);
    read.kinds = {};
}

}  // namespace

bool DirectoryTable::is_large(const struct stat& st) {
    return static_cast<std::size_t>(st.st_size) >= large_directory;
}

// Reads host_dir again: same tells whether it lists the names the table holds, of the
// same kinds, and the programs among them as they were. Each name is compared with the
// next of the pool, which holds them in the order the last read listed them; from the
// first that differs on, names are looked up by the host name index. 0 or the errno of
// the failure.
int DirectoryTable::lists_again(const std::string& host_dir, WorkerPool* helpers, bool& same,
                                timespec& read_at) const {
    same = false;
    // Subdirectory identities are not compared: a listing that holds them is read whole.
    if (!listing_->ids.empty()) return 0;
    clock_gettime(CLOCK_REALTIME, &read_at);
    std::unique_ptr<DIR, DirCloser> dir(opendir(host_dir.c_str()));
    if (!dir) return errno;
    const std::vector<char>& pool = listing_->pool;
    std::size_t position = 0;  // in the order of the pool
    std::size_t at = 1;        // the next pooled name's offset
    bool in_order = true;
    std::vector<std::uint32_t> looked_at;  // the entries that may be programs
    std::size_t count = 0;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || is_own_temporary(name)) continue;
        ++count;
        const bool maybe_program = may_be_program(entry->d_type, name);
        in_order =
            in_order && position < read_kinds_.size() && read_kinds_[position] == entry->d_type &&
            std::string_view(pool.data() + at, static_cast<unsigned char>(pool[at - 1])) == name;
        if (in_order) {
            ++position;
            at += name.size() + 2;
            if (!maybe_program) continue;
        }
        // A directory lists a name once, so as many names found as held are the same.
        const DirEntry* listed = find_host_name(name);
        if (listed == nullptr || listed->kind != entry->d_type) return 0;
        if (maybe_program)
            looked_at.push_back(static_cast<std::uint32_t>(listed - entries().data()));
    }
    if (count != entries().size()) return 0;
    const int fd = dirfd(dir.get());
    std::atomic<bool> changed = false;
    const auto look = [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end && !changed; ++i) {
            const DirEntry& listed = entries()[looked_at[i]];
            const PooledName name = host_name(listed);
            if (is_program(fd, name.c_str()) != listed_as_program(name, listed)) changed = true;
        }
    };
    constexpr std::size_t parts = 4;
    if (helpers != nullptr && looked_at.size() >= 1024) {
        helpers->run(parts, [&](std::size_t part) {
            look(looked_at.size() * part / parts, looked_at.size() * (part + 1) / parts);
        });
    } else {
        look(0, looked_at.size());
    }
    same = !changed;
    return 0;
}

// Names go into one pool, each once. A large directory's pool is reserved at the size
// the directory reports, memory the host gives in pages it maps only once they are
// filled; a small one's is made to fit, since a tree has many.
int DirectoryTable::read_names(const std::string& host_dir, std::size_t size_hint, bool identify,
                               Read& read, WorkerPool* helpers) {
    clock_gettime(CLOCK_REALTIME, &read.read_at);
    std::unique_ptr<DIR, DirCloser> dir(opendir(host_dir.c_str()));
    if (!dir) return errno;
    if (size_hint >= large_directory) read.pool.reserve(size_hint);
    const int fd = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        // A safe save's temporary is no file of the user's: it never takes a DOS name.
        if (name == "." || name == ".." || is_own_temporary(name)) continue;
        Listed listed{0, entry->d_type, may_be_program(entry->d_type, name), name.starts_with('.')};
        listed.at = static_cast<std::uint32_t>(PooledName::add(read.pool, name));
        if (identify && entry->d_type == DT_DIR) {
            struct stat st {};
            if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
                read.ids.push_back(Identified{listed.at, FileId{st.st_dev, st.st_ino}});
        }
        read.names.push_back(listed);
        read.kinds.push_back(entry->d_type);
    }
    if (read.pool.size() < large_directory) read.pool.shrink_to_fit();
    read.names.shrink_to_fit();
    read.kinds.shrink_to_fit();
    sort_and_look(read, fd, helpers);
    return 0;
}

namespace {

dos_names::Basis basis_of(std::string_view host_name, bool program) {
    return program ? dos_names::make_program_basis(host_name) : dos_names::make_basis(host_name);
}

// Whether alias is one the tails could have given this name: a store entry that is
// anything else is not used.
bool could_be_tail_of(std::string_view alias, std::string_view host_name, bool program) {
    const auto tilde = alias.rfind('~');
    if (tilde == std::string_view::npos) return false;
    const std::string_view digits = alias.substr(tilde + 1, alias.find('.', tilde) - tilde - 1);
    int n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error != std::errc{} || end != digits.data() + digits.size() || n < 1 ||
        n > dos_names::max_tail || digits.starts_with('0'))
        return false;
    return dos_names::tailed_alias(basis_of(host_name, program), n) == alias;
}

// The aliases given so far, as indexes of the names holding them: open addressing
// over 32-bit slots, so a directory's worth costs a few bytes a name.
class TakenAliases {
  public:
    TakenAliases(const std::vector<DirEntry>& aliases)
        : aliases_(aliases), slots_(slot_count(aliases.size()), empty) {}

    bool contains(std::string_view alias) const {
        for (std::size_t k = hash(alias) & mask();; k = (k + 1) & mask()) {
            if (slots_[k] == empty) return false;
            if (aliases_[slots_[k]].alias == alias) return true;
        }
    }
    // The name at index holds its alias now.
    void insert(std::uint32_t index) {
        std::size_t k = hash(aliases_[index].alias) & mask();
        while (slots_[k] != empty) k = (k + 1) & mask();
        slots_[k] = index;
    }

  private:
    static constexpr std::uint32_t empty = 0xFFFFFFFF;
    static std::size_t slot_count(std::size_t names) {
        std::size_t count = 16;
        while (count < names * 2) count *= 2;
        return count;
    }
    static std::size_t hash(std::string_view text) { return std::hash<std::string_view>{}(text); }
    std::size_t mask() const { return slots_.size() - 1; }

    const std::vector<DirEntry>& aliases_;
    std::vector<std::uint32_t> slots_;
};

}  // namespace

// Called while the entries still hold the last listing. stored is what the store held:
// the alias held for each name stands where the name's alias goes until the name is
// given one, so it is taken from stored.
DirectoryTable::Assignment DirectoryTable::assign(const Read& read, StoreHeld& stored) const {
    const std::size_t count = read.names.size();
    Assignment out;
    out.entries = std::move(stored.entries);
    out.entries.resize(count);
    out.from_store.assign(count, false);
    std::vector<bool> given(count, false);
    TakenAliases taken(out.entries);
    const auto give = [&](std::size_t i, std::string_view value, bool tailed) {
        out.entries[i].alias = value;
        out.entries[i].tailed = tailed;
        given[i] = true;
        taken.insert(static_cast<std::uint32_t>(i));
        out.any_tailed = out.any_tailed || tailed;
    };
    // Upper-case 8.3 names keep themselves, whatever another file held: what is
    // created under a DOS name opens under that name.
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = read.name(i);
        if (!read.names[i].program && dos_names::is_plain_name(name) &&
            dos_names::upper_ascii(name) == name)
            give(i, name, false);
    }
    // What the store keeps for names this read did not find (another session's files,
    // made since) no new alias may take.
    const std::unordered_set<std::string>& foreign = stored.foreign;
    // ~N aliases stay with their files: those given in this run, then the store's.
    for (std::size_t i = 0; i < count; ++i) {
        if (given[i]) continue;
        const std::string_view name = read.name(i);
        const ShortText<12> in_store = out.entries[i].alias;
        out.entries[i].alias = std::string_view{};
        std::string_view held;
        bool from_store = false;
        if (const DirEntry* listed = find_host_name(name); listed != nullptr && listed->tailed) {
            held = listed->alias;
        } else if (const auto gone = departed_.find(std::string(name)); gone != departed_.end()) {
            held = gone->second;
        } else if (!in_store.empty() && !reserved(in_store) &&
                   could_be_tail_of(in_store, name, read.names[i].program)) {
            held = in_store;
            from_store = true;
        }
        if (!held.empty() && !taken.contains(held)) {
            give(i, held, true);
            out.from_store[i] = from_store;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = read.name(i);
        if (!out.entries[i].alias.empty() || !dos_names::is_plain_name(name)) continue;
        const std::string candidate =
            dos_names::upper_ascii(name) + (read.names[i].program ? ".EXE" : "");
        if (!taken.contains(candidate)) give(i, candidate, false);
    }
    // Tails are counted per shortened basis and tail width, the part the alias really
    // shows, so a directory of names sharing a prefix is numbered in one pass. The width
    // keeps a short basis's ~1..~9 apart from the ~10.. of longer ones cut to it.
    std::unordered_map<std::string, int> next_tail;
    // Each basis's counters, found once: a directory of long names has few bases.
    std::unordered_map<std::string, std::array<int*, 7>> tails_of;
    for (std::size_t i = 0; i < count; ++i) {
        if (!out.entries[i].alias.empty()) continue;
        const dos_names::Basis basis = basis_of(read.name(i), read.names[i].program);
        auto [counters, fresh] = tails_of.try_emplace(basis.base + "." + basis.ext);
        for (std::size_t digits = 1; fresh && digits <= 6; ++digits) {
            counters->second[digits] =
                &next_tail[std::to_string(digits) + basis.base.substr(0, 7 - digits) + "." +
                           basis.ext];
        }
        int first = 1;
        for (std::size_t digits = 1; digits <= 6 && out.entries[i].alias.empty();
             ++digits, first *= 10) {
            const int last = first * 10 - 1;
            int& tail = *counters->second[digits];
            tail = std::max(tail, first);
            for (; tail <= last && out.entries[i].alias.empty(); ++tail) {
                const std::string candidate = dos_names::tailed_alias(basis, tail);
                if (taken.contains(candidate) || reserved(candidate) || foreign.contains(candidate))
                    continue;
                give(i, candidate, true);
                out.any_new = true;
            }
        }
        // Past the last tail a name has no DOS name and stays out of sight.
    }
    return out;
}
// A ~N alias given in this run to a file listed last time or gone since.
bool DirectoryTable::reserved(std::string_view alias) const {
    const DirEntry* listed = find_alias(alias);
    return (listed != nullptr && listed->tailed) ||
           (!departed_aliases_.empty() && departed_aliases_.contains(std::string(alias)));
}

// Files listed last time with a ~N alias that are gone keep it for the run, should
// they come back; those that came back hold theirs in the listing again.
void DirectoryTable::remember_departed(const Read& read, const Assignment& assignment) {
    const std::vector<DirEntry>& previous = entries();
    std::size_t present = 0;
    for (const std::uint32_t index : by_host_) {
        const DirEntry& entry = previous[index];
        const std::string_view name = host_name(entry);
        while (present < read.names.size() && read.name(present) < name) ++present;
        const bool gone = present == read.names.size() || read.name(present) != name ||
                          assignment.entries[present].alias.empty();
        if (entry.tailed && gone) {
            departed_.emplace(name, entry.alias.str());
            departed_aliases_.insert(entry.alias.str());
        }
    }
    if (departed_.empty()) return;
    for (std::size_t i = 0; i < read.names.size(); ++i) {
        const auto back = departed_.find(std::string(read.name(i)));
        if (back == departed_.end() || assignment.entries[i].alias.empty()) continue;
        departed_aliases_.erase(back->second);
        departed_.erase(back);
    }
}

// The store is written only when what it holds differs from the ~N aliases of the
// files present: the last listing's, or what was just read from it. What was just read
// is the same when each ~N alias given is the one it held and it held no more.
bool DirectoryTable::store_differs(const Read& read, const Assignment& assignment,
                                   const StoreHeld* just_read) const {
    if (just_read != nullptr) {
        std::size_t tailed = 0;
        for (std::size_t i = 0; i < read.names.size(); ++i) {
            if (!assignment.entries[i].tailed) continue;
            if (!assignment.from_store[i]) return true;
            ++tailed;
        }
        return tailed != just_read->count;
    }
    // The held aliases one by one, in host name order.
    std::size_t next_held = 0;
    const auto next = [&](std::string_view& name, std::string_view& alias) {
        while (next_held < by_host_.size()) {
            const DirEntry& entry = entries()[by_host_[next_held++]];
            if (!entry.tailed) continue;
            name = host_name(entry);
            alias = entry.alias;
            return true;
        }
        return false;
    };
    std::string_view name, alias;
    for (std::size_t i = 0; i < read.names.size(); ++i) {
        if (!assignment.entries[i].tailed) continue;
        if (!next(name, alias) || name != read.name(i) ||
            alias != assignment.entries[i].alias.view())
            return true;
    }
    return next(name, alias);
}

// Ours, merged with what the store keeps for files this read did not find that are
// there now: another session's aliases are never written over. Their names are not
// held: the store is walked again beside ours, under the lock that kept it as read.
void DirectoryTable::write_store(const Read& read, const Assignment& assignment,
                                 const std::string& host_dir, AliasStore& store,
                                 const StoreHeld& fresh) const {
    std::size_t ours = 0;
    bool ours_as_held = true;
    // Mostly there are none; an alias of ours is never written twice.
    std::unordered_set<std::string> ours_of_theirs;
    for (std::size_t i = 0; i < read.names.size(); ++i) {
        if (!assignment.entries[i].tailed) continue;
        ++ours;
        ours_as_held = ours_as_held && assignment.from_store[i];
        if (!fresh.foreign.empty() && fresh.foreign.contains(assignment.entries[i].alias.str()))
            ours_of_theirs.insert(assignment.entries[i].alias.str());
    }
    // Theirs one by one as the store holds them, each with whether it is kept.
    const auto each_of_theirs =
        [&](const std::function<void(std::string_view, std::string_view, bool)>& each) {
            std::size_t next = 0;
            return store.walk(host_dir, [&](std::string_view name, std::string_view alias) {
                while (next < read.names.size() && read.name(next) < name) ++next;
                if (next < read.names.size() && read.name(next) == name) return;
                each(name, alias,
                     !ours_of_theirs.contains(std::string(alias)) &&
                         AliasStore::exists_in(host_dir, name));
            });
        };
    // What the store holds already is not written again.
    if (ours_as_held) {
        std::size_t theirs = 0;
        const bool whole =
            fresh.foreign.empty() || each_of_theirs([&](std::string_view, std::string_view,
                                                        bool kept) { theirs += kept ? 1u : 0u; });
        if (whole && ours + theirs == fresh.count) return;
    }
    const auto put_ours = [&](const AliasEach& put, std::size_t& i, std::string_view before) {
        for (; i < read.names.size() && (before.empty() || read.name(i) < before); ++i) {
            if (assignment.entries[i].tailed) put(read.name(i), assignment.entries[i].alias.view());
        }
    };
    bool damaged = false;  // since it was read, by a session that took no lock
    const auto merged = [&](const AliasEach& put) {
        std::size_t i = 0;
        if (!fresh.foreign.empty()) {
            damaged =
                !each_of_theirs([&](std::string_view name, std::string_view alias, bool kept) {
                    if (!kept) return;
                    put_ours(put, i, name);
                    put(name, alias);
                });
            if (damaged) return false;
        }
        put_ours(put, i, {});
        return true;
    };
    store.write(host_dir, merged);
    if (!damaged) return;
    store.write(host_dir, [&](const AliasEach& put) {
        std::size_t i = 0;
        put_ours(put, i, {});
        return true;
    });
}

namespace {

// The identity the read found for the name at that offset; none for no subdirectory.
FileId identity_of(const std::vector<DirectoryTable::Identified>& ids, std::uint32_t at) {
    const auto it = std::lower_bound(
        ids.begin(), ids.end(), at,
        [](const DirectoryTable::Identified& one, std::uint32_t value) { return one.at < value; });
    return it != ids.end() && it->at == at ? it->id : FileId{};
}

}  // namespace

// The entries sorted by alias, and the host name order as indexes into them. The
// entries are the assignment's, completed where they stand in host name order and then
// sorted there, so the read is given back before the orders are made.
void DirectoryTable::keep(Read& read, Assignment& assignment) {
    auto listing = std::make_shared<Listing>();
    listing->pool = std::move(read.pool);
    std::vector<DirEntry>& entries = listing->entries;
    entries = std::move(assignment.entries);
    assignment = Assignment{};
    if (!read.ids.empty()) listing->ids.reserve(entries.size());
    // A name given no alias becomes no entry.
    std::size_t count = 0;
    for (std::size_t i = 0; i < read.names.size(); ++i) {
        if (entries[i].alias.empty()) continue;
        const Listed& listed = read.names[i];
        entries[count] =
            DirEntry{listed.at, entries[i].alias, entries[i].tailed, listed.kind, listed.dotted};
        ++count;
        if (!read.ids.empty()) listing->ids.push_back(identity_of(read.ids, listed.at));
    }
    // A few names without an alias leave their room: giving it back would hold the
    // entries twice for a while.
    const bool most_kept = count >= entries.size() / 2;
    entries.resize(count);
    if (!most_kept) entries.shrink_to_fit();
    read_kinds_ = count == read.names.size() ? std::move(read.kinds) : std::vector<unsigned char>{};
    read = Read{};

    std::vector<std::uint32_t> order(count);  // order[k]: the entry that stands k-th by alias
    for (std::uint32_t k = 0; k < count; ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&entries](std::uint32_t a, std::uint32_t b) {
        return entries[a].alias.view() < entries[b].alias.view();
    });
    by_host_.assign(count, 0);
    for (std::uint32_t k = 0; k < count; ++k) by_host_[order[k]] = k;
    // Each cycle of the order moved round once; a place done points at itself.
    const bool with_ids = !listing->ids.empty();
    for (std::size_t start = 0; start < count; ++start) {
        if (order[start] == start) continue;
        const DirEntry first = entries[start];
        const FileId first_id = with_ids ? listing->ids[start] : FileId{};
        std::size_t at = start;
        for (std::size_t from = order[at]; from != start; at = from, from = order[at]) {
            entries[at] = entries[from];
            if (with_ids) listing->ids[at] = listing->ids[from];
            order[at] = static_cast<std::uint32_t>(at);
        }
        entries[at] = first;
        if (with_ids) listing->ids[at] = first_id;
        order[at] = static_cast<std::uint32_t>(at);
    }
    listing_ = std::move(listing);
}

std::string DirectoryTable::alias_for_new(std::string_view host_name) const {
    if (dos_names::is_plain_name(host_name)) {
        std::string own = dos_names::upper_ascii(host_name);
        if (find_alias(own) == nullptr) return own;
    }
    const dos_names::Basis basis = dos_names::make_basis(host_name);
    for (int n = 1; n <= dos_names::max_tail; ++n) {
        std::string candidate = dos_names::tailed_alias(basis, n);
        if (find_alias(candidate) == nullptr && !reserved(candidate)) return candidate;
    }
    return {};
}

const DirEntry* DirectoryTable::find_alias(std::string_view alias) const {
    const std::vector<DirEntry>& list = entries();
    const auto it = std::lower_bound(
        list.begin(), list.end(), alias,
        [](const DirEntry& entry, std::string_view value) { return entry.alias.view() < value; });
    return it != list.end() && it->alias == alias ? &*it : nullptr;
}

const DirEntry* DirectoryTable::find_host_name(std::string_view host_name) const {
    const Listing& listing = *listing_;
    const auto it =
        std::lower_bound(by_host_.begin(), by_host_.end(), host_name,
                         [&listing](std::uint32_t index, std::string_view value) {
                             return listing.host_name(listing.entries[index]).view() < value;
                         });
    if (it == by_host_.end() || listing.host_name(listing.entries[*it]) != host_name)
        return nullptr;
    return &listing.entries[*it];
}

PseudoRoots PseudoRoots::of_host() {
    PseudoRoots roots;
    for (const char* path : {"/proc", "/sys", "/dev"}) {
        struct stat st {};
        if (stat(path, &st) == 0) roots.ids.push_back(FileId{st.st_dev, st.st_ino});
    }
    return roots;
}

bool PseudoRoots::contains(FileId id) const {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::uint8_t dos_attribute(std::string_view host_dir, std::string_view host_name,
                           const struct stat& st, dev_t parent_dev,
                           const std::vector<FileId>& ancestors, const PseudoRoots& pseudo) {
    constexpr std::uint8_t hidden = 0x02, system = 0x04, directory = 0x10, archive = 0x20;
    const std::uint8_t dot = host_name.starts_with('.') ? hidden : 0;
    if (S_ISDIR(st.st_mode)) {
        const FileId id{st.st_dev, st.st_ino};
        const bool loops = std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end();
        if (loops || pseudo.contains(id) ||
            (st.st_dev != parent_dev && is_pseudo_filesystem(join_host_path(host_dir, host_name))))
            return directory | hidden | system;
        return directory | dot;
    }
    if (S_ISREG(st.st_mode)) {
        const std::uint8_t read_only = (st.st_mode & 0222) == 0 ? 0x01 : 0;
        return archive | read_only | dot;
    }
    return system | dot;
}

std::uint32_t dos_time(std::time_t time) {
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) local = std::tm{};
    const int year = local.tm_year + 1900;
    if (year < 1980) return (0u << 25) | (1u << 21) | (1u << 16);
    if (year > 2107)
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) |
                                                 local.tm_mday);
    const auto clock = static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                                  (std::min(local.tm_sec, 59) / 2));
    return (date << 16) | clock;
}

std::string normal_host_path(std::string_view path) {
    if (!path.starts_with('/')) return {};
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const auto part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

std::string join_host_path(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.ends_with('/')) out += '/';
    out += name;
    return out;
}

}  // namespace goby
