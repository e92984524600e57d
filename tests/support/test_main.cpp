#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// Tests start programs as GOBY does, handing each run the controlling terminal. Run
// side by side from a developer's terminal, they would take it from one another, and
// a run started from the background stops the whole test job; so each test process
// leaves that terminal first. The pseudo-terminal tests give their children one of
// their own.
//
// Each test process keeps GOBY's state (alias stores, the records of temporaries) in a
// directory of its own: a sweep removes what dead processes of the user recorded, so
// tests side by side would sweep each other's temporaries, and the developer's own.
int main(int argc, char** argv) {
    setsid();
    std::string state =
        (std::filesystem::temp_directory_path() / "goby-test-state-XXXXXX").string();
    const bool private_state = mkdtemp(state.data()) != nullptr;
    if (private_state) setenv("XDG_STATE_HOME", state.c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    if (private_state) std::filesystem::remove_all(state, ignored);
    return result;
}
