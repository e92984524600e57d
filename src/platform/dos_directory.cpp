/*
 * Gives the names in one host directory upper-case DOS aliases, answers lookups in both
 * directions, and turns stat data into DOS attributes and packed times. A rebuild lists and sorts
 * the names, assigns aliases, updates the alias store, notes departed files and only then swaps in
 * the new listing. The steps before the swap compare against the previous listing, so that order
 * must stay. Lookups are binary searches over the sorted result, and the path, time and attribute
 * helpers at the end work without the table.
 */
#include "platform/dos_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <optional>
#include <unordered_set>

#include "platform/dos_names.h"
#include "platform/dos_save.h"

namespace goby {
namespace {

// Lets a unique_ptr own the stream, so read_names closes it on whichever path it leaves.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Nanoseconds count too, so two changes within one second can be told apart where the filesystem
// records them.
bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Filesystems that describe the kernel rather than hold files.
bool is_pseudo_filesystem(const std::string& host_path) {
    struct statfs fs {};
    // A failed statfs counts as an ordinary filesystem, so the directory is not hidden on that
    // account.
    if (statfs(host_path.c_str(), &fs) != 0) return false;
    // Where long has 32 bits, a value such as 0xcafe4a11 would be negative in a signed f_type; the
    // unsigned cast keeps it equal to its label.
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

}  // namespace

// Device and inode catch another directory put at the same path. The ctime catches a change after
// which the mtime was set back by hand.
bool DirectoryTable::Stamp::operator==(const Stamp& other) const {
    return dev == other.dev && ino == other.ino && same_time(mtime, other.mtime) &&
           same_time(ctime, other.ctime);
}

// A table never built, or a directory that cannot be examined, counts as changed.
bool DirectoryTable::is_current(const std::string& host_dir) const {
    struct stat st {};
    if (!built_ || stat(host_dir.c_str(), &st) != 0) return false;
    return stamp_ == Stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

// Both error returns come before any member is changed, so a failed rebuild leaves the old listing
// and its stamp in use.
int DirectoryTable::rebuild(const std::string& host_dir, const struct stat& st,
                            AliasStore& store) {
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    int error = 0;
    std::vector<Listed> names = read_names(host_dir, error);
    if (error != 0) return error;
    // The stamp is the caller's earlier stat, not a new one: a file added during the read then
    // moves the directory's times past the stamp, and is_current asks for another rebuild.
    stamp_ = Stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
    built_ = true;
    // assign, remember_departed and update_store walk this list in step with others in host name
    // order, so they depend on this sort.
    std::sort(names.begin(), names.end(),
              [](const Listed& a, const Listed& b) { return a.name < b.name; });
    // The store is read once in a run, and only where some name needs a ~N alias.
    std::optional<StoredAliases> stored;
    const auto read_store = [&] {
        stored = store.read(host_dir);
        store_read_ = true;
    };
    // A name that is not plain can only get a ~N alias, so the store is read before the first
    // assignment. Plain names can still collide, as Readme.txt does with README.TXT; that shows
    // only in any_tailed, and the assignment is then made again with the store's aliases. assign
    // changes no member, so running it twice does no harm.
    if (!store_read_ && store.keeps() &&
        std::any_of(names.begin(), names.end(),
                    [](const Listed& n) { return !dos_names::is_plain_name(n.name); }))
        read_store();
    const StoredAliases none;
    Assignment assignment = assign(names, stored ? *stored : none);
    if (!store_read_ && store.keeps() && assignment.any_tailed) {
        read_store();
        assignment = assign(names, *stored);
    }
    // A store that has not been read is not written either. This call and remember_departed need
    // the previous listing, and keep moves the strings out of names and assignment, so keep comes
    // last.
    if (store_read_) update_store(names, assignment, stored ? &*stored : nullptr, host_dir, store);
    remember_departed(names, assignment);
    keep(names, assignment);
    return 0;
}

std::vector<DirectoryTable::Listed> DirectoryTable::read_names(const std::string& host_dir,
                                                               int& error) {
    std::vector<Listed> names;
    std::unique_ptr<DIR, DirCloser> dir(opendir(host_dir.c_str()));
    if (!dir) {
        error = errno;
        return names;
    }
    // The descriptor belongs to the stream and goes with it; it must not be closed separately.
    const int fd = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        // A safe save's temporary is no file of the user's: it never takes a DOS name.
        if (name == "." || name == ".." || is_own_temporary(name)) continue;
        Listed listed{std::string(name), false};
        // Links may lead to a program, and some filesystems report DT_UNKNOWN for everything, so
        // both need the stat below.
        const bool maybe_file =
            entry->d_type == DT_REG || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
        if (maybe_file && name.find('.') == std::string_view::npos) {
            // Only a dotless name can become a program, so only those are looked at.
            struct stat st {};
            // The stat follows links, and any one execute bit is enough. If it fails, as for a
            // dangling link, the name is still listed but not as a program.
            listed.program = fstatat(fd, entry->d_name, &st, AT_NO_AUTOMOUNT) == 0 &&
                             S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
        }
        names.push_back(std::move(listed));
    }
    return names;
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
    // In LONGN~12.TXT the tilde is at 5 and the dot at 8, which leaves the two characters "12".
    // Without a dot the count is huge and substr stops at the end of the alias.
    const std::string_view digits = alias.substr(tilde + 1, alias.find('.', tilde) - tilde - 1);
    int n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The end check refuses trailing letters, and n < 1 refuses zero and the minus sign that
    // from_chars accepts.
    if (error != std::errc{} || end != digits.data() + digits.size() || n < 1 ||
        n > dos_names::max_tail || digits.starts_with('0'))
        return false;
    // Building the alias again from the host name refuses an entry whose number is fine but whose
    // base or extension belongs to another name, or to the same name before it became a program.
    return dos_names::tailed_alias(basis_of(host_name, program), n) == alias;
}

}  // namespace

// Called while entries_ still holds the last listing.
DirectoryTable::Assignment DirectoryTable::assign(const std::vector<Listed>& names,
                                                  const StoredAliases& stored) const {
    // Four passes in falling priority fill alias, which runs parallel to names: upper-case names,
    // held ~N aliases, other plain names, new ~N aliases. Later passes skip what is already
    // filled, and taken keeps two names from sharing an alias.
    Assignment out;
    out.alias.resize(names.size());
    out.tailed.assign(names.size(), false);
    std::unordered_set<std::string> taken;
    taken.reserve(names.size());
    const auto give = [&](std::size_t i, std::string value, bool tailed) {
        taken.insert(value);
        out.alias[i] = std::move(value);
        out.tailed[i] = tailed;
        out.any_tailed = out.any_tailed || tailed;
    };
    // Upper-case 8.3 names keep themselves, whatever another file held: what is
    // created under a DOS name opens under that name.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Listed& n = names[i];
        // No check against taken is needed, since names within a directory are distinct. Programs
        // wait for the third pass because their alias gains .EXE.
        if (!n.program && dos_names::is_plain_name(n.name) &&
            dos_names::upper_ascii(n.name) == n.name)
            give(i, n.name, false);
    }
    // ~N aliases stay with their files: those given in this run, then the store's.
    // Names and store are both in host name order, so the store is walked alongside.
    auto kept = stored.begin();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (out.alias[i]) continue;
        const Listed& n = names[i];
        const std::string* held = nullptr;
        if (const DirEntry* listed = find_host_name(n.name); listed != nullptr && listed->tailed) {
            held = &listed->alias;
        } else if (const auto gone = departed_.find(n.name); gone != departed_.end()) {
            held = &gone->second;
        } else {
            while (kept != stored.end() && kept->first < n.name) ++kept;
            // The reserved check refuses a stored alias that this run has meanwhile given to
            // another file.
            if (kept != stored.end() && kept->first == n.name && !reserved(kept->second) &&
                could_be_tail_of(kept->second, n.name, n.program))
                held = &kept->second;
        }
        // A held alias can still be lost: if a file really called LONGNA~1.TXT appears, the first
        // pass gave it that name, and the older holder gets a new tail below.
        if (held != nullptr && !taken.contains(*held)) give(i, *held, true);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Listed& n = names[i];
        if (out.alias[i] || !dos_names::is_plain_name(n.name)) continue;
        // An executable "make" asks for MAKE.EXE. Among names differing only in case the first in
        // byte order wins, so Readme gets README and readme goes on to a tail.
        std::string candidate = dos_names::upper_ascii(n.name) + (n.program ? ".EXE" : "");
        if (!taken.contains(candidate)) give(i, std::move(candidate), false);
    }
    // Tails are counted per shortened basis and tail width, the part the alias really
    // shows, so a directory of names sharing a prefix is numbered in one pass. The width
    // keeps a short basis's ~1..~9 apart from the ~10.. of longer ones cut to it.
    std::unordered_map<std::string, int> next_tail;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (out.alias[i]) continue;
        const dos_names::Basis basis = basis_of(names[i].name, names[i].program);
        int first = 1;
        // Width 1 covers tails 1 to 9 with six characters of the base, width 2 covers 10 to 99
        // with five, and so on, so base, tilde and digits fit in eight characters.
        for (std::size_t digits = 1; digits <= 6 && !out.alias[i]; ++digits, first *= 10) {
            const int last = first * 10 - 1;
            int& tail = next_tail[std::to_string(digits) + basis.base.substr(0, 7 - digits) + "." +
                                  basis.ext];
            // A new counter starts at 0 and is raised to the first tail of its width. One already
            // used resumes after the last tail tried, so a second name with the same key gets ~2
            // without trying ~1 again.
            tail = std::max(tail, first);
            for (; tail <= last && !out.alias[i]; ++tail) {
                std::string candidate = dos_names::tailed_alias(basis, tail);
                if (!taken.contains(candidate) && !reserved(candidate))
                    give(i, std::move(candidate), true);
            }
        }
        // Past the last tail a name has no DOS name and stays out of sight.
    }
    return out;
}

// A ~N alias given in this run to a file listed last time or gone since.
bool DirectoryTable::reserved(const std::string& alias) const {
    const DirEntry* listed = find_alias(alias);
    // Both places are needed: during assign, a file that has just vanished is still in the last
    // listing and not yet in departed_. Plain aliases are not reserved and are free once their
    // file is gone.
    return (listed != nullptr && listed->tailed) || departed_aliases_.contains(alias);
}

// Files listed last time with a ~N alias that are gone keep it for the run, should
// they come back; those that came back hold theirs in the listing again.
void DirectoryTable::remember_departed(const std::vector<Listed>& names,
                                       const Assignment& assignment) {
    const std::vector<DirEntry>& previous = entries();
    auto present = names.begin();
    for (const std::uint32_t index : by_host_) {
        const DirEntry& entry = previous[index];
        while (present != names.end() && present->name < entry.host_name) ++present;
        // A file still present but left without an alias counts as gone too, so its old ~N alias
        // stays reserved.
        const bool gone = present == names.end() || present->name != entry.host_name ||
                          !assignment.alias[static_cast<std::size_t>(present - names.begin())];
        if (entry.tailed && gone) {
            departed_.emplace(entry.host_name, entry.alias);
            departed_aliases_.insert(entry.alias);
        }
    }
    if (departed_.empty()) return;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto back = departed_.find(names[i].name);
        if (back == departed_.end() || !assignment.alias[i]) continue;
        // The alias must be erased first, since erasing back destroys the string it is read from.
        departed_aliases_.erase(back->second);
        departed_.erase(back);
    }
}

// The store is written only when what it holds differs from the ~N aliases of the
// files present: the last listing's, or what was just read from it.
void DirectoryTable::update_store(const std::vector<Listed>& names, const Assignment& assignment,
                                  const StoredAliases* just_read, const std::string& host_dir,
                                  AliasStore& store) const {
    AliasList present;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (assignment.tailed[i]) present.emplace_back(names[i].name, *assignment.alias[i]);
    }
    AliasList held;
    // Both lists are in host name order, so comparing them as a whole is enough. A stored entry
    // that was refused, or whose file is gone, makes them differ and is dropped by the write.
    if (just_read != nullptr) {
        held.assign(just_read->begin(), just_read->end());
    } else {
        for (const std::uint32_t index : by_host_) {
            const DirEntry& entry = entries()[index];
            if (entry.tailed) held.emplace_back(entry.host_name, entry.alias);
        }
    }
    if (present != held) store.write(host_dir, present);
}

void DirectoryTable::keep(std::vector<Listed>& names, Assignment& assignment) {
    std::vector<DirEntry> entries;
    entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Names without an alias are left out here, so neither lookup can find them.
        if (assignment.alias[i])
            entries.push_back(DirEntry{std::move(names[i].name), std::move(*assignment.alias[i]),
                                       assignment.tailed[i]});
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.alias < b.alias; });
    // The indexes are positions in the alias order, so they can be made only after that sort.
    by_host_.resize(entries.size());
    for (std::uint32_t i = 0; i < by_host_.size(); ++i) by_host_[i] = i;
    std::sort(by_host_.begin(), by_host_.end(), [&entries](std::uint32_t a, std::uint32_t b) {
        return entries[a].host_name < entries[b].host_name;
    });
    // A new vector replaces the old one instead of changing it, so a search holding shared_entries
    // keeps its listing and its indexes stay valid.
    entries_ = std::make_shared<const std::vector<DirEntry>>(std::move(entries));
}

// Nothing is set aside: until the table changes, the same name gets the same answer. The new file
// is treated as no program, and an empty string means that every tail is in use.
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

// The comparison is byte for byte, so the alias must already be in upper case. The pointer lasts
// until the next rebuild, unless the caller also holds shared_entries.
const DirEntry* DirectoryTable::find_alias(std::string_view alias) const {
    const std::vector<DirEntry>& list = entries();
    const auto it = std::lower_bound(
        list.begin(), list.end(), alias,
        [](const DirEntry& entry, std::string_view value) { return entry.alias < value; });
    return it != list.end() && it->alias == alias ? &*it : nullptr;
}

const DirEntry* DirectoryTable::find_host_name(std::string_view host_name) const {
    const std::vector<DirEntry>& list = entries();
    // Each probe goes through an index into the alias-sorted list, which gives a second order
    // without a second copy of the names.
    const auto it = std::lower_bound(by_host_.begin(), by_host_.end(), host_name,
                                     [&list](std::uint32_t index, std::string_view value) {
                                         return list[index].host_name < value;
                                     });
    if (it == by_host_.end() || list[*it].host_name != host_name) return nullptr;
    return &list[*it];
}

PseudoRoots PseudoRoots::of_host() {
    PseudoRoots roots;
    for (const char* path : {"/proc", "/sys", "/dev"}) {
        struct stat st {};
        // Identity rather than path is kept, so a link leading to one of these directories is
        // recognised too. A path the host lacks is skipped.
        if (stat(path, &st) == 0) roots.ids.push_back(FileId{st.st_dev, st.st_ino});
    }
    return roots;
}

bool PseudoRoots::contains(FileId id) const {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::uint8_t dos_attribute(const std::string& host_path, std::string_view host_name,
                           const struct stat& st, dev_t parent_dev,
                           const std::vector<FileId>& ancestors, const PseudoRoots& pseudo) {
    constexpr std::uint8_t hidden = 0x02, system = 0x04, directory = 0x10, archive = 0x20;
    const std::uint8_t dot = host_name.starts_with('.') ? hidden : 0;
    if (S_ISDIR(st.st_mode)) {
        const FileId id{st.st_dev, st.st_ino};
        const bool loops = std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end();
        // A directory that is its own ancestor, usually through a link, would send a recursive
        // scan round in circles. Hidden and system together keep it out of searches whose mask
        // does not ask for both. The statfs call is made only where the device changes, since a
        // mounted filesystem has its own.
        if (loops || pseudo.contains(id) ||
            (st.st_dev != parent_dev && is_pseudo_filesystem(host_path)))
            return directory | hidden | system;
        return directory | dot;
    }
    if (S_ISREG(st.st_mode)) {
        // Read-only means that nobody has a write bit, not that this user lacks one: .profile with
        // mode 0444 gives 0x23, with 0644 it gives 0x22.
        const std::uint8_t read_only = (st.st_mode & 0222) == 0 ? 0x01 : 0;
        return archive | read_only | dot;
    }
    // Devices, sockets and pipes end up here.
    return system | dot;
}

std::uint32_t dos_time(std::time_t time) {
    std::tm local{};
    // A time that cannot be converted becomes year 1900 and so takes the lower clamp, 1 January
    // 1980.
    if (localtime_r(&time, &local) == nullptr) local = std::tm{};
    const int year = local.tm_year + 1900;
    if (year < 1980) return (0u << 25) | (1u << 21) | (1u << 16);
    // The year has seven bits, so 1980 + 127 is the last one; the clamp is 23:59:58 on its last
    // day.
    if (year > 2107)
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    // For 15 March 2024, 14:30:10, the date is 44<<9 | 3<<5 | 15 = 0x586F and the clock 14<<11 |
    // 30<<5 | 5 = 0x73C5, giving 0x586F73C5.
    const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) |
                                                 local.tm_mday);
    // Seconds are stored in twos, and a leap second of 60 is held to 59 so that the field stays at
    // 29 or below.
    const auto clock = static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                                  (std::min(local.tm_sec, 59) / 2));
    return (date << 16) | clock;
}

// Works on the text alone, so ".." removes the component before it even if that is a link.
// "/a//b/./../c/" becomes "/a/c", ".." at the root is dropped, and a relative path gives an empty
// string.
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

// Nothing is normalised here: find_next joins "." and ".." this way and they stay in the path. The
// slash check keeps the root from giving "//name".
std::string join_host_path(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.ends_with('/')) out += '/';
    out += name;
    return out;
}

}  // namespace goby
