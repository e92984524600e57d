// LZH and ZOO archives come from outside: any bytes are read without a crash, every
// member read is either decoded to its size and CRC or refused, and what was read
// writes back to an archive that reads the same.
#include <string>

#include "archiver_programs/lzh_zoo_archive.h"
#include "archiver_programs/visible_text.h"
#include "fuzz/properties.h"

namespace goby::fuzz {

void check_lzh_zoo_archives(Bytes data) {
    const std::string bytes(data.begin(), data.end());
    for (const bool zoo : {false, true}) {
        const archivers::Contents contents =
            zoo ? archivers::read_zoo(bytes) : archivers::read_lzh(bytes);
        for (const archivers::PackedMember& member : contents.members) {
            // A member may truly unpack to gigabytes from a few bytes; those are not
            // decoded here, where memory is bounded.
            if (member.directory || member.link || member.size > (std::uint64_t{1} << 24)) continue;
            const auto content = archivers::unpack_member(member, zoo);
            require(!content || content->size() == member.size, "a member decoded to another size");
            for (const char c : archivers::visible_text(member.name))
                require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f,
                        "a control character shown raw");
        }
        const std::string again =
            zoo ? archivers::write_zoo(contents.members) : archivers::write_lzh(contents.members);
        const archivers::Contents reread =
            zoo ? archivers::read_zoo(again) : archivers::read_lzh(again);
        require(reread.damage.empty(), "what was read does not write back whole");
        require(reread.members.size() == contents.members.size(), "members lost on writing back");
        for (std::size_t i = 0; i < reread.members.size(); ++i) {
            require(reread.members[i].name == contents.members[i].name, "a name changed");
            require(reread.members[i].packed == contents.members[i].packed, "packed data changed");
        }
    }
}

}  // namespace goby::fuzz
