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

bool extension_less(const FileEntry& a, const FileEntry& b) {
    return extension_key(a.name) < extension_key(b.name);
}

// Sorting stably what was read, latest first, gives the order of inserting each file
// in turn before the first entry whose key is not smaller: equal keys stand latest
// first. stable_sort falls back to sorting in place when it gets no buffer.
template <typename Less>
void sort_latest_first(Ordering& ordering, Less less) {
    // Read in ascending order without ties, as a directory search gives names, the
    // order is the one wanted already.
    const auto not_less = [&less](const FileEntry& a, const FileEntry& b) { return !less(a, b); };
    if (std::adjacent_find(ordering.begin(), ordering.end(), not_less) == ordering.end()) return;
    std::reverse(ordering.begin(), ordering.end());
    std::stable_sort(ordering.begin(), ordering.end(), less);
}

// The extension key as a number that orders as the text does: its bytes, first
// highest, filled up with zeros (no name holds a zero byte).
std::uint64_t extension_number(const FileEntry& entry) {
    const std::string_view key = extension_key(entry.name);
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < 4; ++i)
        number = number << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return number;
}

// The same order as sort_latest_first by extension, sorting numbers instead of texts:
// each key with the entry's place counted from the last read, which keeps ties latest
// first. The entries are then moved where they stand, cycle by cycle, so that the
// ordering is never held twice. Without the memory for the keys, the slower sort does
// it in place.
void sort_extension_ordering(Ordering& ordering) {
    const std::size_t count = ordering.size();
    constexpr std::uint64_t place_bits = 0xFFFFFFFF;
    if (count >= place_bits) return sort_latest_first(ordering, extension_less);
    std::vector<std::uint64_t> keys;
    try {
        keys.resize(count);
    } catch (const std::bad_alloc&) {
        return sort_latest_first(ordering, extension_less);
    }
    for (std::size_t i = 0; i < count; ++i)
        keys[i] = extension_number(ordering[count - 1 - i]) << 32 | i;
    std::sort(keys.begin(), keys.end());
    // Place k takes the entry read at from(k); a place filled is marked with the one
    // value no key can have.
    constexpr std::uint64_t filled = ~std::uint64_t{0};
    const auto from = [&](std::size_t k) { return count - 1 - (keys[k] & place_bits); };
    for (std::size_t start = 0; start < count; ++start) {
        if (keys[start] == filled) continue;
        const FileEntry first = ordering[start];
        std::size_t at = start;
        for (std::size_t next = from(at); next != start; at = next, next = from(at)) {
            ordering[at] = ordering[next];
            keys[at] = filled;
        }
        ordering[at] = first;
        keys[at] = filled;
    }
}

// The extension ordering placed from the files in the order they were read: each key's
// files counted, then each file put at its key's next place, the latest read first. No
// keys are held for the files, only for a directory's few extensions: false, with
// nothing changed, when the orderings differ in size or there are more.
bool place_by_extension(const Ordering& read, Ordering& ordering) {
    if (read.size() != ordering.size()) return false;
    constexpr std::size_t most_keys = 256;
    std::array<std::uint64_t, most_keys> keys{};  // ascending
    std::array<std::size_t, most_keys> next{};    // first the count, then the next place
    std::size_t key_count = 0;
    const auto slot = [&](std::uint64_t key) {
        return static_cast<std::size_t>(
            std::lower_bound(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(key_count),
                             key) -
            keys.begin());
    };
    for (const FileEntry& entry : read) {
        const std::uint64_t key = extension_number(entry);
        const std::size_t at = slot(key);
        if (at == key_count || keys[at] != key) {
            if (key_count == most_keys) return false;
            std::move_backward(keys.begin() + static_cast<std::ptrdiff_t>(at),
                               keys.begin() + static_cast<std::ptrdiff_t>(key_count),
                               keys.begin() + static_cast<std::ptrdiff_t>(key_count + 1));
            std::move_backward(next.begin() + static_cast<std::ptrdiff_t>(at),
                               next.begin() + static_cast<std::ptrdiff_t>(key_count),
                               next.begin() + static_cast<std::ptrdiff_t>(key_count + 1));
            keys[at] = key;
            next[at] = 0;
            ++key_count;
        }
        ++next[at];
    }
    std::size_t place = 0;
    for (std::size_t k = 0; k < key_count; ++k) place += std::exchange(next[k], place);
    for (std::size_t i = read.size(); i-- > 0;)
        ordering[next[slot(extension_number(read[i]))]++] = read[i];
    return true;
}

// The last entry of the equal range, as a search from the end finds it.
template <typename Less>
FileEntry* last_with_name(Ordering& ordering, std::string_view name, Less less) {
    const FileEntry probe{name, 0};
    const auto [first, last] = std::equal_range(ordering.begin(), ordering.end(), probe, less);
    const auto found =
        std::find_if(std::make_reverse_iterator(last), std::make_reverse_iterator(first),
                     [name](const FileEntry& e) { return e.name == name; });
    return found == std::make_reverse_iterator(first) ? nullptr : &*found;
}

}  // namespace

Ordering& shown_ordering(FileListState& files) {
    return files.sort_order == sort_by_extension ? files.list.by_extension : files.list.by_name;
}

std::string_view extension_key(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return {};
    return name.substr(dot, 4);
}

void sort_orderings(FileList& list) {
    // Placed from the name ordering while that still holds the order read.
    if (!place_by_extension(list.by_name, list.by_extension))
        sort_extension_ordering(list.by_extension);
    sort_latest_first(list.by_name, name_less);
}

void init_file_list(FileListState& files) {
    clear_file_list(files);
}

void clear_file_list(FileListState& files) {
    // Made with their own allocators, so that the old storage is given back.
    files.list.by_name = Ordering(files.list.by_name.get_allocator());
    files.list.by_extension = Ordering(files.list.by_extension.get_allocator());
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
    Ordering& by_name = files.list.by_name;
    Ordering& by_extension = files.list.by_extension;
    bool memory_ran_out = false;
    try {
        // Room for every file at once: growing by doubling would hold twice as much for
        // a while. Without memory for that, the orderings grow as far as they can.
        const std::size_t room = Dos::found_at_most(rec);
        try {
            by_name.reserve(room);
            by_extension.reserve(room);
        } catch (const std::bad_alloc&) {
            clear_file_list(files);
        }
        const auto marked = names_marked_in(dos, files.marks, path);
        do {
            const FileEntry entry{ShortText<12>(rec.name),
                                  static_cast<std::uint8_t>(marked.contains(rec.name))};
            by_name.push_back(entry);
            by_extension.push_back(entry);
            show_count(screen, static_cast<int>(by_name.size()));
        } while (dos.find_next(rec) == dos_ok);
    } catch (const std::bad_alloc&) {
        // Keep the files that both orderings could take.
        memory_ran_out = true;
        const std::size_t kept = std::min(by_name.size(), by_extension.size());
        by_name.resize(kept);
        by_extension.resize(kept);
    }
    // Directories were counted in the room too: a list of a few files among many of
    // them gives the rest back.
    if (by_name.size() < by_name.capacity() / 2) {
        by_name.shrink_to_fit();
        by_extension.shrink_to_fit();
    }
    sort_orderings(files.list);
    files.list.directory = path;
    files.files_found = static_cast<int>(by_name.size());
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
    // Both orderings are sorted, so the search from the end is a search of the equal range.
    if (FileEntry* e = last_with_name(list.by_name, name, name_less)) e->marked = flag;
    if (FileEntry* e = last_with_name(list.by_extension, name, extension_less)) e->marked = flag;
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
