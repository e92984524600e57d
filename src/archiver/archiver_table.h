#pragma once

#include <string_view>

namespace goby {

inline constexpr int archiver_count = 5;  // 1 ZIP, 2 ARC, 3 PAK, 4 ZOO, 5 LZH

// The archive file extension of an archiver (1..5).
std::string_view archive_extension(int archiver_index);

}  // namespace goby
