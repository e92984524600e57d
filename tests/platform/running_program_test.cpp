#include "platform/running_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace goby {
namespace {

namespace fs = std::filesystem;

bool appears(const fs::path& path) {
    for (int i = 0; i < 500; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool stopped(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t end = line.rfind(')');
        if (end != std::string::npos && line.compare(end + 1, 3, " T ") == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// In a process of its own with no terminal, as a run under cron: GOBY's run of script
// (sh, in dir), ended as a signal that ends GOBY ends it, with a grace of 3 s. stop:
// the program is stopped first. The status: 0 when dir/ended appeared, 1 when it did
// not, 2 when the run did not get under way.
int end_run(const fs::path& dir, const std::string& script, bool stop) {
    const pid_t tester = fork();
    if (tester != 0) {
        int status = 0;
        waitpid(tester, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
    }
    setsid();
    ProgramRun run;
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    pid_t program = 0;
    if (run.start("/bin/sh", const_cast<char**>(argv), environ, dir.c_str(), program) != 0)
        _exit(2);
    std::thread waiter([&run, program] { run.wait(program); });
    bool ready = appears(dir / "ready");
    if (ready && stop) {
        kill(program, SIGSTOP);
        ready = stopped(program);
    }
    while (running_program() != program) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    end_running_program(SIGTERM, 3000);
    waiter.join();
    _exit(!ready ? 2 : fs::exists(dir / "ended") ? 0 : 1);
}

class EndRunningProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("goby-run-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// A stopped program cannot act on the signal until it is continued: it is, and ends as
// it chooses within the grace, not by SIGKILL.
TEST_F(EndRunningProgram, StoppedRunIsContinued) {
    const std::string script =
        "trap 'echo > ended; exit 0' TERM; echo > ready; while :; do sleep 0.05; done";
    EXPECT_EQ(end_run(dir_, script, true), 0);
}

// What the program started and left behind when it ended gets the signal too, before
// the SIGKILL at the end of the grace.
TEST_F(EndRunningProgram, WhatTheProgramLeftGetsTheSignal) {
    const std::string script =
        "sh -c \"trap 'echo > ended; exit 0' TERM; echo > child; while :; do sleep 0.05; "
        "done\" & "
        "trap 'exit 0' TERM; while [ ! -e child ]; do sleep 0.01; done; echo > ready; "
        "while :; do sleep 0.05; done";
    EXPECT_EQ(end_run(dir_, script, false), 0);
}

}  // namespace
}  // namespace goby
