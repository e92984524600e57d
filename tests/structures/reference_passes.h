#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "structures/directory_scan.h"

namespace goby::test_trees {

// The scan done the slow, literal way: a linked list with a head, insertion by
// walking back from the last entry, a duplicate test against every entry, and passes
// over the whole list until one adds nothing. The fast scan must give the same list.
std::vector<std::string> reference_passes(std::string_view root, const DirectorySearch& search);

}  // namespace goby::test_trees
