#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archiver_programs/content_sink.h"
#include "archiver_programs/zip_directory.h"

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
    std::string packed;      // the member's data as stored (LZH: loaded only to be written)
    std::uint64_t packed_size = 0;
    std::uint64_t header_at = 0;  // LZH: where its header starts in the archive
    std::uint64_t data_at = 0;    // and its packed data
    std::string header;           // as read, written again as it is (ZOO: with new offsets)
    std::string comment;          // ZOO
    unsigned mode = 0644;
};

struct Contents {
    std::vector<PackedMember> members;
    std::string damage;  // empty when the archive read whole; else what is damaged
};

// An LZH archive read member by member through liblhasa: headers of levels 0 to 3
// with every extended header and the quirks of each LHA program, data decoded in
// blocks. Nothing of the archive is held but the block at hand.
class LzhReader {
  public:
    explicit LzhReader(const ByteSource& source, std::uint64_t start = 0);
    ~LzhReader();
    LzhReader(const LzhReader&) = delete;
    LzhReader& operator=(const LzhReader&) = delete;

    // The next member's header and where it lies (packed left unread); none at the
    // archive's end and where it is damaged, which damage() then names.
    std::optional<PackedMember> next();
    // The current member's content as lhasa gives it (a MacBinary wrapper taken off),
    // decoded and checked; false when it fails its check or the sink stops it.
    bool unpack(const ContentSink& sink);
    // The current member decoded and its CRC checked, nothing kept.
    bool test();
    const std::string& damage() const { return damage_; }

  private:
    struct Lhasa;
    void start_member(std::uint64_t at);

    const ByteSource& source_;
    std::unique_ptr<Lhasa> lhasa_;
    std::uint64_t next_at_ = 0;
    std::optional<PackedMember> current_;
    std::string damage_;
    bool ended_ = false;
    int count_ = 0;
};

// Whether liblhasa decodes data packed by this LZH method ("-lh5-", "-lh1-", ...).
bool lzh_method_known(const std::string& method);

// A whole archive held in memory, packed data and all: what the writers take.
Contents read_lzh(std::string_view archive);
Contents read_lzh(const ByteSource& source);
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
