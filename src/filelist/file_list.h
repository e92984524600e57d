#pragma once

#include <array>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/text.h"

namespace goby {

struct Screen;
class Dos;

// One file of the directory shown, in one ordering. Held in place: a large directory
// has many.
struct FileEntry {
    ShortText<12> name;  // the DOS name, upper-case 8.3
    std::uint8_t marked = 0;
};

// An ordering runs from its first entry to its end; walking it forwards or
// backwards stops at the end, which is never shown, marked or counted. It keeps the
// memory resource it was made with (the heap, unless a test gives one that runs out).
using Ordering = std::pmr::vector<FileEntry>;

inline constexpr int sort_by_name = 1;
inline constexpr int sort_by_extension = 2;

// The files of one directory in the order shown: ascending by name, or by extension
// with the file read later standing earlier among equal extensions. One ordering at a
// time, so that a large directory costs one entry a file: F2 puts the same entries
// into the other order where they stand.
struct FileList {
    Text<255> directory;  // ends in "\"; held whole
    Ordering ordering;
    int order = sort_by_name;  // the order the ordering stands in
};

inline constexpr int mark_capacity = 300;

struct MarkEntry {
    Text<255> name;       // a file name, or a mask from a list file
    Text<255> directory;  // ends in "\"; empty when a list file gave none
};

// The user's marks in the order of marking, in every directory; numbered 1..mark_count.
struct MarkList {
    std::array<MarkEntry, mark_capacity> entries{};
    int mark_count = 0;
};

// Masks handed to the archiver beside the marked files, as full upper-case paths
// (C:\WORK\*.BAS); an empty slot is free. Numbered 1..20.
inline constexpr int wildcard_capacity = 20;
using WildcardList = std::array<Text<list_line_capacity>, wildcard_capacity>;

inline constexpr int page_capacity = 51;
inline constexpr int panel_rows = 17;

// The file list, the mark list and the view over them.
struct FileListState {
    FileList list;
    MarkList marks;
    WildcardList wildcards{};
    int sort_order = sort_by_name;
    // Sizes can pass 2 GiB, so the total is 64-bit.
    std::int64_t marked_bytes = 0;
    int files_found = 0;
    // The page: page_count consecutive entries of the ordering shown, from page_first.
    std::size_t page_first = 0;
    int page_count = 0;
    int current_panel = 1;  // 1..3
    int bar_row = 1;        // 1..17
};

Ordering& shown_ordering(FileListState& files);
// The key of the extension ordering: from the first "." on, at most four characters.
std::string_view extension_key(std::string_view name);

// Puts the list's entries into sort_order, from the order a search read them in or
// from the other order.
void put_in_order(FileList& list, int sort_order);

void init_file_list(FileListState& files);
void clear_file_list(FileListState& files);
// Reads the ordinary files of path (ending in "\") into the ordering, in the order
// sort_order names, showing the running count on row 4; true when there was at least
// one. When nothing is found the ordering stays as it was.
bool read_directory(FileListState& files, Screen& screen, std::string_view path);

// The file a mark names, by its full DOS path as Dos resolves the directory: one file
// however it is spelt ("C:" or "C:\", "..\", lower case). A directory Dos cannot
// resolve stands as it is spelt, upper-cased.
std::string marked_path(const Dos& dos, std::string_view name, std::string_view directory);

// The marked paths of a mark list, for a command that looks up many files in it; the
// command tells it of the marks it adds or removes while it may look them up again.
class MarkedPaths {
  public:
    MarkedPaths(const Dos& dos, const MarkList& marks);
    // The lowest entry of path; 0 when none.
    int find_mark(const std::string& path) const;
    void added(std::string path);
    void removed(int index);

  private:
    std::vector<std::string> paths_;        // entry i + 1 is paths_[i]
    std::unordered_set<std::string> held_;  // answers most lookups without a walk
};

// The lowest entry that names the file name in directory, however either is spelt; 0
// when none. A mark belongs to a file: another directory's file of that name is another.
int find_mark(const Dos& dos, const MarkList& marks, std::string_view name,
              std::string_view directory);
// Whether two spellings of a directory name the same one.
bool same_directory(const Dos& dos, std::string_view a, std::string_view b);
// False, with nothing changed, when the list already holds mark_capacity entries.
// Callers make sure the file is not held already.
bool add_mark(MarkList& marks, std::string_view name, std::string_view directory);
void remove_mark(MarkList& marks, int index);
// Flags the file of that name; the caller has made sure the file is one of the list's
// directory.
void set_marked(FileList& list, std::string_view name, std::uint8_t flag);
// Flags exactly the entries of ordering, a file of directory, that the mark list holds.
void refresh_marks(const Dos& dos, const MarkList& marks, std::string_view directory,
                   Ordering& ordering);
// Size of the first ordinary file matching full_path; 0 when there is none.
std::int64_t file_size(Dos& dos, std::string_view full_path);

}  // namespace goby
