#include "archiver_programs/archive_readers.h"

#include <algorithm>

#include "archiver_programs/lzh_zoo_archive.h"

namespace goby::archivers {
namespace {

std::string cut_at_nul(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

// Where the reading goes on past damage, from at on: the mark and one of the methods
// arc and PAK know; the size when no member begins. A block at a time, for the gap
// may be most of the archive.
std::uint64_t next_member(const ByteSource& source, std::uint64_t at) {
    constexpr std::uint64_t block = 1 << 16;
    for (; at + 1 < source.size(); at += block) {
        const auto bytes = source.read(at, std::min(block + 1, source.size() - at));
        if (!bytes) break;
        for (std::size_t i = 0; i + 1 < bytes->size(); ++i) {
            if ((*bytes)[i] == '\x1a' && static_cast<unsigned char>((*bytes)[i + 1]) <= 11)
                return at + i;
        }
    }
    return source.size();
}

// The entries up to the end marker, and where that marker ends (0: none was found).
// Strict, the first byte that begins no header ends the reading; else the reading goes
// on at the next member, the bytes passed over counted in skipped.
std::optional<std::vector<ArcEntry>> walk_arc(const ByteSource& source, bool strict,
                                              std::uint64_t& end, std::uint64_t& skipped) {
    std::vector<ArcEntry> entries;
    std::uint64_t at = 0;
    end = 0;
    skipped = 0;
    while (at < source.size()) {
        const auto mark = source.read(at, 2);
        const int method = mark ? static_cast<unsigned char>((*mark)[1]) : -1;
        if (mark && (*mark)[0] == '\x1a' && method == 0) {
            end = at + 2;
            return entries;
        }
        const auto header = mark ? source.read(at, arc_header_size(method)) : std::nullopt;
        if (!header || (*mark)[0] != '\x1a') {
            if (strict || entries.empty()) return std::nullopt;
            const std::uint64_t from = at;
            at = next_member(source, at + 1);
            skipped += at - from;
            continue;
        }
        ArcEntry entry;
        entry.method = method;
        entry.name = cut_at_nul(header->substr(2, 13));
        entry.packed = static_cast<std::uint32_t>(little_endian(*header, 15, 4));
        entry.size =
            method == 1 ? entry.packed : static_cast<std::uint32_t>(little_endian(*header, 25, 4));
        entry.crc = static_cast<std::uint16_t>(little_endian(*header, 23, 2));
        entry.offset = at;
        entries.push_back(entry);
        at += arc_header_size(method) + entry.packed;
    }
    return entries;  // an archive without an end mark, as arc itself reads it
}

}  // namespace

std::optional<ArcHeaders> read_arc_headers(const ByteSource& source) {
    ArcHeaders headers;
    std::uint64_t skipped = 0;
    auto entries = walk_arc(source, true, headers.end, skipped);
    if (!entries) return std::nullopt;
    headers.entries = std::move(*entries);
    return headers;
}

std::optional<ArcContents> read_arc_contents(const ByteSource& source) {
    ArcContents contents;
    std::uint64_t end = 0;
    auto entries = walk_arc(source, false, end, contents.skipped);
    if (!entries) return std::nullopt;
    contents.entries = std::move(*entries);
    return contents;
}

std::optional<std::vector<Member>> read_members(ArchiveKind kind, const std::string& path) {
    const FileBytes file(path);
    if (!file.is_open()) return std::nullopt;
    std::vector<Member> members;
    if (kind == ArchiveKind::zip) {
        const auto directory = read_zip_directory(file);
        if (!directory) return std::nullopt;
        return zip_members(*directory);
    }
    if (kind == ArchiveKind::lzh) {
        // The headers alone, through lhasa as LHA reads them; no packed data is read.
        LzhReader reader(file);
        while (const auto member = reader.next())
            members.push_back(Member{member->name, member->size, member->crc, member->link});
        if (!reader.damage().empty()) return std::nullopt;
        return members;
    }
    if (kind != ArchiveKind::arc) return std::nullopt;
    const auto headers = read_arc_headers(file);
    if (!headers) return std::nullopt;
    return arc_members(headers->entries);
}

std::vector<Member> zip_members(const ZipDirectory& directory) {
    std::vector<Member> members;
    for (const ZipEntry& entry : directory.entries)
        members.push_back(Member{entry.name, entry.size, entry.crc, entry.link});
    return members;
}

std::vector<Member> arc_members(const std::vector<ArcEntry>& entries) {
    std::vector<Member> members;
    for (const ArcEntry& entry : entries)
        members.push_back(Member{entry.name, entry.size, entry.crc, false});
    return members;
}

Checksum checksum_of(ArchiveKind kind) {
    return kind == ArchiveKind::zip ? Checksum::crc32 : Checksum::crc16;
}

}  // namespace goby::archivers
