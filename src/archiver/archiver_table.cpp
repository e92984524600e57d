#include "archiver/archiver_table.h"

#include <array>

namespace goby {

namespace {

constexpr std::array<std::string_view, archiver_count> extensions = {"ZIP", "ARC", "PAK", "ZOO",
                                                                     "LZH"};

}  // namespace

std::string_view archive_extension(int archiver_index) {
    if (archiver_index < 1 || archiver_index > archiver_count) return extensions[0];
    return extensions[static_cast<std::size_t>(archiver_index - 1)];
}

}  // namespace goby
