#include "archiver_programs/zip_test.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>

#include "archiver_programs/archive_bytes.h"

namespace goby::archivers {
namespace {

using testing::ZipMember;

std::string deflate_raw(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

class ZipTestFile : public ::testing::Test {
  protected:
    // The archive the run wrote, tested against the one it started from (none: "").
    bool test(const std::string& bytes, const std::string& old_bytes = "") {
        std::ofstream(path_, std::ios::binary) << bytes;
        if (!old_bytes.empty()) std::ofstream(old_path_, std::ios::binary) << old_bytes;
        failure_.clear();
        // No password is ever given: what needs one cannot be decoded here.
        const auto directory = read_zip_file(path_);
        const auto old_directory = read_zip_file(old_path_);
        if (!directory) {
            failure_ = "no directory";
            return false;
        }
        const ReadZip old{old_path_, old_directory.value_or(ZipDirectory{})};
        return test_zip_archive(ReadZip{path_, *directory}, old_bytes.empty() ? nullptr : &old,
                                AskPassword(), failure_);
    }
    void TearDown() override {
        ::unlink(path_.c_str());
        ::unlink(old_path_.c_str());
    }
    std::string path_ = "/tmp/goby-zip-test-" + std::to_string(::getpid()) + ".zip";
    std::string old_path_ = "/tmp/goby-zip-test-old-" + std::to_string(::getpid()) + ".zip";
    std::string failure_;
};

TEST_F(ZipTestFile, EveryMemberDecodedAndChecked) {
    const std::string text(20000, 'a');
    ZipMember big{"BIG.TXT", text + "the end"};
    big.deflated = deflate_raw(big.data);
    const std::string sound = testing::zip_bytes({{"X.TXT", "upper"}, big});
    EXPECT_TRUE(test(sound)) << failure_;
    // A byte of each member's data changed: the member is named.
    std::string stored_bad = sound;
    stored_bad[30 + 5 + 1] ^= 1;
    EXPECT_FALSE(test(stored_bad));
    EXPECT_EQ(failure_.substr(0, 6), "X.TXT:");
    std::string deflated_bad = sound;
    deflated_bad[30 + 5 + 5 + 30 + 7 + 2] ^= 0x10;
    EXPECT_FALSE(test(deflated_bad));
    EXPECT_EQ(failure_.substr(0, 8), "BIG.TXT:");
    EXPECT_FALSE(test(sound.substr(0, sound.size() - 40)));
    // A member that holds more than its header says: its size field is 5, its data 7.
    std::string longer = testing::zip_bytes({{"X.TXT", "upper!!"}});
    const std::size_t size_field = 22;
    longer[size_field] = 5;
    longer[longer.find("PK\x01\x02") + 24] = 5;
    EXPECT_FALSE(test(longer));
}

TEST_F(ZipTestFile, MembersThatStayAreProvenByTheirBytesNotDecoded) {
    // An encrypted member of another program: no password, so it cannot be decoded.
    ZipMember secret{"S.TXT", std::string("\x12\x34\x56\x78\x9a\xbc\xde\xf0\x11\x22\x33\x44x", 13)};
    secret.encrypted = true;
    const std::string old = testing::zip_bytes({secret, {"OLD.TXT", "old"}});
    const std::string updated = testing::zip_bytes({secret, {"OLD.TXT", "old"}, {"NEW.TXT", "n"}});
    EXPECT_FALSE(test(updated));
    EXPECT_NE(failure_.find("S.TXT: encrypted"), std::string::npos) << failure_;
    EXPECT_TRUE(test(updated, old)) << failure_;
    // A byte of the encrypted member changed: no longer proven, and it cannot be decoded.
    std::string changed = updated;
    changed[30 + 5 + 12] ^= 1;
    EXPECT_FALSE(test(changed, old));
    // What the run added is decoded still.
    std::string added_bad = updated;
    added_bad[added_bad.find("NEW.TXT") + 7] ^= 1;
    EXPECT_FALSE(test(added_bad, old));
    EXPECT_EQ(failure_.substr(0, 8), "NEW.TXT:");
}

}  // namespace
}  // namespace goby::archivers
