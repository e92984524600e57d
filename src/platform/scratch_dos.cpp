#include "platform/scratch_dos.h"

#include <ftw.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>

namespace goby {
namespace {

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

}  // namespace

std::string make_temporary_directory(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

ScratchDos::ScratchDos()
    : root_(make_temporary_directory("goby")), dos_(DosSetup{{{'C', root_}, {'Z', "/"}}, root_, {}, {}}) {}

ScratchDos::~ScratchDos() {
    if (!root_.empty()) remove_host_tree(root_);
}

void remove_host_tree(const std::string& host_path) {
    nftw(host_path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace goby
