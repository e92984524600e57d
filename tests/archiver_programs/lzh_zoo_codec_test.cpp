#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archiver_programs/crc16.h"
#include "archiver_programs/lh5.h"
#include "archiver_programs/zoo_lzw.h"

namespace goby::archivers {
namespace {

struct Input {
    std::string name;
    std::string data;
};

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(random() & 0xff);
    return out;
}

// Words drawn at random from a small vocabulary: text that compresses, with repeats
// at every distance.
std::string text(std::size_t size, unsigned seed) {
    static const std::vector<std::string> words = {
        "archive ", "member ", "the ",      "of ",        "window ", "Huffman ",
        "\r\n",     "GOBY ",   "1987 ",     "directory ", "static ", "block ",
        "code ",    "length ", "distance ", "; ",         "{ ",      "} "};
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < size) out += words[random() % words.size()];
    out.resize(size);
    return out;
}

std::vector<Input> inputs() {
    std::string mixed = text(200000, 3) + random_bytes(30000, 4) + std::string(70000, 'z');
    return {
        {"empty", ""},
        {"one byte", "A"},
        {"two bytes", "AB"},
        {"a run of one byte", std::string(100000, 'a')},
        {"a run past the longest match", std::string(300, '\0') + "x" + std::string(259, '\0')},
        {"random bytes", random_bytes(50000, 1)},
        {"text", text(20000, 2)},
        {"text past the window", text(9000, 5) + text(9000, 5)},
        {"past 64 KiB", mixed.substr(0, 70000)},
        {"past 1 MiB", text(1100000, 7) + mixed},
        {"every byte value",
         [] {
             std::string all;
             for (int round = 0; round < 40; ++round)
                 for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c ^ round));
             return all;
         }()},
    };
}

TEST(Crc16, KnownValues) {
    EXPECT_EQ(crc16(""), 0);
    EXPECT_EQ(crc16("123456789"), 0xbb3d);  // CRC-16/ARC's check value
    EXPECT_EQ(crc16("56789", crc16("1234")), 0xbb3d);
}

TEST(Lh5, RoundTripsThroughLiblhasa) {
    for (const Input& input : inputs()) {
        SCOPED_TRACE(input.name);
        const std::string packed = lh5_encode(input.data);
        const auto unpacked = lha_decode("-lh5-", packed, input.data.size());
        ASSERT_TRUE(unpacked.has_value());
        EXPECT_TRUE(*unpacked == input.data);
    }
}

TEST(Lh5, Shrinks) {
    EXPECT_LT(lh5_encode(std::string(100000, 'a')).size(), 2000u);
    const std::string prose = text(100000, 9);
    EXPECT_LT(lh5_encode(prose).size(), prose.size() / 3);
    const std::string noise = random_bytes(100000, 9);
    EXPECT_LT(lh5_encode(noise).size(), noise.size() + noise.size() / 50);
}

TEST(Lh5, DamagedDataIsNotTakenForTheContent) {
    const std::string data = text(50000, 11);
    std::string packed = lh5_encode(data);
    EXPECT_FALSE(lha_decode("-lh5-", packed.substr(0, packed.size() / 2), data.size()));
    EXPECT_FALSE(lha_decode("-lq9-", packed, data.size()));
}

TEST(ZooLzw, RoundTrips) {
    for (const Input& input : inputs()) {
        SCOPED_TRACE(input.name);
        const std::string packed = zoo_lzw_encode(input.data);
        const auto unpacked = zoo_lzw_decode(packed, input.data.size());
        ASSERT_TRUE(unpacked.has_value());
        EXPECT_TRUE(*unpacked == input.data);
    }
}

TEST(ZooLzw, ShrinksAndRefusesDamage) {
    const std::string prose = text(300000, 13);
    const std::string packed = zoo_lzw_encode(prose);
    EXPECT_LT(packed.size(), prose.size() / 2);
    EXPECT_FALSE(zoo_lzw_decode(packed.substr(0, packed.size() - 3), prose.size()));
    EXPECT_FALSE(zoo_lzw_decode(packed, prose.size() - 1));
    std::string flipped = packed;
    flipped[40] = static_cast<char>(flipped[40] ^ 0x10);
    const auto decoded = zoo_lzw_decode(flipped, prose.size());
    EXPECT_TRUE(!decoded || *decoded != prose);
}

}  // namespace
}  // namespace goby::archivers
