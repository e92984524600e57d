#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "archiver_programs/lh5.h"

namespace goby::archivers {
namespace {

constexpr std::size_t block_tokens = 32768;  // the encoder's block of tokens
constexpr std::size_t window = 8192;

// A block of literals with no three bytes repeated within the window, so that no
// match can be found in it.
std::string unmatched_bytes(std::size_t size, std::mt19937& random) {
    std::string out;
    std::vector<std::int64_t> last_at(std::size_t{1} << 24, -static_cast<std::int64_t>(window));
    while (out.size() < size) {
        const auto byte = static_cast<unsigned char>(random());
        if (out.size() >= 2) {
            const std::size_t key = static_cast<unsigned char>(out[out.size() - 2]) << 16 |
                                    static_cast<unsigned char>(out.back()) << 8 | byte;
            const auto at = static_cast<std::int64_t>(out.size());
            if (at - last_at[key] < static_cast<std::int64_t>(window)) continue;
            last_at[key] = at;
        }
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

// The bytes that follow, within the window, each earlier place that holds the text
// at the end of out: a copy that begins with none of them cannot be taken for a
// longer match of the copy before it.
std::string followers(const std::string& out, std::size_t length) {
    std::string found;
    const std::string_view data(out);
    const std::string_view text = data.substr(out.size() - length);
    std::size_t at = out.size() > window + length ? out.size() - window - length : 0;
    // The search ends on the text itself, at the end.
    while ((at = data.find(text, at)) + length < out.size()) found += out[at++ + length];
    return found;
}

// A block of literals, then a block of nothing but copies whose lengths occur as often
// as Fibonacci numbers: the skew that makes a Huffman tree deepest, one level less than
// there are lengths, past the 16 bits a -lh5- code may have.
std::string fibonacci_lengths(int lengths, unsigned seed) {
    std::mt19937 random(seed);
    std::string out = unmatched_bytes(block_tokens, random);
    std::vector<std::size_t> copies;
    std::size_t a = 1, b = 1;
    for (int i = 0; i < lengths; ++i) {
        copies.insert(copies.end(), a, static_cast<std::size_t>(8 + lengths - 1 - i));
        b = a + b;
        a = b - a;
    }
    std::shuffle(copies.begin(), copies.end(), random);
    std::string taken;  // what the next copy must not begin with
    for (const std::size_t length : copies) {
        std::size_t source = 0;
        do source = out.size() - 300 - random() % (window - 400);
        while (taken.find(out[source]) != std::string::npos);
        for (std::size_t i = 0; i < length; ++i) out.push_back(out[source + i]);
        // Neither the copy nor the copy less its first byte (the encoder looks one
        // byte on for a longer match) may be lengthened.
        taken = followers(out, length) + followers(out, length - 1);
    }
    return out;
}

TEST(Lh5, DeepestCodesStayWithinSixteenBits) {
    // A tree of 17 levels is one level past the limit, and the one to see it by.
    for (const int lengths : {17, 18, 19}) {
        SCOPED_TRACE(lengths);
        const std::string data = fibonacci_lengths(lengths, 3);
        const auto unpacked = lha_decode("-lh5-", lh5_encode(data), data.size());
        ASSERT_TRUE(unpacked.has_value());
        EXPECT_TRUE(*unpacked == data);
    }
}

}  // namespace
}  // namespace goby::archivers
