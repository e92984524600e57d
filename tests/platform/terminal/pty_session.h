#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace goby::test_pty {

using Environment = std::vector<std::pair<std::string, std::string>>;

// A process on a pseudo-terminal of its own (80 x 25 unless resized), for tests of
// the exact bytes a program writes to its terminal and of what it does with the
// bytes typed at it. The process runs `body` after setting `environment` and ends
// with its result.
class PtySession {
  public:
    PtySession(const std::function<int()>& body, const Environment& environment);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    pid_t pid() const { return pid_; }
    void type(std::string_view bytes);
    // Waits up to timeout_ms for text in what the process wrote from offset `from` on.
    bool wait_for(std::string_view text, int timeout_ms = 5000, std::size_t from = 0);
    // Reads to the end of the process; its exit status (128 + n after signal n), or
    // -1 when it did not end within 10 s (it is then killed).
    int wait_for_exit();
    const std::string& output() const { return output_; }

  private:
    bool read_some(int timeout_ms);

    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
};

// Runs a program file with its arguments (in the body of a session).
int run_program(const std::string& path, const std::vector<std::string>& args);

}  // namespace goby::test_pty
