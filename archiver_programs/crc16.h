#pragma once

#include <cstdint>
#include <string_view>

// The CRC-16 that LZH and ZOO archives keep of every member and header (polynomial
// 0xA001, reflected, starting at 0).
namespace goby::archivers {

std::uint16_t crc16(std::string_view bytes, std::uint16_t crc = 0);

}  // namespace goby::archivers
