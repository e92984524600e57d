/*
 * Walks the member headers of ARC and LZH archives to collect what they store, without decoding
 * member data. Each reader starts at offset 0, checks a header's mark, takes fields at fixed
 * offsets and jumps by header plus packed size to the next member. A header that fails its checks
 * gives no result at all, while an end mark or the end of the source gives what was collected.
 * read_member_names opens the file and picks the reader by kind.
 */
#include "archivers/archive_readers.h"

namespace goby::archivers {
namespace {

std::string cut_at_nul(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

// The path of a level 1 or 2 header sits in its extended headers, a chain in which
// each size (at p) counts the type byte, the body and the size of the next: the file
// name (type 1) and the directory (type 2), whose parts are separated by 0xFF.
std::string extended_name(const ByteSource& source, std::uint64_t p, std::uint64_t limit,
                          std::string name) {
    std::string directory;
    while (p + 2 <= limit) {
        const auto size_bytes = source.read(p, 2);
        if (!size_bytes) break;
        const std::uint64_t size = little_endian(*size_bytes, 0, 2);
        // The least size is 3, a header with an empty body; a size of 0 ends the chain.
        if (size < 3 || p + 2 + size > limit) break;
        const auto block = source.read(p + 2, size);
        if (!block) break;
        const std::string body = block->substr(1, size - 3);
        if ((*block)[0] == 1) name = body;
        if ((*block)[0] == 2) {
            directory = body;
            for (char& c : directory) c = (c == '\xff' || c == '\\') ? '/' : c;
            if (!directory.empty() && !directory.ends_with('/')) directory += '/';
        }
        // With size 8 at offset 100, the type is at 102, a 5-byte body at 103 and the next size at
        // 108, which is 100 + 8.
        p += size;
    }
    // The directory comes first whatever the order of the headers; without a type 1 header the
    // name passed in stands.
    return directory + name;
}

}  // namespace

std::optional<std::vector<ArcEntry>> read_arc_entries(const ByteSource& source) {
    std::vector<ArcEntry> entries;
    std::uint64_t at = 0;
    while (at < source.size()) {
        const auto mark = source.read(at, 2);
        if (!mark || (*mark)[0] != '\x1a') return std::nullopt;
        const int method = static_cast<unsigned char>((*mark)[1]);
        if (method == 0) return entries;
        // Method 1 has a shorter header with no field for the unpacked size, so the packed size
        // serves for both. A member of another method at offset 0 with 100 packed bytes puts the
        // next one at 129.
        const std::size_t header_size = method == 1 ? 25 : 29;
        const auto header = source.read(at, header_size);
        if (!header) return std::nullopt;
        ArcEntry entry;
        entry.method = method;
        entry.name = cut_at_nul(header->substr(2, 13));
        entry.packed = static_cast<std::uint32_t>(little_endian(*header, 15, 4));
        entry.size =
            method == 1 ? entry.packed : static_cast<std::uint32_t>(little_endian(*header, 25, 4));
        entries.push_back(entry);
        at += header_size + entry.packed;
    }
    return entries;  // an archive without an end mark, as arc itself reads it
}

std::optional<std::vector<std::string>> read_lzh_names(const ByteSource& source) {
    std::vector<std::string> names;
    std::uint64_t at = 0;
    while (at < source.size()) {
        const auto start = source.read(at, 1);
        if (!start) return std::nullopt;
        if ((*start)[0] == '\0') return names;  // the end of the archive
        const auto base = source.read(at, std::min<std::uint64_t>(source.size() - at, 26));
        if (!base || base->size() < 22 || base->substr(2, 2) != "-l" || (*base)[6] != '-')
            return std::nullopt;
        const int level = static_cast<unsigned char>((*base)[20]);
        const std::uint64_t packed = little_endian(*base, 7, 4);
        if (level == 0 || level == 1) {
            // The size byte does not count the first two bytes of the header: a value of 30 means
            // 32 bytes.
            const std::uint64_t header_size = static_cast<unsigned char>((*base)[0]) + 2u;
            const auto header = source.read(at, header_size);
            if (!header || header_size < 24) return std::nullopt;
            const std::size_t name_length = static_cast<unsigned char>((*header)[21]);
            if (22 + name_length > header_size) return std::nullopt;
            std::string name = header->substr(22, name_length);
            for (char& c : name) c = c == '\\' ? '/' : c;
            // The last two bytes of a level 1 base header are the size of the first extended
            // header. The chain lies past the base header, so its limit is the end of the source.
            if (level == 1) name = extended_name(source, at + header_size - 2, source.size(), name);
            // Level 1 counts its extended headers in the packed size.
            at += header_size + packed;
            names.push_back(name);
        } else if (level == 2) {
            // Level 2 counts the extended headers in this size, which therefore bounds the chain;
            // 26 is the 24 fixed bytes plus one closing size.
            const std::uint64_t header_size = little_endian(*base, 0, 2);
            if (header_size < 26) return std::nullopt;
            names.push_back(extended_name(source, at + 24, at + header_size, ""));
            at += header_size + packed;
        } else {
            return std::nullopt;
        }
    }
    return names;
}

std::optional<std::vector<std::string>> read_member_names(ArchiveKind kind,
                                                          const std::string& path) {
    const FileBytes file(path);
    if (!file.is_open()) return std::nullopt;
    if (kind == ArchiveKind::lzh) return read_lzh_names(file);
    // Other kinds give none, which is not the same as the empty list of an archive without
    // members.
    if (kind != ArchiveKind::arc) return std::nullopt;
    const auto entries = read_arc_entries(file);
    if (!entries) return std::nullopt;
    std::vector<std::string> names;
    for (const ArcEntry& entry : *entries) names.push_back(entry.name);
    return names;
}

}  // namespace goby::archivers
