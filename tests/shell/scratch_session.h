#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/scratch_dos.h"
#include "platform/terminal/headless_machine.h"
#include "shell/goby.h"
#include "shell/start_up.h"
#include "support/host_files.h"

namespace goby {

// GOBY over a fresh temporary C: started with params and environment; Z: is the
// host's root unless only C: is asked for (a scan of every drive stays small then).
struct ScratchSession {
    enum class Drives { c_and_z, c_only };

    explicit ScratchSession(std::vector<std::string> params = {},
                            std::vector<std::string> environment = {},
                            Drives drives = Drives::c_and_z)
        : dos(DosSetup{
              drives == Drives::c_and_z
                  ? std::vector<std::pair<char, std::string>>{{'C', scratch.root()}, {'Z', "/"}}
                  : std::vector<std::pair<char, std::string>>{{'C', scratch.root()}},
              "", std::move(params), std::move(environment)}) {}

    std::string host(const std::string& name) const { return scratch.root() + "/" + name; }
    void write_host(const std::string& name, const std::string& bytes) const {
        test_files::write_host_file(host(name), bytes);
    }
    std::string read_host(const std::string& name) const {
        return test_files::read_host_file(host(name));
    }

    // Starts GOBY with the keys queued; it stops when it waits for one more.
    void run(const std::vector<KeyPress>& keys) {
        for (const KeyPress key : keys) machine.push_key(key);
        EXPECT_THROW(start_up(goby), KeysExhausted);
    }

    ScratchDos scratch;
    Dos dos;
    HeadlessMachine machine{dos};
    Goby goby{machine};
};

}  // namespace goby
