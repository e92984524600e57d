#include "filelist/file_list.h"

#include <algorithm>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "names/paths.h"
#include "platform/dos/dos.h"
#include "screen/dialog.h"
#include "screen/screen.h"

namespace goby {

namespace {

constexpr int count_column = 66;
constexpr int count_row = 4;

// The names of the marks that belong to files of directory, for looking up many of its
// files at once. Marks mostly share a few directories: each spelling is resolved once.
std::unordered_set<std::string> names_marked_in(const Dos& dos, const MarkList& marks,
                                                std::string_view directory) {
    const std::string wanted = marked_path(dos, "", directory);
    std::unordered_map<std::string_view, bool> in_directory;
    std::unordered_set<std::string> names;
    for (int i = 0; i < marks.mark_count; ++i) {
        const MarkEntry& entry = marks.entries[static_cast<std::size_t>(i)];
        auto [known, fresh] = in_directory.try_emplace(entry.directory);
        if (fresh) known->second = marked_path(dos, "", entry.directory) == wanted;
        if (known->second) names.insert(upper_case(entry.name));
    }
    return names;
}

void show_count(Screen& screen, int count) {
    // Written, not only blanked: the field takes the text attribute.
    if (count == 1) write_at(screen, count_column, count_row, std::string(11, ' '));
    write_at(screen, count_column, count_row, std::to_string(count));
}

bool name_less(const FileEntry& a, const FileEntry& b) {
    return a.name.view() < b.name.view();
}

// A search gives a directory's names once each and in ascending order, so among files of
// one extension the one read later is the greater name: the extension ordering needs no
// record of the order read, and either order is reached from the other.
bool extension_then_latest(const FileEntry& a, const FileEntry& b) {
    const std::string_view key_a = extension_key(a.name), key_b = extension_key(b.name);
    return key_a != key_b ? key_a < key_b : b.name.view() < a.name.view();
}

// Sorted where it stands: no second copy of a large directory's ordering, even for a
// while. A list already in order, as a search gives names, is only walked.
template <typename Less>
void sort_in_place(Ordering& ordering, Less less) {
    if (!std::is_sorted(ordering.begin(), ordering.end(), less))
        std::sort(ordering.begin(), ordering.end(), less);
}

// The entry of that name in an ordering that less sorts: names are unique, so less
// orders every entry.
template <typename Less>
FileEntry* entry_named(Ordering& ordering, std::string_view name, Less less) {
    const FileEntry probe{name, 0};
    const auto at = std::lower_bound(ordering.begin(), ordering.end(), probe, less);
    return at != ordering.end() && at->name == name ? &*at : nullptr;
}

}  // namespace

Ordering& shown_ordering(FileListState& files) {
    return files.list.ordering;
}

std::string_view extension_key(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return {};
    return name.substr(dot, 4);
}

void put_in_order(FileList& list, int sort_order) {
    if (sort_order == sort_by_extension) {
        sort_in_place(list.ordering, extension_then_latest);
    } else {
        sort_in_place(list.ordering, name_less);
    }
    list.order = sort_order;
}

void init_file_list(FileListState& files) {
    clear_file_list(files);
}

void clear_file_list(FileListState& files) {
    // Made with its own allocator, so that the old storage is given back.
    files.list.ordering = Ordering(files.list.ordering.get_allocator());
    files.page_first = 0;
    files.page_count = 0;
}

bool read_directory(FileListState& files, Screen& screen, std::string_view path) {
    Dos& dos = screen.machine.dos();
    SearchRec rec;
    // Whole: a mask cut inside its path would read another directory.
    const std::string mask = std::string(path) + "*.*";
    // Names alone: the list shows no size or date, so no file needs a look of its own.
    if (dos.find_first(mask, attr_archive, rec, FindDetail::names) != dos_ok) return false;

    clear_file_list(files);
    Ordering& ordering = files.list.ordering;
    bool memory_ran_out = false;
    try {
        // Room for every file at once: growing by doubling would hold twice as much for
        // a while. Without memory for that, the ordering grows as far as it can.
        try {
            ordering.reserve(Dos::found_at_most(rec));
        } catch (const std::bad_alloc&) {
            clear_file_list(files);
        }
        const auto marked = names_marked_in(dos, files.marks, path);
        do {
            ordering.push_back(
                {ShortText<12>(rec.name), static_cast<std::uint8_t>(marked.contains(rec.name))});
            show_count(screen, static_cast<int>(ordering.size()));
        } while (dos.find_next(rec) == dos_ok);
    } catch (const std::bad_alloc&) {
        // Keep the files read so far.
        memory_ran_out = true;
    }
    // Directories were counted in the room too: a list of a few files among many of
    // them gives the rest back.
    if (ordering.size() < ordering.capacity() / 2) ordering.shrink_to_fit();
    put_in_order(files.list, files.sort_order);
    files.list.directory = path;
    files.files_found = static_cast<int>(ordering.size());
    if (memory_ran_out) {
        show_message(screen, "Not enough memory: only part of the directory was read", 300, 50,
                     2000);
    }
    return true;
}

std::string marked_path(const Dos& dos, std::string_view name, std::string_view directory) {
    std::string path = dos.full_directory(directory);
    if (path.empty()) path = upper_case(directory);
    return path + upper_case(name);
}

MarkedPaths::MarkedPaths(const Dos& dos, const MarkList& marks) {
    // Marks mostly share a few directories: each is resolved once.
    std::unordered_map<std::string_view, std::string> directories;
    paths_.reserve(static_cast<std::size_t>(marks.mark_count));
    for (int i = 0; i < marks.mark_count; ++i) {
        const MarkEntry& entry = marks.entries[static_cast<std::size_t>(i)];
        auto [known, fresh] = directories.try_emplace(entry.directory.str());
        if (fresh) known->second = marked_path(dos, "", entry.directory);
        added(known->second + upper_case(entry.name));
    }
}

int MarkedPaths::find_mark(const std::string& path) const {
    if (!held_.contains(path)) return 0;
    return static_cast<int>(std::find(paths_.begin(), paths_.end(), path) - paths_.begin()) + 1;
}

void MarkedPaths::added(std::string path) {
    held_.insert(path);
    paths_.push_back(std::move(path));
}

void MarkedPaths::removed(int index) {
    if (index < 1 || index > static_cast<int>(paths_.size())) return;
    const auto gone = paths_.begin() + (index - 1);
    const std::string path = std::move(*gone);
    paths_.erase(gone);
    if (std::find(paths_.begin(), paths_.end(), path) == paths_.end()) held_.erase(path);
}

int find_mark(const Dos& dos, const MarkList& marks, std::string_view name,
              std::string_view directory) {
    return MarkedPaths(dos, marks).find_mark(marked_path(dos, name, directory));
}

bool same_directory(const Dos& dos, std::string_view a, std::string_view b) {
    return marked_path(dos, "", a) == marked_path(dos, "", b);
}

bool add_mark(MarkList& marks, std::string_view name, std::string_view directory) {
    if (marks.mark_count >= mark_capacity) return false;
    marks.entries[static_cast<std::size_t>(marks.mark_count)] = {name, directory};
    ++marks.mark_count;
    return true;
}

void remove_mark(MarkList& marks, int index) {
    if (index < 1 || index > marks.mark_count) return;
    const auto first = marks.entries.begin() + index;
    std::move(first, marks.entries.begin() + marks.mark_count, first - 1);
    --marks.mark_count;
    marks.entries[static_cast<std::size_t>(marks.mark_count)] = {};
}

void set_marked(FileList& list, std::string_view name, std::uint8_t flag) {
    FileEntry* entry = list.order == sort_by_extension
                           ? entry_named(list.ordering, name, extension_then_latest)
                           : entry_named(list.ordering, name, name_less);
    if (entry != nullptr) entry->marked = flag;
}

void refresh_marks(const Dos& dos, const MarkList& marks, std::string_view directory,
                   Ordering& ordering) {
    const auto marked = names_marked_in(dos, marks, directory);
    for (FileEntry& entry : ordering) {
        entry.marked = static_cast<std::uint8_t>(marked.contains(entry.name.str()));
    }
}

std::int64_t file_size(Dos& dos, std::string_view full_path) {
    SearchRec rec;
    if (dos.find_first(full_path, attr_archive, rec) != dos_ok) return 0;
    return rec.size;
}

}  // namespace goby
