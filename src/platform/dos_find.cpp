#include <sys/stat.h>

#include <new>

#include "platform/dos.h"
#include "platform/dos_names.h"

namespace goby {

struct FindSnapshot {
    std::string host_dir;
    dev_t dir_dev = 0;
    std::vector<FileId> ancestors;  // the directory and every directory above it
    // Matching names in the order they are returned: first the few of `leading`
    // ("." and "..", or an exact name), then `matches` indexes into `listing`.
    std::vector<DirEntry> leading;
    std::shared_ptr<const std::vector<DirEntry>> listing;
    std::vector<std::uint32_t> matches;

    std::size_t size() const { return leading.size() + matches.size(); }
    const DirEntry& operator[](std::size_t i) const {
        return i < leading.size() ? leading[i] : (*listing)[matches[i - leading.size()]];
    }
};

namespace {

// Hidden, system and directory entries only when the mask asks for them.
bool attribute_allowed(std::uint8_t attr, std::uint8_t mask) {
    constexpr std::uint8_t special = attr_hidden | attr_system | attr_directory;
    return (attr & special & ~mask) == 0;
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

int Dos::find_first(std::string_view pattern, std::uint8_t attr_mask, SearchRec& rec) try {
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
        if (!location.components.empty())
            snapshot->leading.push_back({std::string(leaf), std::string(leaf)});
    } else if (!dos_names::has_wildcard(leaf)) {
        // An exact name goes straight through the table.
        const auto name = dos_names::normalise_component(leaf);
        if (!name) return dos_no_more_files;
        if (const DirEntry* entry = lookup(snapshot->host_dir, *name))
            snapshot->leading.push_back(*entry);
    } else {
        const DirectoryTable* names = fresh_table(snapshot->host_dir, dir_stat);
        if (names == nullptr) return dos_path_not_found;
        if (!location.components.empty()) {
            for (const char* dots : {".", ".."}) {
                if (dos_names::fcb_matches(*fcb, dos_names::name_fcb(dots)))
                    snapshot->leading.push_back({dots, dots});
            }
        }
        snapshot->listing = names->shared_entries();
        const std::vector<DirEntry>& listing = *snapshot->listing;
        for (std::uint32_t i = 0; i < listing.size(); ++i) {
            if (dos_names::fcb_matches(*fcb, dos_names::name_fcb(listing[i].alias)))
                snapshot->matches.push_back(i);
        }
    }
    rec.search = SearchState{std::move(snapshot), 0, attr_mask};
    return find_next(rec);
} catch (const std::bad_alloc&) {
    // Out of memory is an answer like any other: the search found nothing more.
    rec.search = SearchState{};
    return dos_insufficient_memory;
}

// Each entry is looked at when it is returned: sizes and dates are fresh, and what
// vanished since the find-first is skipped. Nothing is opened.
int Dos::find_next(SearchRec& rec) try {
    const FindSnapshot* snapshot = rec.search.snapshot.get();
    if (snapshot == nullptr) return dos_no_more_files;
    while (rec.search.next < snapshot->size()) {
        const DirEntry& entry = (*snapshot)[rec.search.next++];
        const std::string path = join_host_path(snapshot->host_dir, entry.host_name);
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        const bool linked = S_ISLNK(st.st_mode);
        if (linked && stat(path.c_str(), &st) != 0) continue;
        const bool dots = entry.host_name == "." || entry.host_name == "..";
        const std::uint8_t attr = dots ? attr_directory
                                       : dos_attribute(path, entry.host_name, st, snapshot->dir_dev,
                                                       snapshot->ancestors, pseudo_roots_);
        if (!attribute_allowed(attr, rec.search.attr_mask)) continue;
        rec.name = entry.alias;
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
