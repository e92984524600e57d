#include "archiver_programs/archive_readers.h"

#include <gtest/gtest.h>

#include "archiver_programs/archive_bytes.h"
#include "archiver_programs/checksums.h"
#include "archiver_programs/lzh_zoo_archive.h"
#include "archiver_programs/visible_text.h"
#include "archiver_programs/zip_directory.h"

namespace goby::archivers {
namespace {

using testing::ZipMember;

TEST(Checksums, KnownValues) {
    EXPECT_EQ(update_checksum(Checksum::crc32, 0, "123456789"), 0xCBF43926u);
    EXPECT_EQ(update_checksum(Checksum::crc16, 0, "123456789"), 0xBB3Du);
    // In pieces as at once.
    EXPECT_EQ(
        update_checksum(Checksum::crc32, update_checksum(Checksum::crc32, 0, "1234"), "56789"),
        0xCBF43926u);
}

TEST(ZipHeaders, NamesSizesCrcsCommentsAndLinks) {
    const std::string bytes = testing::zip_bytes(
        {ZipMember{"X.TXT", "upper\r\n", "the first file"}, ZipMember{"SUB/y.txt", "", ""},
         ZipMember{"OK.TXT", "/home/user/.profile", "", 0120777}},
        "the archive's comment");
    const auto directory = read_zip_directory(TextBytes(bytes));
    ASSERT_TRUE(directory);
    EXPECT_EQ(directory->comment, "the archive's comment");
    ASSERT_EQ(directory->entries.size(), 3u);
    const ZipEntry& first = directory->entries[0];
    EXPECT_EQ(first.name, "X.TXT");
    EXPECT_EQ(first.comment, "the first file");
    EXPECT_EQ(first.size, 7u);
    EXPECT_EQ(first.crc, update_checksum(Checksum::crc32, 0, "upper\r\n"));
    EXPECT_FALSE(first.link);
    EXPECT_EQ(directory->entries[1].name, "SUB/y.txt");
    EXPECT_EQ(directory->entries[1].comment, "");
    EXPECT_TRUE(directory->entries[2].link);
    // A cut archive has no directory to read.
    EXPECT_FALSE(read_zip_directory(TextBytes(bytes.substr(0, bytes.size() - 30))));
}

// An archive whose end record claims a directory of almost 4 GB, zeros after its real
// records: the bytes asked for are counted, none is held but what is read.
class ClaimedDirectory : public ByteSource {
  public:
    explicit ClaimedDirectory(const std::string& archive)
        : head_(archive.substr(0, archive.size() - 22)), end_(archive.substr(head_.size())) {
        const std::uint64_t directory = little_endian(end_, 16, 4);
        constexpr std::uint32_t claimed = 0xf0000000;
        end_.replace(12, 4, std::string{'\0', '\0', '\0', '\xf0'});
        size_ = directory + claimed + 22;
    }
    std::uint64_t size() const override { return size_; }
    std::optional<std::string> read(std::uint64_t offset, std::uint64_t length) const override {
        if (offset > size_ || length > size_ - offset) return std::nullopt;
        largest_ = std::max(largest_, length);
        std::string out(length, '\0');
        for (std::uint64_t i = offset; i < offset + length && i < head_.size(); ++i)
            out[i - offset] = head_[i];
        for (std::uint64_t i = std::max(offset, size_ - 22); i < offset + length; ++i)
            out[i - offset] = end_[i - (size_ - 22)];
        return out;
    }
    std::uint64_t largest() const { return largest_; }

  private:
    std::string head_, end_;
    std::uint64_t size_ = 0;
    mutable std::uint64_t largest_ = 0;
};

TEST(ZipHeaders, DirectoryReadAWindowAtATime) {
    const ClaimedDirectory source(
        testing::zip_bytes({ZipMember{"X.TXT", "upper\r\n", ""}, ZipMember{"Y.TXT", "", ""}}));
    const auto directory = read_zip_directory(source);
    ASSERT_TRUE(directory);
    ASSERT_EQ(directory->entries.size(), 2u);
    EXPECT_EQ(directory->entries[1].name, "Y.TXT");
    EXPECT_LE(source.largest(), 1u << 20);
}

TEST(ArcHeaders, NamesMethodsSizesAndCrcs) {
    const std::string bytes = testing::arc_bytes({{"X.TXT", "upper\r\n", 2}, {"Y.TXT", "abc", 10}});
    const auto headers = read_arc_headers(TextBytes(bytes));
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->entries,
              (std::vector<ArcEntry>{
                  {"X.TXT", 2, 7, 7,
                   static_cast<std::uint16_t>(update_checksum(Checksum::crc16, 0, "upper\r\n")), 0},
                  {"Y.TXT", 10, 3, 3,
                   static_cast<std::uint16_t>(update_checksum(Checksum::crc16, 0, "abc")), 36}}));
    EXPECT_FALSE(read_arc_headers(TextBytes("PK\x03\x04")));
    // Where the end marker ends: what follows it is no part of the archive.
    const auto followed = read_arc_headers(TextBytes(bytes + "junk"));
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->end, bytes.size());
    const auto unmarked = read_arc_headers(TextBytes(bytes.substr(0, bytes.size() - 2)));
    ASSERT_TRUE(unmarked);
    EXPECT_EQ(unmarked->entries.size(), 2u);
    EXPECT_EQ(unmarked->end, 0u);
    // Bytes that begin no member: as arc does, the reading for an unpack or a test goes
    // on at the next member; the checks of a new archive read none of it.
    // Gaps around the block the search reads at a time; a mark before no method is none.
    for (const std::size_t gap : {8u, 65535u, 65536u, 65537u, 200000u}) {
        SCOPED_TRACE(gap);
        std::string garbage(gap, 'g');
        garbage.replace(gap / 2, 2, "\x1az");
        const std::string damaged = bytes.substr(0, 36) + garbage + bytes.substr(36);
        EXPECT_FALSE(read_arc_headers(TextBytes(damaged)));
        const auto contents = read_arc_contents(TextBytes(damaged));
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->skipped, gap);
        ASSERT_EQ(contents->entries.size(), 2u);
        EXPECT_EQ(contents->entries[1].name, "Y.TXT");
        EXPECT_EQ(contents->entries[1].offset, 36u + gap);
    }
    const auto cut_in_header = read_arc_contents(TextBytes(bytes.substr(0, 50)));
    ASSERT_TRUE(cut_in_header);
    EXPECT_EQ(cut_in_header->entries.size(), 1u);
    EXPECT_EQ(cut_in_header->skipped, 14u);
    EXPECT_FALSE(read_arc_contents(TextBytes("garbage!" + bytes)));
}

TEST(LzhHeaders, LevelsZeroOneAndTwo) {
    for (const int level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        const std::string bytes = testing::lzh_member(level, "", "X.TXT", "upper\r\n") +
                                  testing::lzh_member(level, "SUB/DEEP", "Z.TXT", "deep") +
                                  std::string(1, '\0');
        const Contents contents = read_lzh(bytes);
        EXPECT_EQ(contents.damage, "");
        std::vector<Member> members;
        for (const PackedMember& member : contents.members)
            members.push_back(Member{member.name, member.size, member.crc, member.link});
        EXPECT_EQ(members,
                  (std::vector<Member>{
                      {"X.TXT", 7, update_checksum(Checksum::crc16, 0, "upper\r\n"), false},
                      {"SUB/DEEP/Z.TXT", 4, update_checksum(Checksum::crc16, 0, "deep"), false}}));
    }
    EXPECT_NE(read_lzh("not an archive at all").damage, "");
}

TEST(VisibleText, ControlCharactersFromOutsideAreShown) {
    struct Case {
        std::string in;
        Layout layout;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"\x1b]0;PWNED\x07\x1b[2J", Layout::none, "^[]0;PWNED^G^[[2J"},
        {"a\tb\r\nc\x7f", Layout::none, "a^Ib^M^Jc^?"},
        {"a\tb\r\nc\x7f", Layout::kept, "a\tb\r\nc^?"},
        {"h\xc3\xa9llo \xe2\x94\x80", Layout::none, "h\xc3\xa9llo \xe2\x94\x80"},  // UTF-8 stays
        {"\xc2\x9b"
         "2J",
         Layout::kept, "\\x9b2J"},  // C1 in UTF-8
        {"\x9b"
         "2J \xe9t\xe9",
         Layout::kept, "\\x9b2J \xe9t\xe9"},  // 8-bit C1
        {"\xc2", Layout::none, "\xc2"},
    };
    for (const Case& c : cases) EXPECT_EQ(visible_text(c.in, c.layout), c.out) << c.in;
    // A sequence cut between two pieces of output is seen whole.
    VisibleStream stream(Layout::kept);
    std::string out = stream.feed("ok \xc2");
    out += stream.feed(
        "\x9b"
        "H \xc3");
    out += stream.feed("\xa9");
    out += stream.finish();
    EXPECT_EQ(out, "ok \\x9bH \xc3\xa9");
}

}  // namespace
}  // namespace goby::archivers
