#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace goby {

inline constexpr std::uint8_t scan_attribute = 16;  // directory, nothing else
// Longer paths are listed but not searched: a cut path would name another directory.
inline constexpr std::size_t max_scan_path = 150;

// An entry a directory search found; linked: reached through a symbolic link.
struct FoundEntry {
    std::string_view name;
    std::uint8_t attr = 0;
    bool linked = false;
};

// The directory search a scan asks: calls visit with each entry found for the pattern
// and attribute mask, in the order the search gives them, until visit gives false. A
// directory that cannot be searched gives nothing.
using EntryVisitor = std::function<bool(const FoundEntry& entry)>;
using DirectorySearch =
    std::function<void(std::string_view pattern, std::uint8_t attr_mask, const EntryVisitor&)>;

// Asked before each directory is searched; true ends the scan.
using ScanStop = std::function<bool()>;
// Told the directories a scan is about to search, so that they can be read side by side;
// it changes nothing of what the searches find.
using ReadAhead = std::function<void(const std::vector<std::string>& directories)>;

// True for an entry that a scan takes as a subdirectory: attribute exactly 16 and no
// "." in the name, which leaves out "." and ".." and everything below a named
// directory such as OLD.DIR.
bool is_scanned_directory(std::string_view name, std::uint8_t attr);

// Every directory below root (which ends in "\"), root first, in ascending byte order,
// each once. One traversal in list order: the children of a directory, sorted, come
// straight after it. A directory reached through a link is listed but not searched, so
// a link to /usr does not bring /usr into the scan. Running out of memory, or stop
// answering true, ends the scan with the directories listed so far.
std::vector<std::string> scan_directory_tree(std::string_view root, const DirectorySearch& search,
                                             const ScanStop& stop = {},
                                             const ReadAhead& read_ahead = {});

}  // namespace goby
