// LZH and ZOO archives come from outside: any bytes are read without a crash, every
// member read is either decoded to its size and CRC or refused, and what was read
// writes back to an archive that reads the same.
#include <string>

#include "archiver_programs/lzh_zoo_archive.h"
#include "archiver_programs/visible_text.h"
#include "fuzz/properties.h"

namespace goby::fuzz {
namespace {

// A member may truly unpack to gigabytes from a few bytes; those are not decoded
// here, where memory and time are bounded.
constexpr std::uint64_t decoded_limit = std::uint64_t{1} << 24;

// Member by member and block by block, as LHA tests and unpacks: no block exceeds
// what the header says, and a member that passes its check holds no more.
void check_lzh_stream(const std::string& bytes) {
    const archivers::TextBytes source(bytes);
    archivers::LzhReader reader(source);
    std::uint64_t last_end = 0;
    while (const auto member = reader.next()) {
        require(member->header_at >= last_end, "members overlap");
        require(member->data_at > member->header_at, "a member without a header");
        require(member->data_at + member->packed_size <= bytes.size(), "data past the archive");
        last_end = member->data_at + member->packed_size;
        if (member->directory || member->link || member->size > decoded_limit) continue;
        std::uint64_t got = 0;
        const bool sound = reader.unpack([&](std::string_view block) {
            got += block.size();
            return got <= member->size;
        });
        require(got <= member->size, "a member decoded past its size");
        require(!sound || reader.damage().empty(), "a damaged reader passed a member");
    }
}

}  // namespace

void check_lzh_zoo_archives(Bytes data) {
    const std::string bytes(data.begin(), data.end());
    check_lzh_stream(bytes);
    for (const bool zoo : {false, true}) {
        const archivers::Contents contents =
            zoo ? archivers::read_zoo(bytes) : archivers::read_lzh(bytes);
        for (const archivers::PackedMember& member : contents.members) {
            if (member.directory || member.link || member.size > decoded_limit) continue;
            const auto content = archivers::unpack_member(member, zoo);
            require(!content || content->size() <= member.size, "a member decoded past its size");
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
            require(zoo || reread.members[i].header == contents.members[i].header,
                    "a header changed");
        }
    }
}

}  // namespace goby::fuzz
