// Replays the fuzz corpus and every input a fuzzer found failing through the
// properties, so a finding stays a test case once it is mended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "fuzz/properties.h"

namespace goby::fuzz {

// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of
// Property and not in the unnamed one below. Failure output then shows the name instead of raw
// bytes.
void PrintTo(const Property& property, std::ostream* out) {
    *out << property.name;
}

namespace {

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    return {text.begin(), text.end()};
}

class Replay : public testing::TestWithParam<Property> {};

// A property that fails aborts the whole test program through require, so the last input tried is
// the failing one. A missing directory is skipped, but a property with no input in either
// directory fails the test.
TEST_P(Replay, CorpusAndFindingsHoldTheProperty) {
    const Property property = GetParam();
    int inputs = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const std::filesystem::path dir =
            std::filesystem::path(GOBY_FUZZ_DIR) / kind / std::string(property.name);
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::vector<std::uint8_t> bytes = file_bytes(entry.path());
            property.check(bytes);
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0) << "no seed inputs for " << property.name;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, testing::ValuesIn(properties),
                         [](const testing::TestParamInfo<Property>& param_info) {
                             // The name becomes part of the test name, so it may hold only
                             // letters, digits and underscores and must be unique.
                             return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace goby::fuzz
