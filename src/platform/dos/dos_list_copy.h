#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace goby {

// The host-form copies of the list files one program start hands over ("@FILE",
// "-x@FILE"), in a directory of their own that goes when the run ends.
class ListCopies {
  public:
    ListCopies() = default;
    ~ListCopies();
    ListCopies(const ListCopies&) = delete;
    ListCopies& operator=(const ListCopies&) = delete;

    // Writes text as a new file named name; its host path, or empty on failure.
    std::string write(std::string_view name, std::string_view text);

  private:
    std::string directory_;
};

// Where a list reference starts in a host argument: 0 for "@FILE", after the switch
// for "-x@FILE"; npos when there is none.
std::size_t list_reference(std::string_view argument);

// The folder of GOBY's archiver programs for the executable at that host path: in the
// build tree libexec/goby beside it, installed PREFIX/libexec/goby for PREFIX/bin.
std::optional<std::string> program_directory(std::string_view executable);

// Drive Y: is that folder unless the drive table names Y: itself.
void add_program_drive(std::vector<std::pair<char, std::string>>& drives,
                       std::string_view executable);

}  // namespace goby
