#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <optional>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"

namespace goby {

struct FindSnapshot {
    FindSnapshot() = default;
    FindSnapshot(const FindSnapshot&) = delete;
    FindSnapshot& operator=(const FindSnapshot&) = delete;
    ~FindSnapshot() {
        if (dir_fd >= 0) ::close(dir_fd);
    }

    std::string host_dir;
    // The directory, opened when an entry is first looked at, to look at them all by
    // name alone.
    mutable int dir_fd = -1;
    dev_t dir_dev = 0;
    std::vector<FileId> ancestors;  // the directory and every directory above it
    // Matching names in the order they are returned: first the few of `leading`
    // ("." and "..", or an exact name), then `matches` indexes into the listing, or
    // every entry of it when `all_match`.
    std::vector<DirEntry> leading;
    std::shared_ptr<const Listing> listing;
    std::vector<std::uint32_t> matches;
    bool all_match = false;

    std::size_t listed() const {
        if (!listing) return 0;
        return all_match ? listing->entries.size() : matches.size();
    }
    std::size_t size() const { return leading.size() + listed(); }
    const DirEntry& operator[](std::size_t i) const {
        if (i < leading.size()) return leading[i];
        return listing->entries[listing_index(i)];
    }
    // Whether entry i is "." or "..", which no listing holds.
    bool is_dots(std::size_t i) const {
        return i < leading.size() && (leading[i].alias == "." || leading[i].alias == "..");
    }
    PooledName host_name(std::size_t i) const {
        static constexpr char dot_name[] = "\x01.";
        static constexpr char dot_dot_name[] = "\x02..";
        if (is_dots(i))
            return PooledName(leading[i].alias == "." ? dot_name + 1 : dot_dot_name + 1);
        return listing->host_name((*this)[i]);
    }
    // The place in the listing of entry i, one past the leading ones.
    std::size_t listing_index(std::size_t i) const {
        i -= leading.size();
        return all_match ? i : matches[i];
    }
    // The identity the read found for entry i, a subdirectory; none when not known.
    std::optional<FileId> known_id(std::size_t i) const {
        if (i < leading.size() || listing->ids.empty()) return std::nullopt;
        const FileId id = listing->ids[listing_index(i)];
        if (id == FileId{}) return std::nullopt;
        return id;
    }
    int directory_fd() const {
        if (dir_fd < 0) dir_fd = ::open(host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return dir_fd;
    }
};

namespace {

// Hidden, system and directory entries only when the mask asks for them.
bool attribute_allowed(std::uint8_t attr, std::uint8_t mask) {
    constexpr std::uint8_t special = attr_hidden | attr_system | attr_directory;
    return (attr & special & ~mask) == 0;
}

DirEntry dot_entry(std::string_view dots) {
    return DirEntry{0, dots, false, DT_DIR};
}

// The attribute an entry has by the kind its directory listed it with, for a search of
// names: what a look at it could add (read-only, and for a directory the marks of a
// loop or a pseudo file system) never changes whether the mask admits it, except for a
// directory the mask admits. None when only a look can tell.
std::optional<std::uint8_t> attribute_by_kind(const DirEntry& entry, std::uint8_t mask) {
    const std::uint8_t dot = entry.dotted ? attr_hidden : 0;
    switch (entry.kind) {
        case DT_REG:
            return attr_archive | dot;
        case DT_DIR:
            if ((mask & attr_directory) != 0) return std::nullopt;
            return attr_directory | dot;
        case DT_FIFO:
        case DT_SOCK:
        case DT_CHR:
        case DT_BLK:
            return attr_system | dot;
        default:
            return std::nullopt;
    }
}

bool all_wildcards(const dos_names::Fcb& fcb) {
    return std::all_of(fcb.begin(), fcb.end(), [](char c) { return c == '?'; });
}

}  // namespace

// The identities of a directory and of each directory above it. The directory's own is
// fresh; those above are remembered, since a scan asks for the same parents again and
// again and a stat of every one of them each time would cost more than the listing.
std::vector<FileId> Dos::ancestors_of(const std::string& host_dir, FileId self) const {
    std::vector<FileId> ids{self};
    directory_ids_[host_dir] = self;
    std::string prefix = host_dir;
    while (prefix.size() > 1) {
        const std::size_t cut = prefix.rfind('/');
        if (cut == std::string::npos) break;
        prefix.resize(cut == 0 ? 1 : cut);
        auto known = directory_ids_.find(prefix);
        if (known == directory_ids_.end()) {
            struct stat st {};
            if (stat(prefix.c_str(), &st) != 0) continue;
            known = directory_ids_.emplace(prefix, FileId{st.st_dev, st.st_ino}).first;
        }
        ids.push_back(known->second);
    }
    return ids;
}

void Dos::read_ahead(const std::vector<std::string>& dos_directories) try {
    struct Ahead {
        std::string host_dir;
        struct stat st {};
        DirectoryTable::Read read;
        int error = 0;
    };
    std::vector<Ahead> ahead;
    for (const std::string& dos_dir : dos_directories) {
        DosLocation location;
        Ahead one;
        if (parse_location(dos_dir, location) != dos_ok ||
            walk_tables(location, location.components.size(), one.host_dir, true) != dos_ok ||
            tables_.contains(one.host_dir))
            continue;
        ahead.push_back(std::move(one));
    }
    // Fewer are not worth waking the readers for.
    constexpr std::size_t fewest = 4;
    if (ahead.size() < fewest) return;
    readers().run(ahead.size(), [&ahead](std::size_t i) {
        Ahead& one = ahead[i];
        if (stat(one.host_dir.c_str(), &one.st) != 0 || !S_ISDIR(one.st.st_mode)) {
            one.error = ENOTDIR;
            return;
        }
        one.error = DirectoryTable::read_names(
            one.host_dir, static_cast<std::size_t>(one.st.st_size), true, one.read);
    });
    for (Ahead& one : ahead) {
        if (one.error == 0)
            tables_[one.host_dir].take_ahead(one.host_dir, one.st, std::move(one.read),
                                             alias_store_);
    }
} catch (const std::bad_alloc&) {
    // Reading ahead only saves time: the searches read what they need themselves.
}

int Dos::find_first(std::string_view pattern, std::uint8_t attr_mask, SearchRec& rec,
                    FindDetail detail) try {
    rec.search = SearchState{};
    std::size_t cut = pattern.find_last_of("\\/");
    if (cut == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') cut = 1;
    const std::string_view directory =
        cut == std::string_view::npos ? "" : pattern.substr(0, cut + 1);
    const std::string_view leaf = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);

    DosLocation location;
    if (parse_location(directory, location) != dos_ok) return dos_path_not_found;
    auto snapshot = std::make_shared<FindSnapshot>();
    struct stat dir_stat {};
    if (walk(location, location.components.size(), snapshot->host_dir, &dir_stat) != dos_ok)
        return dos_path_not_found;
    const auto fcb = dos_names::pattern_fcb(leaf);
    // No volume labels here: a label-only search finds nothing.
    if (!fcb || attr_mask == attr_volume) return dos_no_more_files;
    snapshot->dir_dev = dir_stat.st_dev;
    snapshot->ancestors =
        ancestors_of(snapshot->host_dir, FileId{dir_stat.st_dev, dir_stat.st_ino});

    if (leaf == "." || leaf == "..") {
        // "C:\WORK\.." finds the entry as DOS does; a root has none.
        if (!location.components.empty()) snapshot->leading.push_back(dot_entry(leaf));
    } else if (!dos_names::has_wildcard(leaf)) {
        // An exact name goes straight through the table.
        const auto name = dos_names::normalise_component(leaf);
        if (!name) return dos_no_more_files;
        if (const DirEntry* entry = lookup(snapshot->host_dir, *name)) {
            snapshot->leading.push_back(*entry);
            // The entry's name is kept in its table's listing.
            snapshot->listing = tables_.at(snapshot->host_dir).shared_listing();
            snapshot->all_match = false;
        }
    } else {
        const DirectoryTable* names = search_table(snapshot->host_dir, dir_stat);
        if (names == nullptr) return dos_path_not_found;
        if (!location.components.empty()) {
            for (const char* dots : {".", ".."}) {
                if (dos_names::fcb_matches(*fcb, dos_names::name_fcb(dots)))
                    snapshot->leading.push_back(dot_entry(dots));
            }
        }
        snapshot->listing = names->shared_listing();
        snapshot->all_match = all_wildcards(*fcb);
        const std::vector<DirEntry>& listing = snapshot->listing->entries;
        for (std::uint32_t i = 0; i < listing.size() && !snapshot->all_match; ++i) {
            if (dos_names::fcb_matches(*fcb, dos_names::name_fcb(listing[i].alias)))
                snapshot->matches.push_back(i);
        }
    }
    rec.search = SearchState{std::move(snapshot), 0, attr_mask, detail};
    return find_next(rec);
} catch (const std::bad_alloc&) {
    // Out of memory is an answer like any other: the search found nothing more.
    rec.search = SearchState{};
    return dos_insufficient_memory;
}

std::size_t Dos::found_at_most(const SearchRec& rec) {
    const FindSnapshot* snapshot = rec.search.snapshot.get();
    if (snapshot == nullptr || rec.search.next == 0) return 0;
    return snapshot->size() - rec.search.next + 1;
}

// Each entry is looked at when it is returned, by its name in the directory: sizes and
// dates are fresh, and what vanished since the find-first is skipped. Nothing is
// opened. A search of names looks only where the directory's listing cannot tell.
int Dos::find_next(SearchRec& rec) try {
    const FindSnapshot* snapshot = rec.search.snapshot.get();
    if (snapshot == nullptr) return dos_no_more_files;
    const bool names = rec.search.detail == FindDetail::names;
    while (rec.search.next < snapshot->size()) {
        const std::size_t index = rec.search.next++;
        const DirEntry& entry = (*snapshot)[index];
        const bool dots = snapshot->is_dots(index);
        // "." and ".." of the directory just reached are there: a search of names needs
        // no look at them.
        const auto by_kind = dots ? std::optional<std::uint8_t>(attr_directory)
                                  : attribute_by_kind(entry, rec.search.attr_mask);
        if (const auto attr = names ? by_kind : std::nullopt) {
            if (!attribute_allowed(*attr, rec.search.attr_mask)) continue;
            rec.name = entry.alias.view();
            rec.attr = *attr;
            rec.linked = false;
            rec.size = 0;
            rec.time = 0;
            return dos_ok;
        }
        const PooledName host_name = snapshot->host_name(index);
        const char* name = host_name.c_str();
        struct stat st {};
        const auto id = names && entry.kind == DT_DIR ? snapshot->known_id(index) : std::nullopt;
        if (id) {
            // A subdirectory read ahead: its identity is all a look would add.
            st.st_mode = S_IFDIR;
            st.st_dev = id->dev;
            st.st_ino = id->ino;
        } else if (fstatat(snapshot->directory_fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        const bool linked = S_ISLNK(st.st_mode);
        if (linked && fstatat(snapshot->directory_fd(), name, &st, 0) != 0) continue;
        const std::uint8_t attr =
            dots ? attr_directory
                 : dos_attribute(snapshot->host_dir, host_name, st, snapshot->dir_dev,
                                 snapshot->ancestors, pseudo_roots_);
        if (!attribute_allowed(attr, rec.search.attr_mask)) continue;
        rec.name = entry.alias.view();
        rec.attr = attr;
        rec.linked = linked;
        rec.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
        rec.time = dos_time(st.st_mtime);
        return dos_ok;
    }
    return dos_no_more_files;
} catch (const std::bad_alloc&) {
    rec.search = SearchState{};
    return dos_insufficient_memory;
}

}  // namespace goby
