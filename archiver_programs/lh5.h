#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The -lh5- method of LZH archives (and method 2 of ZOO): LZSS over an 8 KiB window,
// its literals, lengths and distances coded in blocks of static Huffman codes.
namespace goby::archivers {

std::string lh5_encode(std::string_view data);

// The data of any LZH method ("-lh0-", "-lh5-", ...) decoded by liblhasa to size bytes;
// none when the method is unknown or the data end early.
std::optional<std::string> lha_decode(std::string_view method, std::string_view packed,
                                      std::size_t size);

}  // namespace goby::archivers
