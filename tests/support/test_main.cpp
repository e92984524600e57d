#include <unistd.h>

#include <gtest/gtest.h>

// Tests start programs as GOBY does, handing each run the controlling terminal. Run
// side by side from a developer's terminal, they would take it from one another, and
// a run started from the background stops the whole test job; so each test process
// leaves that terminal first. The pseudo-terminal tests give their children one of
// their own.
int main(int argc, char** argv) {
    setsid();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
