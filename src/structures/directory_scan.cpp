#include "structures/directory_scan.h"

#include <algorithm>
#include <new>

#include "names/paths.h"

namespace goby {

namespace {

void sort_unique(std::vector<std::string>& paths) {
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

bool strictly_ascending(const std::vector<std::string>& paths) {
    return std::adjacent_find(paths.begin(), paths.end(), std::greater_equal<>()) == paths.end();
}

struct Child {
    std::string path;
    bool linked = false;
    bool operator<(const Child& other) const { return path < other.path; }
    bool operator==(const Child& other) const { return path == other.path; }
};

// The subdirectories of dir as full paths, in list order.
void list_children(const std::string& dir, const DirectorySearch& search,
                   std::vector<Child>& children) {
    children.clear();
    if (dir.size() > max_scan_path) return;
    search(dir + "*", scan_attribute, [&](const FoundEntry& entry) {
        if (!is_scanned_directory(entry.name, entry.attr)) return true;
        children.push_back({dir + add_backslash(entry.name), entry.linked});
        return true;
    });
    std::sort(children.begin(), children.end());
    children.erase(std::unique(children.begin(), children.end()), children.end());
}

}  // namespace

bool is_scanned_directory(std::string_view name, std::uint8_t attr) {
    return attr == scan_attribute && name.find('.') == std::string_view::npos;
}

namespace {

// The children that will be searched, for reading ahead.
void read_children_ahead(const std::vector<Child>& children, const ReadAhead& read_ahead) {
    if (!read_ahead) return;
    std::vector<std::string> searched;
    for (const Child& child : children) {
        if (!child.linked && child.path.size() <= max_scan_path) searched.push_back(child.path);
    }
    read_ahead(searched);
}

}  // namespace

std::vector<std::string> scan_directory_tree(std::string_view root, const DirectorySearch& search,
                                             const ScanStop& stop, const ReadAhead& read_ahead) {
    std::vector<std::string> paths;
    try {
        // Depth first with the smallest child on top: a directory's subtree is the
        // run of paths that share its path as a prefix, so this visits in list order.
        std::vector<Child> pending{Child{std::string(root), false}};
        std::vector<Child> children;
        while (!pending.empty()) {
            if (stop && !paths.empty() && stop()) break;  // the root is always listed
            Child dir = std::move(pending.back());
            pending.pop_back();
            if (dir.linked) {
                children.clear();
            } else {
                list_children(dir.path, search, children);
            }
            paths.push_back(std::move(dir.path));
            read_children_ahead(children, read_ahead);
            for (auto child = children.rbegin(); child != children.rend(); ++child) {
                pending.push_back(std::move(*child));
            }
        }
    } catch (const std::bad_alloc&) {
        // The paths found so far still form a list; the scan ends with them.
    }
    // Only a name holding "\" can break the order; the list must hold whatever comes.
    if (!strictly_ascending(paths)) sort_unique(paths);
    return paths;
}

}  // namespace goby
