/*
 * Builds throwaway directory trees on the host, and a Dos whose C: lies over one. The constructor
 * makes the root, dir and file fill it, and the destructor removes it, so the tree has to outlive
 * the use of a Dos built on it.
 */
#include "names/host_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/dos/scratch_dos.h"

namespace goby::test_trees {

HostTree::HostTree() : root_(make_temporary_directory("goby-tree")) {}

HostTree::~HostTree() {
    if (!root_.empty()) remove_host_tree(root_);
}

void HostTree::dir(std::string_view relative) const {
    std::string path = root_;
    std::size_t start = 0;
    // Makes one level per pass. DEEP/NEST has 9 characters: the first pass ends at 4 and makes
    // DEEP, the second ends at 9 and makes DEEP/NEST, then start is 10 and the loop stops. A level
    // that already exists just makes mkdir fail, which is ignored.
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        path += "/" + std::string(relative.substr(start, end - start));
        ::mkdir(path.c_str(), 0755);
        start = end + 1;
    }
}

void HostTree::file(std::string_view relative, bool executable) const {
    const std::size_t slash = relative.rfind('/');
    if (slash != std::string_view::npos) dir(relative.substr(0, slash));
    const std::string path = host(relative);
    // The unnamed stream closes at the end of this statement, so the file exists before its mode
    // is set.
    std::ofstream(path) << "x";
    ::chmod(path.c_str(), executable ? 0755 : 0644);
}

Dos dos_over(const HostTree& tree, std::string_view start, std::vector<std::string> environment) {
    const std::string start_directory =
        start.empty() ? tree.root() : tree.root() + "/" + std::string(start);
    return Dos(DosSetup{{{'C', tree.root()}}, start_directory, {}, std::move(environment)});
}

}  // namespace goby::test_trees
