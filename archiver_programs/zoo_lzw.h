#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// ZOO's method 1: LZW with codes of 9 to 13 bits packed least significant bit first,
// 256 clearing the table and 257 ending the data, new strings from 258.
namespace goby::archivers {

std::string zoo_lzw_encode(std::string_view data);

// None when the codes are not a whole stream of size bytes.
std::optional<std::string> zoo_lzw_decode(std::string_view packed, std::size_t size);

}  // namespace goby::archivers
