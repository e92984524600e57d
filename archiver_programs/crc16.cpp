#include "archiver_programs/crc16.h"

#include <array>

namespace goby::archivers {
namespace {

constexpr std::array<std::uint16_t, 256> make_table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xa001 : crc >> 1;
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> table = make_table();

}  // namespace

std::uint16_t crc16(std::string_view bytes, std::uint16_t crc) {
    for (const char c : bytes)
        crc = static_cast<std::uint16_t>(table[(crc ^ static_cast<unsigned char>(c)) & 0xff] ^
                                         (crc >> 8));
    return crc;
}

}  // namespace goby::archivers
