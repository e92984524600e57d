/*
 * Checks which command-line parameters get a printed answer instead of starting the program. The
 * help text is fetched once and reused as the expected value.
 */
#include "shell/usage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace goby {
namespace {

TEST(Usage, HelpAndVersionAreAnsweredWhereverTheyStandAndFirstWins) {
    const std::string help = usage_answer({"--help"}).value_or("");
    EXPECT_TRUE(help.starts_with("Usage: goby [CONFIG]"));
    struct Case {
        std::vector<std::string> params;
        std::optional<std::string> answer;
    };
    // An empty optional means a normal start. Only the exact double-dash words count: -help and ?
    // are passed over, and with both words present the earlier one decides.
    const std::vector<Case> cases = {
        {{"--version"}, "goby 2.02\n"},
        {{"WORK", "LIST", "--help"}, help},
        {{"--version", "--help"}, "goby 2.02\n"},
        {{}, std::nullopt},
        {{"WORK", "-D"}, std::nullopt},
        {{"-help"}, std::nullopt},
        {{"?"}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(usage_answer(c.params), c.answer) << c.params.size();

    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 78u) << line;
}

}  // namespace
}  // namespace goby
