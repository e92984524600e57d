/*
 * Gives a tool a pseudo-terminal and passes bytes between it and the user's terminal. open() makes
 * the pair and copies the user's modes and window size while those modes are still the normal
 * ones; relay() then turns the user's input raw and loops until the tool's side is closed. Output
 * passes through a VisibleStream on its way to descriptor 1, keys go to the tool unchanged.
 * relay() belongs after the tool has opened its side, since with nobody holding that side a read
 * can already report the end.
 */
#include "archiver_programs/tool_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "archiver_programs/descriptors.h"
#include "archiver_programs/visible_text.h"

namespace goby::archivers {
namespace {

// The user's terminal in raw mode for as long as this lives.
class RawInput {
  public:
    // When standard input is no terminal, tcgetattr fails, saved_ stays false and neither
    // constructor nor destructor changes a mode.
    RawInput() : saved_(::tcgetattr(0, &old_) == 0) {
        if (!saved_) return;
        struct termios raw = old_;
        // With ISIG off, Ctrl-C arrives here as byte 3, and the tool's terminal turns it into the
        // signal for the tool.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(0, TCSANOW, &raw);
    }
    ~RawInput() {
        if (saved_) ::tcsetattr(0, TCSANOW, &old_);
    }
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;

  private:
    struct termios old_ {};
    bool saved_;
};

}  // namespace

std::optional<ToolTerminal> ToolTerminal::open() {
    const int program_side = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (program_side < 0) return std::nullopt;
    const char* name = ::grantpt(program_side) == 0 && ::unlockpt(program_side) == 0
                           ? ::ptsname(program_side)
                           : nullptr;
    if (name == nullptr) {
        ::close(program_side);
        return std::nullopt;
    }
    // From here the object owns the descriptor and closes it on every return. The name is copied
    // because ptsname may hand out static storage.
    ToolTerminal terminal(program_side, name);
    // The tool's terminal behaves as the user's: modes and size.
    const int tool_side = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tool_side >= 0) {
        struct termios modes {};
        if (::tcgetattr(0, &modes) == 0) ::tcsetattr(tool_side, TCSANOW, &modes);
        struct winsize size {};
        // Output is asked first, input second, so the size is still found when one of them is
        // redirected.
        if (::ioctl(1, TIOCGWINSZ, &size) == 0 || ::ioctl(0, TIOCGWINSZ, &size) == 0)
            ::ioctl(tool_side, TIOCSWINSZ, &size);
        ::close(tool_side);
    }
    return terminal;
}

ToolTerminal::ToolTerminal(int program_side, std::string tool_side)
    : program_side_(program_side), tool_side_(std::move(tool_side)) {}

// The source is left with -1, so its destructor does not close the descriptor the new object now
// owns.
ToolTerminal::ToolTerminal(ToolTerminal&& other) noexcept
    : program_side_(other.program_side_), tool_side_(std::move(other.tool_side_)) {
    other.program_side_ = -1;
}

ToolTerminal::~ToolTerminal() {
    if (program_side_ >= 0) ::close(program_side_);
}

void ToolTerminal::relay() {
    const RawInput raw;
    VisibleStream stream(Layout::kept);
    bool keys = true;
    char buffer[4096];
    while (true) {
        struct pollfd fds[2] = {{program_side_, POLLIN, 0}, {0, POLLIN, 0}};
        if (::poll(fds, keys ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) {
            // EIO once every process has closed the tool's side.
            const ssize_t got = ::read(program_side_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            const std::string text =
                stream.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
            write_all(1, text);
        }
        if (keys && fds[1].revents != 0) {
            const ssize_t got = ::read(0, buffer, sizeof buffer);
            // At the end of input only the keys stop. Leaving descriptor 0 in the poll would wake
            // it at once on each round.
            if (got <= 0) {
                keys = false;
            } else {
                write_all(program_side_, std::string_view(buffer, static_cast<std::size_t>(got)));
            }
        }
    }
    // A sequence cut off by the end of the output is still held in the stream and is printed now.
    write_all(1, stream.finish());
}

}  // namespace goby::archivers
