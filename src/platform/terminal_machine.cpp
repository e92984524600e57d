/*
 * Copies an 80 by 25 text screen held as character and attribute bytes to a terminal through
 * curses, and decodes the bytes typed there into a queue of keys. The constructor probes the
 * terminal, saves its settings and installs the signal handlers; curses itself starts at the first
 * switch to full screen. From then on control alternates between curses and plain stdout, and
 * curses_active_ tells the drawing, reading and bell code which of the two has the terminal.
 * Waiting for a key or a delay first flushes the picture, so a program's drawing appears whenever
 * it pauses. Resizes travel from the signal handler through a pipe to the input wait.
 */
#include "platform/terminal_machine.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "platform/cp437.h"
#include "platform/key_decoder.h"

namespace goby {

namespace {

// What the signal handlers need to put the terminal back. Signal handlers cannot
// reach the machine object, so this one block is process-wide; it is written
// only while no signal handler can run on it (before handlers are installed
// and from the main thread between waits).
struct EmergencyRestore {
    // Stays false when standard input has no terminal settings to read, and the restore then
    // leaves them alone.
    bool termios_saved = false;
    termios original{};
    // Fixed storage filled in advance, because a signal handler may neither allocate nor query
    // terminfo.
    char leave_screen[128] = {};  // leave the alternate screen, reset attributes, show the cursor
    std::size_t leave_screen_length = 0;
    // Only while the full screen is up: on the normal screen the sequence would move
    // the cursor of whatever program has the terminal.
    volatile std::sig_atomic_t full_screen = 0;
    // Read end, then write end. Both stay -1 if the pipe cannot be made: the handler then skips
    // its write, and poll ignores a negative descriptor.
    int self_pipe[2] = {-1, -1};
    // Crash handlers run here, so that a stack overflow still restores the terminal.
    alignas(16) char signal_stack[64 * 1024] = {};
};
EmergencyRestore emergency;

// The s form saves the terminal's present setting before h turns the mode on, so that the r form
// below can put back the user's own choice.
constexpr char meta_sends_escape_on[] = "\033[?1036s\033[?1036h";
constexpr char meta_sends_escape_restore[] = "\033[?1036r";

// Continues after a partial write and after an interruption by a signal; on another error it gives
// up, since during a restore there is nobody to report to.
void write_all(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: only write(2), tcsetattr(3) and re-raising.
void restore_terminal_now() {
    if (emergency.full_screen != 0 && emergency.leave_screen_length > 0) {
        write_all(STDOUT_FILENO, emergency.leave_screen, emergency.leave_screen_length);
    }
    // TCSAFLUSH waits for the sequence above to go out and drops unread input, so leftover
    // keystrokes do not land in the shell.
    if (emergency.termios_saved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &emergency.original);
}

// Restores the terminal, then lets the same signal end the process by its default action, so the
// parent sees the true cause of death. The signal is blocked while its handler runs, so the raised
// one takes effect on return.
void on_fatal_signal(int signal_number) {
    restore_terminal_now();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Curses cannot be called from a signal handler, so this just leaves a byte for read_input to
// find. errno is put back because the interrupted code may be about to test it. If the pipe is
// full the byte is lost harmlessly: those already there announce the resize.
void on_resize_signal(int) {
    const int saved_errno = errno;
    const char byte = 'R';
    if (emergency.self_pipe[1] >= 0) (void)::write(emergency.self_pipe[1], &byte, 1);
    errno = saved_errno;
}

void install_signal_handlers() {
    stack_t stack{};
    stack.ss_sp = emergency.signal_stack;
    stack.ss_size = sizeof emergency.signal_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction fatal {};
    fatal.sa_handler = on_fatal_signal;
    // Runs the handler on the stack registered above; after a stack overflow there is no room left
    // on the normal one.
    fatal.sa_flags = SA_ONSTACK;
    sigemptyset(&fatal.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        sigaction(s, &fatal, nullptr);
    }
    struct sigaction resize {};
    resize.sa_handler = on_resize_signal;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, nullptr);
}

std::string terminfo_string(const char* capability) {
    const char* value = tigetstr(capability);
    // tigetstr gives null for an absent capability and -1 for a name that is not a string
    // capability; both become an empty string, which callers can concatenate freely.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

void remember_leave_sequence(const std::string& text) {
    const std::size_t n = std::min(text.size(), sizeof emergency.leave_screen);
    std::memcpy(emergency.leave_screen, text.data(), n);
    emergency.leave_screen_length = n;
}

bool term_is_xterm() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strncmp(term, "xterm", 5) == 0;
}

// PC colour numbers to the terminal's: PC keeps blue in bit 0, ANSI keeps red there.
short ansi_colour(int pc) {
    // Indexed by PC colour: blue 1 becomes 4, red 4 becomes 1, cyan 3 becomes 6. The mask drops
    // the intensity bit, which draw_cell handles itself.
    static constexpr std::array<short, 8> order = {0, 4, 2, 6, 1, 5, 3, 7};
    return order[static_cast<std::size_t>(pc & 7)];
}

// Frames drawn with the terminal's line set when there is no UTF-8.
chtype line_drawing(std::uint8_t ch) {
    // Double frame pieces share the single-line glyphs, and 0 tells the caller to use an ASCII
    // substitute. The ACS_ names read a table that curses fills when it starts, so this needs a
    // running curses.
    switch (ch) {
        case 0xC4: case 0xCD: return ACS_HLINE;
        case 0xB3: case 0xBA: return ACS_VLINE;
        case 0xDA: case 0xC9: return ACS_ULCORNER;
        case 0xBF: case 0xBB: return ACS_URCORNER;
        case 0xC0: case 0xC8: return ACS_LLCORNER;
        case 0xD9: case 0xBC: return ACS_LRCORNER;
        default: return 0;
    }
}

// Handles code points up to 0xFFFF, which covers code page 437. For example, 0x2500 becomes E2 94
// 80.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

int detect_video_mode() {
    const char* no_colour = std::getenv("NO_COLOR");
    int err = 0;
    // Passing &err makes setupterm return on failure instead of ending the process. It runs before
    // NO_COLOR is considered because the constructor goes on to query the description loaded here.
    if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) return video_mode_mono;
    const int colours = tigetnum("colors");
    if (no_colour != nullptr && no_colour[0] != '\0') return video_mode_mono;
    return colours >= 8 ? video_mode_colour : video_mode_mono;
}

}  // namespace

TerminalMachine::TerminalMachine(Dos& dos) : Machine(detect_video_mode(), dos) {
    // The highest pair draw_cell can ask for is 7 * 16 + 15 + 1 = 128, and pair 0 is reserved,
    // hence 129 pairs. This must come before del_curterm below.
    sixteen_colours_ = tigetnum("colors") >= 16 && tigetnum("pairs") >= 129;
    // Must precede both nl_langinfo and newterm, which take the character encoding from the
    // current locale.
    std::setlocale(LC_ALL, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    const char* sound = std::getenv("GOBY_SOUND");
    bell_ = sound != nullptr && std::strcmp(sound, "bell") == 0;
    const char* esc_delay = std::getenv("ESCDELAY");
    // Zero, negative or non-numeric values leave the default in place.
    if (esc_delay != nullptr && std::atoi(esc_delay) > 0) esc_delay_ms_ = std::atoi(esc_delay);
    clear_sequence_ = terminfo_string("clear");
    if (cur_term != nullptr) del_curterm(cur_term);  // the probe's; curses makes its own

    // Taken before curses or RawWhileReading changes a setting, so this is the state the user
    // started with.
    if (tcgetattr(STDIN_FILENO, &emergency.original) == 0) emergency.termios_saved = true;
    if (pipe(emergency.self_pipe) == 0) {
        // Non-blocking at both ends: the signal handler must not stall on a full pipe, and the
        // drain loop in handle_resize must stop once the pipe is empty.
        for (const int fd : emergency.self_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    install_signal_handlers();
    // Covers std::exit, which does not destroy automatic objects. Running again after the
    // destructor sends no escape sequence, as full_screen is 0 by then.
    std::atexit(restore_terminal_now);
}

TerminalMachine::~TerminalMachine() {
    if (curses_active_) endwin();
    if (curses_screen_ != nullptr) delscreen(curses_screen_);
    if (term_is_xterm() && curses_started_) std::fputs(meta_sends_escape_restore, stdout);
    std::fflush(stdout);
    // endwin has already left the screen, so clearing the flag keeps restore_terminal_now from
    // sending the leave sequence again; the saved settings are still put back.
    emergency.full_screen = 0;
    restore_terminal_now();
}

// The first call creates the curses screen; later ones resume it after show_console, when the
// refresh in flush brings curses back from endwin.
void TerminalMachine::show_full_screen() {
    if (!curses_started_) {
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
            throw std::runtime_error("GOBY needs a terminal for its screens");
        }
        // Unlike initscr, newterm reports failure by returning null, which allows an exception
        // instead of an immediate exit.
        curses_screen_ = newterm(nullptr, stdout, stdin);
        if (curses_screen_ == nullptr) {
            throw std::runtime_error("the terminal type is not known (TERM)");
        }
        curses_started_ = true;
        // Ctrl-C, Ctrl-Z and the like now arrive as bytes to decode rather than raising signals.
        raw();
        noecho();
        nonl();
        intrflush(stdscr, FALSE);
        if (video_mode() == video_mode_colour && has_colors()) start_color();
        // Built while full_screen is still 0, so a signal arriving halfway through the copy does
        // not send a partial sequence.
        remember_leave_sequence(terminfo_string("rmcup") + terminfo_string("sgr0") +
                                terminfo_string("cnorm") +
                                (term_is_xterm() ? meta_sends_escape_restore : ""));
    } else {
        // The terminal may have been resized while a program had it.
        winsize size{};
        // handle_resize discards resize notices while curses is inactive, so the size has to be
        // compared here.
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
            (size.ws_row != LINES || size.ws_col != COLS)) {
            resizeterm(size.ws_row, size.ws_col);
        }
        // Curses still believes its last picture is on display; this makes the next refresh
        // repaint everything.
        clearok(curscr, TRUE);
    }
    if (term_is_xterm()) std::fputs(meta_sends_escape_on, stdout);
    curses_active_ = true;
    emergency.full_screen = 1;
    redraw_all_ = true;
    flush();
}

// Suspends curses but keeps its screen object for the next show_full_screen. Calling it in console
// mode does nothing.
void TerminalMachine::show_console() {
    if (!curses_active_) return;
    endwin();
    if (term_is_xterm()) std::fputs(meta_sends_escape_restore, stdout);
    std::fflush(stdout);
    curses_active_ = false;
    emergency.full_screen = 0;
}

void TerminalMachine::console_write(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto ch = static_cast<std::uint8_t>(c);
        // Line ends and printable ASCII pass unchanged; other bytes, remaining control codes
        // included, are translated from code page 437. The result may sit in stdio's buffer until
        // a flush.
        if (ch == '\r' || ch == '\n' || (ch >= 32 && ch < 127)) {
            out += c;
        } else if (utf8_) {
            append_utf8(out, unicode_from_cp437(ch));
        } else {
            out += ascii_from_cp437(ch);
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

void TerminalMachine::console_clear() {
    std::fputs(clear_sequence_.c_str(), stdout);
    std::fflush(stdout);
}

void TerminalMachine::flush() {
    if (!curses_active_) {
        std::fflush(stdout);
        return;
    }
    if (COLS < screen_columns || LINES < screen_rows) {
        render_too_small();
    } else {
        render_screen();
    }
    refresh();
}

void TerminalMachine::render_too_small() {
    erase();
    mvaddstr(0, 0, "GOBY needs a terminal of at least 80 x 25.");
    mvaddstr(1, 0, "Please make this one larger.");
    // The notice has overwritten cells that shown_ still records as drawn, so comparing against it
    // would leave gaps once the terminal is large enough.
    redraw_all_ = true;
}

void TerminalMachine::render_screen() {
    if (redraw_all_) erase();
    const VideoMemory& video = this->video();
    for (int y = 1; y <= screen_rows; ++y) {
        for (int x = 1; x <= screen_columns; ++x) {
            // Each cell is a character byte followed by its attribute, 160 bytes to a row, with
            // coordinates starting at 1. Column 80 of row 25 is at 24 * 160 + 79 * 2 = 3998.
            const auto at = static_cast<std::size_t>((y - 1) * 160 + (x - 1) * 2);
            if (redraw_all_ || video[at] != shown_[at] || video[at + 1] != shown_[at + 1]) {
                draw_cell(x, y);
            }
        }
    }
    shown_ = video;
    redraw_all_ = false;
    // Comes after the drawing, because adding characters moves the curses cursor and refresh
    // leaves the terminal's wherever it ended.
    move(cursor_row() - 1, cursor_column() - 1);
}

void TerminalMachine::draw_cell(int x, int y) {
    const auto at = static_cast<std::size_t>((y - 1) * 160 + (x - 1) * 2);
    const std::uint8_t ch = video()[at];
    const std::uint8_t attr = video()[at + 1];
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (attr & 0x80) attrs |= A_BLINK;
    // Mirrors the condition for start_color in show_full_screen, so init_pair is not reached
    // without it. Without colour, background 7 becomes reverse video and foreground 1 on
    // background 0 becomes an underline.
    if (video_mode() == video_mode_mono || !has_colors()) {
        if ((attr & 0x70) == 0x70) attrs |= A_REVERSE;
        if (attr & 0x08) attrs |= A_BOLD;
        if ((attr & 0x77) == 0x01) attrs |= A_UNDERLINE;
    } else {
        const int fg = attr & 0x0F;
        const int bg = (attr >> 4) & 0x07;
        short fg_colour = ansi_colour(fg);
        if (sixteen_colours_) {
            if (fg & 8) fg_colour = static_cast<short>(fg_colour + 8);
            // The added 1 skips pair 0, which curses reserves. Attribute 0x1E has foreground 14
            // and background 1: 14 maps to 3, plus 8 is 11, giving pair 1 * 16 + 11 + 1 = 28.
            pair = static_cast<short>(bg * 16 + (fg_colour) + 1);
        } else {
            if (fg & 8) attrs |= A_BOLD;
            // Brightness is carried by bold here, so it is not part of the number: 0x1E gives 1 *
            // 8 + 3 + 1 = 12.
            pair = static_cast<short>(bg * 8 + fg_colour + 1);
        }
        // Pairs are made when first needed; init_pair is cheap and idempotent.
        init_pair(pair, fg_colour, ansi_colour(bg));
    }
    if (utf8_) {
        wchar_t text[2] = {static_cast<wchar_t>(unicode_from_cp437(ch)), L'\0'};
        cchar_t cell;
        setcchar(&cell, text, attrs, pair, nullptr);
        mvadd_wch(y - 1, x - 1, &cell);
    } else {
        const chtype line = line_drawing(ch);
        const chtype glyph = line != 0 ? line : static_cast<chtype>(ascii_from_cp437(ch));
        mvaddch(y - 1, x - 1, glyph | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
    }
}

void TerminalMachine::handle_resize() {
    char drain[64];
    // Several resizes may have queued up and one redraw serves them all. Emptying the pipe before
    // asking for the size means a later resize leaves a fresh byte.
    while (::read(emergency.self_pipe[0], drain, sizeof drain) > 0) {
    }
    if (!curses_active_) return;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) resizeterm(size.ws_row, size.ws_col);
    redraw_all_ = true;
    flush();
}

namespace {

// Console mode leaves the tty in the shell's mode, where nothing can be read before
// Enter; raw bytes are taken only while one read waits, so a key ends the wait at once.
class RawWhileReading {
public:
    explicit RawWhileReading(bool console) {
        if (!console || tcgetattr(STDIN_FILENO, &shell_mode_) != 0) return;
        termios raw_mode = shell_mode_;
        // Without ICANON bytes arrive before Enter, and without ISIG Ctrl-C is read as a key.
        // Clearing ICRNL below keeps Enter as a carriage return.
        raw_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw_mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
        raw_mode.c_cc[VMIN] = 0;
        raw_mode.c_cc[VTIME] = 0;
        // TCSANOW keeps bytes already typed. If standard input is not a terminal, tcgetattr has
        // failed above and nothing is switched or restored.
        switched_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode) == 0;
    }
    ~RawWhileReading() {
        if (switched_) tcsetattr(STDIN_FILENO, TCSANOW, &shell_mode_);
    }
    RawWhileReading(const RawWhileReading&) = delete;
    RawWhileReading& operator=(const RawWhileReading&) = delete;

private:
    termios shell_mode_{};
    bool switched_ = false;
};

}  // namespace

// Waits up to timeout_ms (-1: for ever) for input; decodes what arrived into keys.
bool TerminalMachine::read_input(int timeout_ms) {
    // Lives until the function returns or throws, so the shell's mode comes back either way. In
    // full screen curses has already set raw mode.
    const RawWhileReading raw(!curses_active_);
    std::array<pollfd, 2> fds = {pollfd{STDIN_FILENO, POLLIN, 0},
                                 pollfd{emergency.self_pipe[0], POLLIN, 0}};
    const int ready = poll(fds.data(), fds.size(), timeout_ms);
    // A signal also ends poll early, with -1. A resize byte is then still in the pipe and is
    // handled by the next call.
    if (ready <= 0) return false;
    if (fds[1].revents & POLLIN) handle_resize();
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;

    std::string burst;
    char buffer[4096];
    constexpr std::size_t burst_limit = 65536;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) burst.append(buffer, static_cast<std::size_t>(n));
        // Zero bytes after poll reported something means end of input. Redirected input turns this
        // into a key the program can read, while for a terminal it is an error.
        if (n == 0 && burst.empty()) {
            if (!isatty(STDIN_FILENO)) {
                keys_.push_back(end_of_input_key);
                return true;
            }
            // The terminal is gone: nothing more will ever come.
            throw std::runtime_error("the terminal closed");
        }
        if (!burst_incomplete(burst) || burst.size() >= burst_limit) break;
        pollfd more{STDIN_FILENO, POLLIN, 0};
        // One key's escape sequence can arrive in pieces, so an incomplete burst gets
        // esc_delay_ms_ for more; on silence it is decoded as it stands.
        if (poll(&more, 1, esc_delay_ms_) <= 0) break;
    }
    for (const KeyPress& key : decode_keys(burst)) keys_.push_back(key);
    return !keys_.empty();
}

bool TerminalMachine::has_terminal() const {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

bool TerminalMachine::key_waiting() {
    if (!keys_.empty()) return true;
    flush();
    // Waits up to half a second, so a program polling in a loop does not spin. A resize or other
    // signal can make it return false sooner.
    return read_input(500);
}

KeyPress TerminalMachine::read_key() {
    // Loops because read_input can return without a key, for instance after a resize. Flushing on
    // each pass keeps the picture current.
    while (keys_.empty()) {
        flush();
        read_input(-1);
    }
    const KeyPress key = keys_.front();
    keys_.pop_front();
    return key;
}

void TerminalMachine::tone_on(int frequency_hz) {
    // A bell has no pitch, so the frequency serves merely to reject zero and negative values.
    if (!bell_ || frequency_hz <= 0) return;
    if (curses_active_) {
        beep();
    } else {
        std::fputs("\a", stdout);
    }
}

void TerminalMachine::delay(int duration_ms) {
    if (duration_ms <= 0) return;
    flush();
    // 1500 ms becomes 1 second and 500000000 nanoseconds. When a signal interrupts, nanosleep
    // stores the remainder in left, so the loop sleeps just the rest.
    timespec left{duration_ms / 1000, static_cast<long>(duration_ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace goby
