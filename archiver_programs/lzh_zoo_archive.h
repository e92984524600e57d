#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// LZH and ZOO archives as the programs read and write them: members in archive order,
// each with its packed data, written again unchanged when it stays.
namespace goby::archivers {

struct PackedMember {
    std::string name;        // the stored path, "/" between its parts
    std::string short_name;  // ZOO: the 8.3 name beside the long one
    std::string method;      // "-lh5-", "-lh0-"; ZOO: "lzw", "stored", "lh5"
    std::uint64_t size = 0;
    std::uint16_t crc = 0;
    std::int64_t mtime = 0;  // seconds since 1970
    bool directory = false;  // an LZH directory entry
    bool link = false;       // an LZH symbolic link
    bool deleted = false;    // a ZOO member marked deleted
    std::string packed;      // the member's data as stored
    std::string header;      // as read, written again as it is (ZOO: with new offsets)
    std::string comment;     // ZOO
    unsigned mode = 0644;
};

struct Contents {
    std::vector<PackedMember> members;
    std::string damage;  // empty when the archive read whole; else what is damaged
};

Contents read_lzh(std::string_view archive);
Contents read_zoo(std::string_view archive);

// A new member of the content: -lh5- or LZW where that shrinks it, else stored.
PackedMember pack_lzh_member(const std::string& name, std::string_view content, std::int64_t mtime,
                             unsigned mode);
PackedMember pack_zoo_member(const std::string& name, const std::string& short_name,
                             std::string_view content, std::int64_t mtime, unsigned mode);

std::string write_lzh(const std::vector<PackedMember>& members);
std::string write_zoo(const std::vector<PackedMember>& members);

// The member's content, decoded and its CRC checked; none when either fails.
std::optional<std::string> unpack_member(const PackedMember& member, bool zoo);

}  // namespace goby::archivers
