#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "archiver_programs/names.h"
#include "platform/dos/dos_alias_store.h"
#include "platform/dos/dos_directory.h"

namespace goby::archivers {

// Makes each directory that is missing, with those above it; false at the first that
// cannot be made, failure a line that names it and says why.
bool make_directories(const std::vector<std::string>& directories, std::string& failure);

// The host's own files.
class HostFiles : public FileView {
  public:
    FileInfo info(const std::string& path) const override;
    std::optional<std::vector<std::string>> list(const std::string& directory) const override;
    std::optional<std::string> read(const std::string& path) const override;
    std::unique_ptr<ByteSource> open(const std::string& path) const override;
    std::string dos_name(const std::string& path) const override;

  private:
    mutable std::unordered_map<std::string, DirectoryTable> tables_;
    // GOBY's own store, so that a name here is the one GOBY showed the user. Where it
    // keeps nothing for a directory, GOBY showed none there; the names are those it
    // would give, and nothing is kept for a directory a recursion only passes through.
    mutable AliasStore store_{alias_store_directory(state_directory_of_process()),
                              SaveSteps::of_host()};
    mutable AliasStore no_store_{std::string(), SaveSteps::of_host()};
    const PseudoRoots pseudo_roots_ = PseudoRoots::of_host();
};

}  // namespace goby::archivers
