#include "archiver_programs/archive_readers.h"

#include "archiver_programs/lzh_zoo_archive.h"

namespace goby::archivers {
namespace {

std::string cut_at_nul(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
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
    if (kind == ArchiveKind::lzh) {
        // The headers alone, through lhasa as LHA reads them; no packed data is read.
        LzhReader reader(file);
        while (const auto member = reader.next())
            members.push_back(Member{member->name, member->size, member->crc, member->link});
        if (!reader.damage().empty()) return std::nullopt;
        return members;
    }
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
