#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The checksums archives keep of each member: ZIP's CRC-32, the CRC-16 of ARC and LZH.
namespace goby::archivers {

enum class Checksum { crc32, crc16 };

std::uint32_t update_checksum(Checksum kind, std::uint32_t crc, std::string_view bytes);

struct FileSum {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool operator==(const FileSum&) const = default;
};
// The size and checksum of a host file's content as it is now; none when unreadable.
std::optional<FileSum> file_sum(Checksum kind, const std::string& path);

}  // namespace goby::archivers
