#include "platform/dos/scratch_dos.h"

#include <stdlib.h>

namespace goby {

std::string make_temporary_directory(const std::string& prefix) {
    std::string pattern = temporary_root() + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

ScratchDos::ScratchDos()
    : root_(make_temporary_directory("goby")),
      dos_(DosSetup{{{'C', root_}, {'Z', "/"}}, root_, {}, {}}) {}

ScratchDos::~ScratchDos() {
    if (!root_.empty()) remove_host_tree(root_);
}

}  // namespace goby
