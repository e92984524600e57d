/*
 * Builds small ZIP, ARC and LZH archives in memory as byte strings, so that tests need no archive
 * files. Each builder lays out its headers field by field with le and takes its checksums from
 * update_checksum. Sizes, offsets and sums are worked out from the parts already built, so the
 * order of the steps matters.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archiver_programs/checksums.h"

// Small archives written by the tests themselves, stored members only.
namespace goby::archivers::testing {

// Lowest byte first: le(0x0304, 2) gives 04 03. A value too big for the width loses its high bytes
// without notice, and the width must not pass 8.
inline std::string le(std::uint64_t value, int width) {
    std::string out;
    for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

struct ZipMember {
    ZipMember(std::string name_, std::string data_, std::string comment_ = "",
              unsigned unix_mode_ = 0100644)
        : name(std::move(name_)),
          data(std::move(data_)),
          comment(std::move(comment_)),
          unix_mode(unix_mode_) {}
    std::string name;
    std::string data;
    std::string comment;
    unsigned unix_mode;    // 0120777: a symbolic link, data its target
    std::string deflated;  // when set: the member's data, deflated (method 8)
    // Sets only the flag bit in the headers; the data is written as it is.
    bool encrypted = false;
};

inline std::string zip_bytes(const std::vector<ZipMember>& members,
                             const std::string& archive_comment = "") {
    std::string local, central;
    for (const ZipMember& m : members) {
        // ZIP keeps the checksum and full size of the unpacked data, also when the deflated bytes
        // are what is written.
        const std::uint32_t crc = update_checksum(Checksum::crc32, 0, m.data);
        const std::string& stored = m.deflated.empty() ? m.data : m.deflated;
        // The run of fields that the local and the central header share, from the flags to the
        // extra field's length. The date 0x21 is 1 January 1980.
        const std::string common = le(m.encrypted ? 1 : 0, 2) + le(m.deflated.empty() ? 0 : 8, 2) +
                                   le(0, 2) + le(0x21, 2) + le(crc, 4) + le(stored.size(), 4) +
                                   le(m.data.size(), 4) + le(m.name.size(), 2) + le(0, 2);
        // This must come before local grows: local.size() is still the offset of this member's
        // local header. The 3 in 0x031e marks the entry as made on Unix, so the upper half of the
        // attributes is read as unix_mode.
        central += le(0x02014b50, 4) + le(0x031e, 2) + le(10, 2) + common +
                   le(m.comment.size(), 2) + le(0, 2) + le(0, 2) +
                   le(static_cast<std::uint64_t>(m.unix_mode) << 16, 4) + le(local.size(), 4) +
                   m.name + m.comment;
        local += le(0x04034b50, 4) + le(10, 2) + common + m.name + stored;
    }
    return local + central + le(0x06054b50, 4) + le(0, 4) + le(members.size(), 2) +
           le(members.size(), 2) + le(central.size(), 4) + le(local.size(), 4) +
           le(archive_comment.size(), 2) + archive_comment;
}

struct ArcMember {
    std::string name;
    std::string data = "x";
    // Only the number in the header changes; the data is written unpacked whatever the method.
    int method = 2;  // stored; 10 and 11 are PAK's own
};

inline std::string arc_bytes(const std::vector<ArcMember>& members) {
    std::string out;
    for (const ArcMember& m : members) {
        std::string name = m.name;
        // The name field is 13 bytes, filled up with zeros. A longer name is cut, and one of 13
        // leaves no closing zero.
        name.resize(13, '\0');
        out += std::string("\x1a") + static_cast<char>(m.method) + name + le(m.data.size(), 4) +
               le(0, 2) + le(0, 2) + le(update_checksum(Checksum::crc16, 0, m.data), 2) +
               le(m.data.size(), 4) + m.data;
    }
    // The length is given because the zero byte would otherwise end the literal early.
    return out + std::string("\x1a\0", 2);
}

// One LZH member, stored (-lh0-), with a header of level 0, 1 or 2; a path's
// directory goes into an extended header (levels 1 and 2) or the name (level 0).
// Levels 0 and 1: the byte sum of the header after its size and sum bytes.
inline std::string header_sum(const std::string& header) {
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    return std::string(1, static_cast<char>(sum & 0xff));
}

inline std::string lzh_member(int level, const std::string& directory, const std::string& name,
                              const std::string& data) {
    const std::string crc = le(update_checksum(Checksum::crc16, 0, data), 2);
    std::string dir = directory;
    for (char& c : dir) c = c == '/' ? '\xff' : c;
    // The size counts its own two bytes and the type byte: "sub" gives 3 + 3 = 6.
    const std::string ext_dir = dir.empty() ? "" : le(dir.size() + 3, 2) + '\x02' + dir;
    if (level == 0) {
        const std::string path = directory.empty() ? name : directory + "\\" + name;
        std::string body = "-lh0-" + le(data.size(), 4) + le(data.size(), 4) + le(0, 4) + '\x20' +
                           '\0' + static_cast<char>(path.size()) + path + crc;
        // The first byte leaves out itself and the sum, and is a single byte, so the path must be
        // short.
        return std::string(1, static_cast<char>(body.size())) + header_sum(body) + body + data;
    }
    if (level == 1) {
        const std::string extended = ext_dir + le(0, 2);
        // In level 1 this size also covers the extended headers, except the first two bytes, which
        // belong to the base header. With data "x" and directory "sub", extended has 8 bytes and
        // the field is 1 + 8 - 2 = 7.
        std::string body = "-lh0-" + le(data.size() + extended.size() - 2, 4) + le(data.size(), 4) +
                           le(0, 4) + '\x20' + '\x01' + static_cast<char>(name.size()) + name +
                           crc + 'U';
        // The sum takes in the size of the first extended header, the base header's end.
        return std::string(1, static_cast<char>(body.size() + 2)) +
               header_sum(body + extended.substr(0, 2)) + body + extended + data;
    }
    const std::string extended = le(name.size() + 3, 2) + '\x01' + name + ext_dir + le(0, 2);
    // The fixed fields, from this size to the 'U', take 24 bytes. For the name A.TXT without a
    // directory, extended has 10 bytes and the size is 34.
    const std::size_t size = 24 + extended.size();
    return le(size, 2) + "-lh0-" + le(data.size(), 4) + le(data.size(), 4) + le(0, 4) + '\x20' +
           '\x02' + crc + 'U' + extended + data;
}

}  // namespace goby::archivers::testing
