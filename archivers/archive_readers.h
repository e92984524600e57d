#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archivers/plan.h"
#include "archivers/zip_directory.h"

// The headers of ARC (and PAK) and LZH archives, read by the program itself, so that
// it knows what a run really stored.
namespace goby::archivers {

struct ArcEntry {
    std::string name;
    int method = 0;  // 10 and 11 are PAK's own (crushed, distilled)
    std::uint32_t packed = 0;
    std::uint32_t size = 0;
    bool operator==(const ArcEntry&) const = default;
};
std::optional<std::vector<ArcEntry>> read_arc_entries(const ByteSource& source);

// LZH headers of levels 0, 1 and 2: the member's path as stored ("/" between parts).
std::optional<std::vector<std::string>> read_lzh_names(const ByteSource& source);

std::optional<std::vector<std::string>> read_member_names(ArchiveKind kind,
                                                          const std::string& path);

}  // namespace goby::archivers
