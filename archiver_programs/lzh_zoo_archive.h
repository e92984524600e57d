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
    std::string packed;      // the member's data as stored, where held in memory
    std::uint64_t packed_size = 0;
    std::uint64_t header_at = 0;  // LZH: where its header starts in the archive
    std::uint64_t data_at = 0;    // and its packed data
    std::string header;           // as read, written again as it is (ZOO: with new offsets)
    std::string comment;          // ZOO
    unsigned mode = 0644;
    // A new member whose data were decoded from the new archive as they were written,
    // and came out as the content packed.
    bool checked = false;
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

// A ZOO archive read entry by entry, each header read where the one before points;
// nothing of the archive is held but the header at hand.
class ZooReader {
  public:
    explicit ZooReader(const ByteSource& source) : source_(source) {}

    // The next member's header and where it lies; none at the archive's end and where
    // it is damaged, which damage() then names.
    std::optional<PackedMember> next();
    // The current member's content in blocks, decoded and checked; false when it fails
    // its check or the sink stops it.
    bool unpack(const ContentSink& sink);
    bool test();
    const std::string& damage() const { return damage_; }

  private:
    std::optional<PackedMember> damaged(const std::string& what);

    const ByteSource& source_;
    std::uint64_t at_ = 0;
    bool started_ = false;
    bool ended_ = false;
    int count_ = 0;
    std::optional<PackedMember> current_;
    std::string damage_;
};

// Where a new archive is written: appended to, and its headers filled in once their
// members are packed.
class ArchiveOutput {
  public:
    virtual ~ArchiveOutput() = default;
    virtual std::uint64_t position() const = 0;
    virtual bool write(std::string_view bytes) = 0;
    virtual bool write_at(std::uint64_t at, std::string_view bytes) = 0;
    // Everything from at on dropped; writing goes on from there.
    virtual bool cut(std::uint64_t at) = 0;
};

// A file open for writing; errno says why a call failed.
class DescriptorOutput : public ArchiveOutput {
  public:
    explicit DescriptorOutput(int fd) : fd_(fd) {}
    std::uint64_t position() const override { return position_; }
    bool write(std::string_view bytes) override;
    bool write_at(std::uint64_t at, std::string_view bytes) override;
    bool cut(std::uint64_t at) override;

  private:
    int fd_;
    std::uint64_t position_ = 0;
};

// A new member's content, read from its start in blocks as many times as the packing
// asks: to the end, whatever size was expected of it.
class ContentInput {
  public:
    virtual ~ContentInput() = default;
    // The size it is expected to have (a file's as fstat gives it).
    virtual std::uint64_t expected_size() const = 0;
    virtual bool rewind() = 0;
    // The next block, empty at the end; none when it cannot be read (errno says why).
    virtual std::optional<std::string_view> next() = 0;
};

// A host file open for reading.
class FileInput : public ContentInput {
  public:
    FileInput(int fd, std::uint64_t expected) : fd_(fd), expected_(expected) {}
    std::uint64_t expected_size() const override { return expected_; }
    bool rewind() override;
    std::optional<std::string_view> next() override;

  private:
    int fd_;
    std::uint64_t expected_;
    std::string block_ = std::string(65536, '\0');
};

// Called as a member is packed: bytes of it read so far, of its size; false stops it.
using PackProgress = std::function<bool(std::uint64_t done, std::uint64_t size)>;

// A new archive written member by member as each is copied or packed.
class ArchiveWriter {
  public:
    // With check_fd, the file out writes, open for reading: each -lh5- member is decoded
    // from it in a thread of its own while it is packed.
    ArchiveWriter(ArchiveOutput& out, bool zoo, int check_fd = -1);

    // A member that stays, as it was: its header (ZOO: with its new places), its packed
    // data copied block by block from where it lies in from, and its comment.
    bool copy(const PackedMember& member, const ByteSource& from, std::uint64_t data_at);
    // A new member of the content, read in blocks, under the name, times, mode and
    // comment of the one given: -lh5- or LZW where that shrinks it, else stored. None
    // when the content cannot be read or the archive written, and failed() then tells
    // which; what was written of it is taken back.
    std::optional<PackedMember> pack(PackedMember member, ContentInput& content,
                                     const PackProgress& progress = {});
    // The archive's end.
    bool finish();
    // The archive cannot be written on.
    bool failed() const { return failed_; }
    // What went wrong last.
    const std::string& error() const { return error_; }

  private:
    bool stream(ContentInput& content, PackedMember& member, bool store,
                const PackProgress& progress);
    bool output_failed(const std::string& what);
    std::uint64_t size_limit() const;
    bool too_large();

    ArchiveOutput& out_;
    const bool zoo_;
    const int check_fd_;
    bool failed_ = false;
    std::string error_;
};

// A ZOO member's time as it is stored: in two-second DOS steps.
std::int64_t zoo_stored_time(std::int64_t seconds);

// A whole archive held in memory, packed data and all: for tests of the format.
Contents read_lzh(std::string_view archive);
Contents read_lzh(const ByteSource& source);
Contents read_zoo(std::string_view archive);

// A new member of the content as write_lzh and write_zoo take it.
PackedMember pack_lzh_member(const std::string& name, std::string_view content, std::int64_t mtime,
                             unsigned mode);
PackedMember pack_zoo_member(const std::string& name, const std::string& short_name,
                             std::string_view content, std::int64_t mtime, unsigned mode);

// Members held in memory written as an archive, each member's header as it is.
std::string write_lzh(const std::vector<PackedMember>& members);
std::string write_zoo(const std::vector<PackedMember>& members);

// The member's content, decoded and its CRC checked; none when either fails.
std::optional<std::string> unpack_member(const PackedMember& member, bool zoo);

}  // namespace goby::archivers
