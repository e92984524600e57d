#include <sys/stat.h>

#include "platform/dos.h"
#include "platform/dos_names.h"

namespace goby {

struct FindSnapshot {
    struct Entry {
        std::string alias;
        std::string host_name;
    };
    std::string host_dir;
    dev_t dir_dev = 0;
    std::vector<FileId> ancestors;  // the directory and every directory above it
    std::vector<Entry> entries;     // matching names, in the order they are returned
};

namespace {

// The identities of a directory and of each directory above it, by host path.
std::vector<FileId> ancestors_of(const std::string& host_dir) {
    std::vector<FileId> ids;
    std::string prefix;
    std::size_t pos = 0;
    while (true) {
        const auto next = host_dir.find('/', pos + 1);
        prefix = host_dir.substr(0, next == std::string::npos ? host_dir.size() : next);
        struct stat st {};
        if (stat(prefix.empty() ? "/" : prefix.c_str(), &st) == 0)
            ids.push_back(FileId{st.st_dev, st.st_ino});
        if (next == std::string::npos) break;
        pos = next;
    }
    struct stat root {};
    if (stat("/", &root) == 0) ids.push_back(FileId{root.st_dev, root.st_ino});
    return ids;
}

// Hidden, system and directory entries only when the mask asks for them.
bool attribute_allowed(std::uint8_t attr, std::uint8_t mask) {
    constexpr std::uint8_t special = attr_hidden | attr_system | attr_directory;
    return (attr & special & ~mask) == 0;
}

}  // namespace

int Dos::find_first(std::string_view pattern, std::uint8_t attr_mask, SearchRec& rec) {
    rec.search = SearchState{};
    std::size_t cut = pattern.find_last_of("\\/");
    if (cut == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') cut = 1;
    const std::string_view directory =
        cut == std::string_view::npos ? "" : pattern.substr(0, cut + 1);
    const std::string_view leaf = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);

    DosLocation location;
    if (parse_location(directory, location) != dos_ok) return dos_path_not_found;
    auto snapshot = std::make_shared<FindSnapshot>();
    if (walk(location, location.components.size(), snapshot->host_dir) != dos_ok)
        return dos_path_not_found;
    struct stat dir_stat {};
    if (stat(snapshot->host_dir.c_str(), &dir_stat) != 0 || !S_ISDIR(dir_stat.st_mode))
        return dos_path_not_found;
    const auto fcb = dos_names::pattern_fcb(leaf);
    // No volume labels here: a label-only search finds nothing.
    if (!fcb || attr_mask == attr_volume) return dos_no_more_files;
    snapshot->dir_dev = dir_stat.st_dev;
    snapshot->ancestors = ancestors_of(snapshot->host_dir);

    if (!dos_names::has_wildcard(leaf)) {
        // An exact name goes straight through the table.
        const auto name = dos_names::normalise_component(leaf);
        if (!name) return dos_no_more_files;
        if (const DirEntry* entry = lookup(snapshot->host_dir, *name))
            snapshot->entries.push_back({entry->alias, entry->host_name});
    } else {
        const DirectoryTable* names = table(snapshot->host_dir, true);
        if (names == nullptr) return dos_path_not_found;
        if (!location.components.empty()) {
            for (const char* dots : {".", ".."}) {
                if (dos_names::fcb_matches(*fcb, dos_names::name_fcb(dots)))
                    snapshot->entries.push_back({dots, dots});
            }
        }
        for (const DirEntry& entry : names->entries()) {
            if (dos_names::fcb_matches(*fcb, dos_names::name_fcb(entry.alias)))
                snapshot->entries.push_back({entry.alias, entry.host_name});
        }
    }
    rec.search = SearchState{std::move(snapshot), 0, attr_mask};
    return find_next(rec);
}

// Each entry is looked at when it is returned: sizes and dates are fresh, and what
// vanished since the find-first is skipped. Nothing is opened.
int Dos::find_next(SearchRec& rec) {
    const FindSnapshot* snapshot = rec.search.snapshot.get();
    if (snapshot == nullptr) return dos_no_more_files;
    while (rec.search.next < snapshot->entries.size()) {
        const FindSnapshot::Entry& entry = snapshot->entries[rec.search.next++];
        const std::string path = join_host_path(snapshot->host_dir, entry.host_name);
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) continue;
        const bool dots = entry.host_name == "." || entry.host_name == "..";
        const std::uint8_t attr = dots ? attr_directory
                                       : dos_attribute(path, entry.host_name, st, snapshot->dir_dev,
                                                       snapshot->ancestors, pseudo_roots_);
        if (!attribute_allowed(attr, rec.search.attr_mask)) continue;
        rec.name = entry.alias;
        rec.attr = attr;
        rec.size = S_ISDIR(st.st_mode) ? 0 : dos_size(st.st_size);
        rec.time = dos_time(st.st_mtime);
        return dos_ok;
    }
    return dos_no_more_files;
}

}  // namespace goby
