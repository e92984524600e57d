#include "archiver_programs/lzh_zoo_archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archiver_programs/contained_unpack.h"
#include "archiver_programs/crc16.h"
#include "archiver_programs/descriptors.h"

namespace goby::archivers {
namespace {

struct Source {
    std::string name;
    std::string content;
};

std::vector<Source> sources() {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + " of the text\n";
    return {{"EMPTY", ""},
            {"A/SUB/TEXT.TXT", text},
            {"h\xc3\xa9llo wide name.txt", "short"},
            {"RUN.BIN", std::string(40000, '\x07')}};
}

std::vector<PackedMember> packed(bool zoo) {
    std::vector<PackedMember> members;
    for (const Source& source : sources())
        members.push_back(
            zoo ? pack_zoo_member(source.name, "SHORT.TXT", source.content, 1700000000, 0640)
                : pack_lzh_member(source.name, source.content, 1700000000, 0640));
    return members;
}

TEST(LzhZooArchive, WrittenArchivesReadBackWhole) {
    for (const bool zoo : {false, true}) {
        SCOPED_TRACE(zoo ? "ZOO" : "LZH");
        const std::string bytes = zoo ? write_zoo(packed(zoo)) : write_lzh(packed(zoo));
        const Contents contents = zoo ? read_zoo(bytes) : read_lzh(bytes);
        EXPECT_EQ(contents.damage, "");
        ASSERT_EQ(contents.members.size(), sources().size());
        for (std::size_t i = 0; i < sources().size(); ++i) {
            const PackedMember& member = contents.members[i];
            EXPECT_EQ(member.name, sources()[i].name);
            EXPECT_EQ(member.mode, 0640u);
            EXPECT_EQ(unpack_member(member, zoo), sources()[i].content);
        }
        // What compresses is compressed; the empty member is stored.
        EXPECT_EQ(contents.members[0].method, zoo ? "stored" : "-lh0-");
        EXPECT_EQ(contents.members[1].method, zoo ? "lzw" : "-lh5-");
        EXPECT_LT(contents.members[3].packed.size(), 2000u);
        // Written again from what was read, the archive is the same bytes.
        EXPECT_EQ(zoo ? write_zoo(contents.members) : write_lzh(contents.members), bytes);
    }
}

TEST(LzhZooArchive, DamageIsNamed) {
    for (const bool zoo : {false, true}) {
        SCOPED_TRACE(zoo ? "ZOO" : "LZH");
        const std::string bytes = zoo ? write_zoo(packed(zoo)) : write_lzh(packed(zoo));
        const auto read = [zoo](const std::string& data) {
            return zoo ? read_zoo(data) : read_lzh(data);
        };
        // Cut inside the last member's data.
        EXPECT_NE(read(bytes.substr(0, bytes.size() - 80)).damage, "");
        // A byte of a header changed.
        std::string header = bytes;
        const std::size_t second = bytes.find(zoo ? "A/SUB" : "TEXT.TXT") + 2;
        header[second] = static_cast<char>(header[second] ^ 0x20);
        EXPECT_NE(read(header).damage, "");
        // A byte of packed data changed: the archive reads, the member fails its CRC.
        std::string data = bytes;
        const std::size_t middle = bytes.size() / 2;
        data[middle] = static_cast<char>(data[middle] ^ 0x01);
        const Contents contents = read(data);
        ASSERT_EQ(contents.damage, "");
        int failing = 0;
        for (const PackedMember& member : contents.members) failing += !unpack_member(member, zoo);
        EXPECT_EQ(failing, 1);
    }
    EXPECT_NE(read_zoo("not an archive at all, just text that is long enough").damage, "");
}

void put(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A stored member with a level 0 or level 1 header, as older LZH writers make them;
// level 1 carries the directory in an extended header.
std::string old_member(int level, const std::string& name, const std::string& data,
                       const std::string& directory) {
    const std::string extended =
        level == 1 ? std::string("\x02") + directory + "\xff" + std::string(2, '\0') : "";
    std::string h(2, '\0');
    h += "-lh0-";
    put(h, data.size() + extended.size(), 4);  // level 1 counts its extended headers
    put(h, data.size(), 4);
    put(h, 0x5a210000u, 4);  // 2025-01-01 00:00, DOS time
    h.push_back(0x20);
    h.push_back(static_cast<char>(level));
    h.push_back(static_cast<char>(name.size()));
    h += name;
    put(h, crc16(data), 2);
    if (level == 1) {
        h.push_back('M');
        put(h, extended.size(), 2);  // the first extended header's size
    }
    h[0] = static_cast<char>(h.size() - 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i) sum += static_cast<unsigned char>(h[i]);
    h[1] = static_cast<char>(sum & 0xff);
    return h + extended + data;
}

TEST(LzhZooArchive, ReadsLevelZeroAndOneHeaders) {
    const std::string archive = old_member(0, "OLD\\ZERO.TXT", "zero", "") +
                                old_member(1, "ONE.TXT", "one!", "DIR") + std::string(1, '\0');
    const Contents contents = read_lzh(archive);
    ASSERT_EQ(contents.damage, "");
    ASSERT_EQ(contents.members.size(), 2u);
    EXPECT_EQ(contents.members[0].name, "OLD/ZERO.TXT");
    EXPECT_EQ(contents.members[1].name, "DIR/ONE.TXT");
    EXPECT_EQ(unpack_member(contents.members[0], false), "zero");
    EXPECT_EQ(unpack_member(contents.members[1], false), "one!");
    std::string checked = archive;
    checked[10] = static_cast<char>(checked[10] ^ 1);  // the header's sum no longer holds
    EXPECT_NE(read_lzh(checked).damage, "");
}

std::string from_hex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// MS-DOS LHA 2.13: a level-1 header with a header-CRC extended header, which was
// checked over a copy of the base header alone and written past its end.
const std::string lha213_subdir = from_hex(
    "22242d6c68302d230000000c0000000000213c20010948454c4c4f2e5458"
    "5478974d120002535542444952ff53554244495232ff0500002901000068"
    "656c6c6f20776f726c640a00");

TEST(LzhZooArchive, LevelOneHeaderWithAHeaderCrc) {
    const Contents contents = read_lzh(lha213_subdir);
    ASSERT_EQ(contents.damage, "");
    ASSERT_EQ(contents.members.size(), 1u);
    // The stored case stays: lhasa lower-cases MS-DOS names.
    EXPECT_EQ(contents.members[0].name, "SUBDIR/SUBDIR2/HELLO.TXT");
    EXPECT_EQ(unpack_member(contents.members[0], false), "hello world\n");
    // Every cut of it, and a chain of 6000 extended headers, read without a byte
    // outside a buffer (the sanitizer builds watch) and as damage.
    for (std::size_t cut = 1; cut + 1 < lha213_subdir.size(); ++cut)
        EXPECT_NE(read_lzh(lha213_subdir.substr(0, cut)).damage, "") << cut;
    std::string chain = lha213_subdir.substr(0, 36);
    for (int i = 0; i < 6000; ++i) chain += std::string("\x05\x00\x00\x29\x01", 5);
    chain += std::string(2, '\0') + "hello world\n" + std::string(1, '\0');
    const Contents long_chain = read_lzh(chain);
    EXPECT_NE(long_chain.damage, "");
}

TEST(LzhZooArchive, ALevelTwoHeaderOf256BytesIsNoEndMark) {
    // Unpadded, its size's first byte is 0, as GOBY's own writer never leaves it.
    PackedMember odd = pack_lzh_member(std::string(213, 'N') + ".TXT", "odd", 1700000000, 0644);
    ASSERT_EQ(odd.header.size(), 257u);
    odd.header.pop_back();
    odd.header[0] = '\0';
    odd.header[1] = '\1';
    odd.header[27] = odd.header[28] = '\0';
    const std::uint16_t crc = crc16(odd.header);
    odd.header[27] = static_cast<char>(crc & 0xff);
    odd.header[28] = static_cast<char>(crc >> 8);
    const std::string bytes =
        write_lzh({pack_lzh_member("FIRST.TXT", "first", 1700000000, 0644), odd});
    const Contents contents = read_lzh(bytes);
    EXPECT_EQ(contents.damage, "");
    ASSERT_EQ(contents.members.size(), 2u);
    EXPECT_EQ(unpack_member(contents.members[1], false), "odd");
    // The end mark itself, and junk after it, end the archive.
    EXPECT_EQ(read_lzh(bytes + "junk after the end mark").members.size(), 2u);
}

TEST(LzhZooArchive, MembersAreDecodedInBlocks) {
    std::string text;
    for (int i = 0; i < 40000; ++i) text += "block " + std::to_string(i) + "\n";
    const std::string bytes = write_lzh({pack_lzh_member("BIG.TXT", text, 1700000000, 0644)});
    const TextBytes source(bytes);
    LzhReader reader(source);
    const auto member = reader.next();
    ASSERT_TRUE(member);
    EXPECT_EQ(member->header_at, 0u);
    EXPECT_EQ(member->data_at + member->packed_size + 1, bytes.size());
    std::string out;
    int blocks = 0;
    EXPECT_TRUE(reader.unpack([&](std::string_view block) {
        out += block;
        return ++blocks > 0;
    }));
    EXPECT_EQ(out.size(), text.size());
    EXPECT_TRUE(out == text);
    EXPECT_GT(blocks, 1);
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.damage(), "");
}

// A temporary file, removed with it.
struct TemporaryFile {
    std::string path = (std::filesystem::temp_directory_path() / "goby-writer-XXXXXX").string();
    int fd = ::mkstemp(path.data());
    ~TemporaryFile() {
        ::close(fd);
        ::unlink(path.c_str());
    }
};

// Writes to the file as it is, but one byte of what lies at or after at flipped.
class FlippingOutput : public ArchiveOutput {
  public:
    FlippingOutput(ArchiveOutput& out, std::uint64_t at) : out_(out), at_(at) {}
    std::uint64_t position() const override { return out_.position(); }
    bool write(std::string_view bytes) override {
        std::string copy(bytes);
        if (!flipped_ && position() + copy.size() > at_) {
            copy[static_cast<std::size_t>(std::max(at_, position()) - position())] ^= 0x10;
            flipped_ = true;
        }
        return out_.write(copy);
    }
    bool write_at(std::uint64_t at, std::string_view bytes) override {
        return out_.write_at(at, bytes);
    }
    bool cut(std::uint64_t at) override { return out_.cut(at); }

  private:
    ArchiveOutput& out_;
    std::uint64_t at_;
    bool flipped_ = false;
};

TEST(LzhZooArchive, WriterPacksFilesInBlocksAndChecksAsItWrites) {
    std::string text;
    for (int i = 0; i < 60000; ++i) text += "line " + std::to_string(i % 1013) + " of text\n";
    std::string noise(300000, '\0');
    std::uint32_t seed = 1;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
    struct Case {
        std::string content;
        bool zoo;
        bool flip;  // one byte of the packed data changes on its way to the file
        const char* method;
        bool checked;
    };
    const Case cases[] = {
        {text, false, false, "-lh5-", true},   {text, false, true, "-lh5-", false},
        {noise, false, false, "-lh0-", false}, {"", false, false, "-lh0-", false},
        {text, true, false, "lzw", false},     {noise, true, false, "stored", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.flip ? " flipped" : ""));
        const TemporaryFile content;
        ASSERT_TRUE(write_all(content.fd, c.content));
        const TemporaryFile archive;
        DescriptorOutput file(archive.fd);
        FlippingOutput flipping(file, c.flip ? 40000 : UINT64_MAX);
        ArchiveWriter writer(flipping, c.zoo, archive.fd);
        FileInput input(content.fd, c.content.size());
        PackedMember wanted;
        wanted.name = "DIR/FILE.DAT";
        // Stored once packing does not shrink it: read a second time from its start.
        std::uint64_t last = 0;
        int restarts = 0;
        const auto member = writer.pack(wanted, input, [&](std::uint64_t done, std::uint64_t) {
            restarts += done <= last;
            last = done;
            return true;
        });
        ASSERT_TRUE(member);
        EXPECT_TRUE(writer.finish());
        EXPECT_EQ(member->method, c.method);
        EXPECT_EQ(member->checked, c.checked);
        EXPECT_EQ(member->size, c.content.size());
        EXPECT_EQ(member->crc, crc16(c.content));
        EXPECT_EQ(last, c.content.size());
        const bool packed = c.method == std::string("-lh5-") || c.method == std::string("lzw");
        EXPECT_EQ(restarts, packed || c.content.empty() ? 0 : 1);
        const FileBytes bytes(archive.path);
        std::optional<LzhReader> lzh;
        std::optional<ZooReader> zoo;
        const auto got = c.zoo ? zoo.emplace(bytes).next() : lzh.emplace(bytes).next();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->name, "DIR/FILE.DAT");
        EXPECT_EQ(got->packed_size, member->packed_size);
        EXPECT_EQ(c.zoo ? zoo->test() : lzh->test(), !c.flip);
    }
}

TEST(LzhZooArchive, WriterStopsWhereTheProgressSaysSoAndTakesBackWhatItWrote) {
    const std::string text(500000, 'x');
    const TemporaryFile content;
    ASSERT_TRUE(write_all(content.fd, text));
    const TemporaryFile file;
    DescriptorOutput out(file.fd);
    ArchiveWriter writer(out, false, file.fd);
    FileInput input(content.fd, text.size());
    PackedMember wanted;
    wanted.name = "X";
    EXPECT_FALSE(writer.pack(wanted, input,
                             [](std::uint64_t done, std::uint64_t) { return done < 100000; }));
    EXPECT_FALSE(writer.failed());
    EXPECT_EQ(out.position(), 0u);
    EXPECT_TRUE(writer.pack(wanted, input));
}

TEST(LzhZooNames, NamesThatLeadOut) {
    for (const char* name :
         {"../X.TXT", "A/../../X.TXT", "/etc/passwd", "C:X.TXT", "..", "A\\..\\X.TXT"})
        EXPECT_TRUE(climbs_out(name)) << name;
    for (const char* name : {"X.TXT", "A/B/X.TXT", "..X", "A/..B/X.TXT", "./X.TXT"})
        EXPECT_FALSE(climbs_out(name)) << name;
}

TEST(UnpackNames, WhatIsLeftInside) {
    struct Case {
        const char* stored;
        InsideName inside;
    };
    const Case cases[] = {
        {"A/B.TXT", {"A/B.TXT", false}},
        {"def\\foo", {"def/foo", false}},
        {"../EVIL.TXT", {"EVIL.TXT", true}},
        {"/etc/passwd", {"etc/passwd", true}},
        {"C:\\DOS\\X.TXT", {"DOS/X.TXT", true}},
        {"c:X.TXT", {"X.TXT", true}},
        {"./A/./../B", {"A/B", true}},
        {"A//B", {"A/B", false}},
        {"..X/..Y", {"..X/..Y", false}},
        {"N\x01\x1b"
         "AME",
         {"N\x01\x1b"
          "AME",
          false}},
        {"../..", {"", true}},
        {"/", {"", true}},
    };
    for (const Case& c : cases) EXPECT_EQ(inside_name(c.stored), c.inside) << c.stored;
}

}  // namespace
}  // namespace goby::archivers
