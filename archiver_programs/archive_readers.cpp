#include "archiver_programs/archive_readers.h"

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
        p += size;
    }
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
        const std::size_t header_size = method == 1 ? 25 : 29;
        const auto header = source.read(at, header_size);
        if (!header) return std::nullopt;
        ArcEntry entry;
        entry.method = method;
        entry.name = cut_at_nul(header->substr(2, 13));
        entry.packed = static_cast<std::uint32_t>(little_endian(*header, 15, 4));
        entry.size =
            method == 1 ? entry.packed : static_cast<std::uint32_t>(little_endian(*header, 25, 4));
        entry.crc = static_cast<std::uint16_t>(little_endian(*header, 23, 2));
        entries.push_back(entry);
        at += header_size + entry.packed;
    }
    return entries;  // an archive without an end mark, as arc itself reads it
}

std::optional<std::vector<Member>> read_lzh_members(const ByteSource& source) {
    std::vector<Member> members;
    std::uint64_t at = 0;
    while (at < source.size()) {
        const auto start = source.read(at, 1);
        if (!start) return std::nullopt;
        if ((*start)[0] == '\0') return members;  // the end of the archive
        const auto base = source.read(at, std::min<std::uint64_t>(source.size() - at, 26));
        if (!base || base->size() < 22 || base->substr(2, 2) != "-l" || (*base)[6] != '-')
            return std::nullopt;
        const int level = static_cast<unsigned char>((*base)[20]);
        const std::uint64_t packed = little_endian(*base, 7, 4);
        Member member;
        member.size = little_endian(*base, 11, 4);
        if (level == 0 || level == 1) {
            const std::uint64_t header_size = static_cast<unsigned char>((*base)[0]) + 2u;
            const auto header = source.read(at, header_size);
            if (!header || header_size < 24) return std::nullopt;
            const std::size_t name_length = static_cast<unsigned char>((*header)[21]);
            if (24 + name_length > header_size) return std::nullopt;
            member.name = header->substr(22, name_length);
            for (char& c : member.name) c = c == '\\' ? '/' : c;
            member.crc = static_cast<std::uint32_t>(little_endian(*header, 22 + name_length, 2));
            if (level == 1)
                member.name =
                    extended_name(source, at + header_size - 2, source.size(), member.name);
            // Level 1 counts its extended headers in the packed size.
            at += header_size + packed;
        } else if (level == 2) {
            const std::uint64_t header_size = little_endian(*base, 0, 2);
            if (header_size < 26) return std::nullopt;
            member.crc = static_cast<std::uint32_t>(little_endian(*base, 21, 2));
            member.name = extended_name(source, at + 24, at + header_size, "");
            at += header_size + packed;
        } else {
            return std::nullopt;
        }
        members.push_back(std::move(member));
    }
    return members;
}

std::optional<std::vector<Member>> read_members(ArchiveKind kind, const std::string& path) {
    const FileBytes file(path);
    if (!file.is_open()) return std::nullopt;
    std::vector<Member> members;
    if (kind == ArchiveKind::zip) {
        const auto directory = read_zip_directory(file);
        if (!directory) return std::nullopt;
        for (const ZipEntry& entry : directory->entries)
            members.push_back(Member{entry.name, entry.size, entry.crc, entry.link});
        return members;
    }
    if (kind == ArchiveKind::lzh) return read_lzh_members(file);
    if (kind != ArchiveKind::arc) return std::nullopt;
    const auto entries = read_arc_entries(file);
    if (!entries) return std::nullopt;
    for (const ArcEntry& entry : *entries)
        members.push_back(Member{entry.name, entry.size, entry.crc, false});
    return members;
}

Checksum checksum_of(ArchiveKind kind) {
    return kind == ArchiveKind::zip ? Checksum::crc32 : Checksum::crc16;
}

}  // namespace goby::archivers
