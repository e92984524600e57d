#include <gtest/gtest.h>

#include <string>

#include "archiver_programs/visible_text.h"

namespace goby::archivers {
namespace {

// Output read in pieces, cut inside a UTF-8 sequence at every place: the sequence is
// held back until it is whole, and reaches the screen as it was sent.
TEST(VisibleStream, SequenceCutAnywhereIsSeenWhole) {
    const std::string sequences[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    for (const std::string& sequence : sequences) {
        for (std::size_t cut = 1; cut < sequence.size(); ++cut) {
            SCOPED_TRACE(std::to_string(sequence.size()) + " bytes cut after " +
                         std::to_string(cut));
            VisibleStream stream(Layout::kept);
            std::string out = stream.feed("a " + sequence.substr(0, cut));
            out += stream.feed(sequence.substr(cut) + " b");
            out += stream.finish();
            EXPECT_EQ(out, "a " + sequence + " b");
        }
    }
    // A sequence that never ends is shown for what it is, byte by byte.
    VisibleStream stream(Layout::kept);
    std::string out = stream.feed("x \xf0\x9f\x98");
    out += stream.finish();
    EXPECT_EQ(out, "x \xf0\\x9f\\x98");
}

}  // namespace
}  // namespace goby::archivers
