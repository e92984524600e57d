#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archiver_programs/checksums.h"
#include "archiver_programs/plan.h"
#include "archiver_programs/zip_directory.h"

// The headers of ARC (and PAK) and LZH archives, read by the program itself, so that
// it knows what a run really stored.
namespace goby::archivers {

struct ArcEntry {
    std::string name;
    int method = 0;  // 10 and 11 are PAK's own (crushed, distilled)
    std::uint32_t packed = 0;
    std::uint32_t size = 0;
    std::uint16_t crc = 0;
    std::uint64_t offset = 0;  // of its header in the archive
    bool operator==(const ArcEntry&) const = default;
};
// The headers up to the end marker, read strictly: none when a byte that begins no
// header comes before it, or the archive does not begin as an ARC archive.
struct ArcHeaders {
    std::vector<ArcEntry> entries;
    std::uint64_t end = 0;  // where the end marker ends; 0: there is none
};
std::optional<ArcHeaders> read_arc_headers(const ByteSource& source);
// As arc reads an archive to unpack or test it: past bytes that begin no member to the
// next that does. None when it does not begin as an ARC archive.
struct ArcContents {
    std::vector<ArcEntry> entries;
    std::uint64_t skipped = 0;  // bytes passed over: the archive is damaged
};
std::optional<ArcContents> read_arc_contents(const ByteSource& source);
// Method 1 (the first ARC's stored members) has the short header.
inline std::uint64_t arc_header_size(int method) {
    return method == 1 ? 25 : 29;
}
// The members of an archive of that kind, read by the program itself; none when it
// cannot be read.
std::optional<std::vector<Member>> read_members(ArchiveKind kind, const std::string& path);
// Those of a ZIP archive whose directory is read already, and of ARC headers.
std::vector<Member> zip_members(const ZipDirectory& directory);
std::vector<Member> arc_members(const std::vector<ArcEntry>& entries);
Checksum checksum_of(ArchiveKind kind);

}  // namespace goby::archivers
