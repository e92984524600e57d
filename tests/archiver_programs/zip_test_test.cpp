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
    ZipTest test(const std::string& bytes) {
        std::ofstream(path_, std::ios::binary) << bytes;
        failure_.clear();
        return test_zip_archive(path_, failure_);
    }
    void TearDown() override { ::unlink(path_.c_str()); }
    std::string path_ = "/tmp/goby-zip-test-" + std::to_string(::getpid()) + ".zip";
    std::string failure_;
};

TEST_F(ZipTestFile, EveryMemberDecodedAndChecked) {
    const std::string text(20000, 'a');
    ZipMember big{"BIG.TXT", text + "the end"};
    big.deflated = deflate_raw(big.data);
    const std::string sound = testing::zip_bytes({{"X.TXT", "upper"}, big});
    EXPECT_EQ(test(sound), ZipTest::sound);
    // A byte of each member's data changed: the member is named.
    std::string stored_bad = sound;
    stored_bad[30 + 5 + 1] ^= 1;
    EXPECT_EQ(test(stored_bad), ZipTest::broken);
    EXPECT_EQ(failure_, "X.TXT");
    std::string deflated_bad = sound;
    deflated_bad[30 + 5 + 5 + 30 + 7 + 2] ^= 0x10;
    EXPECT_EQ(test(deflated_bad), ZipTest::broken);
    EXPECT_EQ(failure_, "BIG.TXT");
    EXPECT_EQ(test(sound.substr(0, sound.size() - 40)), ZipTest::broken);
    // What the program cannot decode goes to the tool's own test.
    ZipMember secret{"S.TXT", "secret"};
    secret.encrypted = true;
    EXPECT_EQ(test(testing::zip_bytes({secret})), ZipTest::not_ours);
}

}  // namespace
}  // namespace goby::archivers
