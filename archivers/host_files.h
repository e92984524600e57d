/*
 * Implements the FileView interface for host paths and holds directory tables, keyed by string,
 * between calls.
 */
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "archivers/names.h"
#include "platform/dos_directory.h"

namespace goby::archivers {

// The host's own files.
class HostFiles : public FileView {
  public:
    FileInfo info(const std::string& path) const override;
    std::vector<std::string> list(const std::string& directory) const override;
    std::optional<std::string> read(const std::string& path) const override;
    std::string dos_name(const std::string& path) const override;

  private:
    // Mutable, so that the const methods can change it; an object shared between threads therefore
    // needs locking from outside.
    mutable std::unordered_map<std::string, DirectoryTable> tables_;
};

}  // namespace goby::archivers
