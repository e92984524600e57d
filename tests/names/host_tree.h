#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"

namespace goby::test_trees {

// A temporary host directory to stand behind a drive, removed with all in it.
class HostTree {
  public:
    HostTree();
    ~HostTree();
    HostTree(const HostTree&) = delete;
    HostTree& operator=(const HostTree&) = delete;

    const std::string& root() const { return root_; }
    // Relative paths with "/"; parents are made as needed.
    void dir(std::string_view relative) const;
    void file(std::string_view relative, bool executable = false) const;
    std::string host(std::string_view relative) const {
        return root_ + "/" + std::string(relative);
    }

  private:
    std::string root_;
};

// A Dos with C: over the tree, started in start (relative to the root, "" for C:\),
// with only the given environment ("NAME=value").
Dos dos_over(const HostTree& tree, std::string_view start, std::vector<std::string> environment);

}  // namespace goby::test_trees
