#include "platform/terminal/terminal_machine.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "platform/running_program.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/key_decoder.h"

namespace goby {

namespace {

// What the signal handlers need to put the terminal back. Signal handlers cannot
// reach the machine object, so this one block is process-wide; it is written
// only while no signal handler can run on it (before handlers are installed
// and from the main thread between waits).
struct EmergencyRestore {
    bool termios_saved = false;
    termios original{};
    // Leave the full screen: keypad back to normal, xterm's Alt back, the normal
    // screen, attributes reset, the cursor shown. enter_screen undoes it after a stop.
    char leave_screen[256] = {};
    std::size_t leave_screen_length = 0;
    char enter_screen[256] = {};
    std::size_t enter_screen_length = 0;
    // Only while the full screen is up: on the normal screen the sequence would move
    // the cursor of whatever program has the terminal.
    volatile std::sig_atomic_t full_screen = 0;
    int self_pipe[2] = {-1, -1};  // wakes the main flow after a resize or a stop
    // Crash handlers run here, so that a stack overflow still restores the terminal.
    alignas(16) char signal_stack[64 * 1024] = {};
};
EmergencyRestore emergency;

constexpr char meta_sends_escape_on[] = "\033[?1036s\033[?1036h";
constexpr char meta_sends_escape_restore[] = "\033[?1036r";
constexpr KeyPress ctrl_z{44, 26};
// How long an outside program may take to end after GOBY passed it a signal.
constexpr int program_grace_ms = 1000;

void write_all(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void wake_main_flow() {
    const char byte = 'W';
    if (emergency.self_pipe[1] >= 0) (void)::write(emergency.self_pipe[1], &byte, 1);
}

// Async-signal-safe: only write(2), tcsetattr(3) and re-raising.
void restore_terminal_now() {
    if (emergency.full_screen != 0 && emergency.leave_screen_length > 0) {
        write_all(STDOUT_FILENO, emergency.leave_screen, emergency.leave_screen_length);
    }
    if (emergency.termios_saved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &emergency.original);
}

// A run left going would go on writing to the terminal, and changing the user's files,
// after GOBY has gone.
void on_fatal_signal(int signal_number) {
    end_running_program(signal_number, program_grace_ms);
    restore_terminal_now();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void on_resize_signal(int) {
    const int saved_errno = errno;
    wake_main_flow();
    errno = saved_errno;
}

// Ctrl-Z, or a stop sent from outside: the terminal goes back to the shell as it was,
// and GOBY takes it again when continued; the main flow then redraws the whole screen.
// While an outside program runs the stop is the run's, and GOBY stops with it.
void on_stop_signal(int) {
    const int saved_errno = errno;
    if (pass_stop_to_running_program()) {
        errno = saved_errno;
        return;
    }
    termios current{};
    const bool have_current = tcgetattr(STDIN_FILENO, &current) == 0;
    restore_terminal_now();
    stop_until_continued(false);
    if (have_current) tcsetattr(STDIN_FILENO, TCSADRAIN, &current);
    if (emergency.full_screen != 0) {
        write_all(STDOUT_FILENO, emergency.enter_screen, emergency.enter_screen_length);
    }
    wake_main_flow();
    errno = saved_errno;
}

void install_signal_handlers() {
    stack_t stack{};
    stack.ss_sp = emergency.signal_stack;
    stack.ss_size = sizeof emergency.signal_stack;
    sigaltstack(&stack, nullptr);
    struct sigaction fatal {};
    fatal.sa_handler = on_fatal_signal;
    fatal.sa_flags = SA_ONSTACK;
    sigemptyset(&fatal.sa_mask);
    for (const int s :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        sigaction(s, &fatal, nullptr);
    }
    struct sigaction resize {};
    resize.sa_handler = on_resize_signal;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, nullptr);
    // A shell without job control starts us with stops ignored; that stays so.
    struct sigaction stop {};
    sigaction(SIGTSTP, nullptr, &stop);
    if (stop.sa_handler != SIG_IGN) {
        stop.sa_handler = on_stop_signal;
        stop.sa_flags = SA_RESTART;
        sigemptyset(&stop.sa_mask);
        sigaction(SIGTSTP, &stop, nullptr);
    }
}

// tputs hands every byte to a plain function, so the string it fills is reached
// through this pointer, set only for the length of one call.
std::string* expansion = nullptr;

int append_to_expansion(int c) {
    expansion->push_back(static_cast<char>(c));
    return c;
}

// A terminfo string with its padding done by tputs, ready to be written as it is.
std::string expanded(const char* capability) {
    const char* value = tigetstr(capability);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    std::string out;
    expansion = &out;
    tputs(value, 1, append_to_expansion);
    expansion = nullptr;
    return out;
}

TerminalTraits read_terminal_traits() {
    TerminalTraits traits;
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return traits;
    traits.known = true;
    const char* cup = tigetstr("cup");
    traits.addresses_cursor = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
    traits.colours = tigetnum("colors");
    traits.colour_pairs = tigetnum("pairs");
    traits.clear = expanded("clear");
    traits.keypad_on = expanded("smkx");
    traits.keypad_off = expanded("rmkx");
    traits.enter_screen = expanded("smcup");
    traits.leave_screen = expanded("rmcup");
    traits.normal_attributes = expanded("sgr0");
    traits.normal_cursor = expanded("cnorm");
    traits.hidden_cursor = expanded("civis");
    del_curterm(cur_term);  // curses makes its own
    return traits;
}

int video_mode_of(const TerminalTraits& traits) {
    const char* no_colour = std::getenv("NO_COLOR");
    if (no_colour != nullptr && no_colour[0] != '\0') return video_mode_mono;
    return traits.colours >= 8 && traits.colour_pairs >= 64 ? video_mode_colour : video_mode_mono;
}

void remember(const std::string& text, char (&buffer)[256], std::size_t& length) {
    length = std::min(text.size(), sizeof buffer);
    std::memcpy(buffer, text.data(), length);
}

bool term_is_xterm() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strncmp(term, "xterm", 5) == 0;
}

std::string term_name() {
    const char* term = std::getenv("TERM");
    return term != nullptr ? term : "";
}

// PC colour numbers to the terminal's: PC keeps blue in bit 0, ANSI keeps red there.
short ansi_colour(int pc) {
    static constexpr std::array<short, 8> order = {0, 4, 2, 6, 1, 5, 3, 7};
    return order[static_cast<std::size_t>(pc & 7)];
}

// Frames drawn with the terminal's line set when there is no UTF-8.
chtype line_drawing(std::uint8_t ch) {
    switch (ch) {
        case 0xC4:
        case 0xCD:
            return ACS_HLINE;
        case 0xB3:
        case 0xBA:
            return ACS_VLINE;
        case 0xDA:
        case 0xC9:
            return ACS_ULCORNER;
        case 0xBF:
        case 0xBB:
            return ACS_URCORNER;
        case 0xC0:
        case 0xC8:
            return ACS_LLCORNER;
        case 0xD9:
        case 0xBC:
            return ACS_LRCORNER;
        default:
            return 0;
    }
}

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

long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

}  // namespace

// Pair numbers every terminal can hold: 1..128 with sixteen colours, 1..63 with eight
// (where bright is bold). Eight colours make 64 combinations for 63 pairs, so grey on
// grey, whose text shows only when bright, shares the pair of black on grey.
ColourPair terminal_colour_pair(short foreground, short background, bool sixteen_colours) {
    if (sixteen_colours) {
        return {static_cast<short>(background * 16 + foreground + 1), foreground, background};
    }
    if (foreground == 7 && background == 7) foreground = 0;
    return {static_cast<short>(background * 8 + foreground + 1), foreground, background};
}

// "80 x 25." stays on one line wherever it fits.
std::vector<std::string> too_small_notice(int width) {
    static const std::vector<std::vector<std::string>> paragraphs = {
        {"GOBY", "needs", "a", "terminal", "of", "at", "least", "80 x 25."},
        {"Please", "make", "this", "one", "larger."}};
    const auto fit = static_cast<std::size_t>(std::max(width, 1));
    std::vector<std::string> rows;
    for (const auto& words : paragraphs) {
        std::string line;
        for (std::string word : words) {
            if (!line.empty() && line.size() + 1 + word.size() <= fit) {
                line += ' ' + word;
                continue;
            }
            if (!line.empty()) rows.push_back(line);
            while (word.size() > fit) {
                rows.push_back(word.substr(0, fit));
                word.erase(0, fit);
            }
            line = word;
        }
        rows.push_back(line);
    }
    return rows;
}

TerminalMachine::TerminalMachine(Dos& dos) : TerminalMachine(dos, read_terminal_traits()) {}

TerminalMachine::TerminalMachine(Dos& dos, TerminalTraits traits)
    : Machine(video_mode_of(traits), dos), traits_(std::move(traits)) {
    stdout_is_terminal_ = isatty(STDOUT_FILENO) != 0;
    stdin_is_terminal_ = isatty(STDIN_FILENO) != 0;
    xterm_ = term_is_xterm();
    sixteen_colours_ = traits_.colours >= 16 && traits_.colour_pairs >= 129;
    std::setlocale(LC_ALL, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    const char* sound = std::getenv("GOBY_SOUND");
    bell_ = sound != nullptr && std::strcmp(sound, "bell") == 0;
    const char* esc_delay = std::getenv("ESCDELAY");
    if (esc_delay != nullptr && std::atoi(esc_delay) > 0) esc_delay_ms_ = std::atoi(esc_delay);

    if (tcgetattr(STDIN_FILENO, &emergency.original) == 0) emergency.termios_saved = true;
    if (pipe(emergency.self_pipe) == 0) {
        for (const int fd : emergency.self_pipe)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    install_signal_handlers();
    std::atexit(restore_terminal_now);
}

TerminalMachine::~TerminalMachine() {
    if (curses_active_) show_console();
    if (curses_screen_ != nullptr) delscreen(curses_screen_);
    write_pending();
    emergency.full_screen = 0;
    restore_terminal_now();
}

void TerminalMachine::write_pending() {
    write_all(STDOUT_FILENO, pending_output_.data(), pending_output_.size());
    pending_output_.clear();
}

void TerminalMachine::start_curses() {
    if (!isatty(STDIN_FILENO) || !stdout_is_terminal_) {
        throw std::runtime_error("GOBY needs a terminal for its screens");
    }
    const std::string term = term_name();
    if (term.empty()) throw std::runtime_error("the terminal type is not known (TERM is not set)");
    if (!traits_.known) {
        throw std::runtime_error("the terminal type \"" + term + "\" is not known (TERM)");
    }
    if (!traits_.addresses_cursor) {
        throw std::runtime_error("the terminal type \"" + term +
                                 "\" cannot place the cursor, which GOBY's screens need (TERM)");
    }
    write_pending();
    curses_screen_ = newterm(nullptr, stdout, stdin);
    if (curses_screen_ == nullptr) {
        throw std::runtime_error("the terminal type \"" + term + "\" is not known (TERM)");
    }
    curses_started_ = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    if (video_mode() == video_mode_colour && has_colors()) start_color();
    const std::string alt_request = xterm_ ? meta_sends_escape_on : "";
    const std::string alt_undo = xterm_ ? meta_sends_escape_restore : "";
    remember(traits_.keypad_off + alt_undo + traits_.leave_screen + traits_.normal_attributes +
                 traits_.normal_cursor,
             emergency.leave_screen, emergency.leave_screen_length);
    remember(traits_.enter_screen + traits_.keypad_on + alt_request, emergency.enter_screen,
             emergency.enter_screen_length);
}

void TerminalMachine::show_full_screen() {
    if (!curses_started_) {
        start_curses();
    } else {
        // The terminal may have been resized while a program had it.
        winsize size{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
            (size.ws_row != LINES || size.ws_col != COLS)) {
            resizeterm(size.ws_row, size.ws_col);
        }
        clearok(curscr, TRUE);
    }
    send(traits_.keypad_on);
    if (xterm_) send(meta_sends_escape_on);
    curses_active_ = true;
    emergency.full_screen = 1;
    redraw_all_ = true;
    flush();
}

void TerminalMachine::show_console() {
    if (!curses_active_) return;
    show_cursor();
    send(traits_.keypad_off);
    if (xterm_) send(meta_sends_escape_restore);
    write_pending();
    endwin();
    curses_active_ = false;
    emergency.full_screen = 0;
}

// A file, a pipe or a cron log gets lines ended by LF alone, as from every other tool.
void TerminalMachine::console_write(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const auto ch = static_cast<std::uint8_t>(c);
        const bool line_end_cr = ch == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
        if (line_end_cr && !stdout_is_terminal_) continue;
        if (ch == '\r' || ch == '\n' || (ch >= 32 && ch < 127)) {
            out += c;
        } else if (utf8_) {
            append_utf8(out, unicode_from_cp437(ch));
        } else {
            out += ascii_from_cp437(ch);
        }
    }
    send(out);
    // Out at once: an outside program started next writes to the terminal directly.
    write_pending();
}

void TerminalMachine::console_clear() {
    if (stdout_is_terminal_) send(traits_.clear);
    write_pending();
}

// A resize or a stop since the last look: whatever the terminal did meanwhile, curses
// must not trust what it believes is on it, so the next refresh repaints it all.
void TerminalMachine::take_terminal_changes() {
    char drain[64];
    bool changed = false;
    while (::read(emergency.self_pipe[0], drain, sizeof drain) > 0) changed = true;
    if (!changed || !curses_active_) return;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
        (size.ws_row != LINES || size.ws_col != COLS)) {
        resizeterm(size.ws_row, size.ws_col);
    }
    clearok(curscr, TRUE);
    redraw_all_ = true;
    // A stop put the cursor back on (cnorm); it is hidden again where it is parked.
    cursor_hidden_ = false;
}

void TerminalMachine::flush() {
    take_terminal_changes();
    write_pending();
    if (!curses_active_) return;
    if (too_small()) {
        render_too_small();
    } else {
        render_screen();
    }
    refresh();
    show_cursor_where_parked();
}

// After curses has placed the cursor, so that it never shows at its old place. Only
// a terminal that can show it again (cnorm) hides it.
void TerminalMachine::show_cursor_where_parked() {
    const bool hide =
        cursor_parked() && !traits_.hidden_cursor.empty() && !traits_.normal_cursor.empty();
    if (hide == cursor_hidden_) return;
    if (hide) {
        send(traits_.hidden_cursor);
        write_pending();
        cursor_hidden_ = true;
    } else {
        show_cursor();
        write_pending();
    }
}

void TerminalMachine::show_cursor() {
    if (!cursor_hidden_) return;
    send(traits_.normal_cursor);
    cursor_hidden_ = false;
}

bool TerminalMachine::too_small() const {
    return COLS < screen_columns || LINES < screen_rows;
}

void TerminalMachine::render_too_small() {
    erase();
    int row = 0;
    for (const std::string& line : too_small_notice(COLS)) {
        if (row >= LINES) break;
        mvaddstr(row++, 0, line.c_str());
    }
    redraw_all_ = true;
}

void TerminalMachine::render_screen() {
    if (redraw_all_) erase();
    const VideoMemory& video = this->video();
    for (int y = 1; y <= screen_rows; ++y) {
        for (int x = 1; x <= screen_columns; ++x) {
            const auto at = static_cast<std::size_t>((y - 1) * 160 + (x - 1) * 2);
            if (redraw_all_ || video[at] != shown_[at] || video[at + 1] != shown_[at + 1]) {
                draw_cell(x, y);
            }
        }
    }
    shown_ = video;
    redraw_all_ = false;
    move(cursor_row() - 1, cursor_column() - 1);
}

void TerminalMachine::draw_cell(int x, int y) {
    const auto at = static_cast<std::size_t>((y - 1) * 160 + (x - 1) * 2);
    const std::uint8_t ch = video()[at];
    const std::uint8_t attr = video()[at + 1];
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (attr & 0x80) attrs |= A_BLINK;
    if (video_mode() == video_mode_mono || !has_colors()) {
        if ((attr & 0x70) == 0x70) attrs |= A_REVERSE;
        if (attr & 0x08) attrs |= A_BOLD;
        if ((attr & 0x77) == 0x01) attrs |= A_UNDERLINE;
    } else {
        const int fg = attr & 0x0F;
        short fg_colour = ansi_colour(fg);
        const short bg_colour = ansi_colour((attr >> 4) & 0x07);
        if (sixteen_colours_) {
            if (fg & 8) fg_colour = static_cast<short>(fg_colour + 8);
        } else {
            if (fg & 8) attrs |= A_BOLD;
        }
        const ColourPair colours = terminal_colour_pair(fg_colour, bg_colour, sixteen_colours_);
        pair = colours.number;
        // Pairs are made when first needed; init_pair is cheap and idempotent.
        init_pair(pair, colours.foreground, colours.background);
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

namespace {

// Console mode leaves the tty in the shell's mode, where nothing can be read before
// Enter; raw bytes are taken only while one read waits, so a key ends the wait at once.
class RawWhileReading {
  public:
    explicit RawWhileReading(bool console) {
        if (!console || tcgetattr(STDIN_FILENO, &shell_mode_) != 0) return;
        termios raw_mode = shell_mode_;
        raw_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw_mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
        raw_mode.c_cc[VMIN] = 0;
        raw_mode.c_cc[VTIME] = 0;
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
    const RawWhileReading raw(!curses_active_);
    std::array<pollfd, 2> fds = {pollfd{STDIN_FILENO, POLLIN, 0},
                                 pollfd{emergency.self_pipe[0], POLLIN, 0}};
    const int ready = poll(fds.data(), fds.size(), timeout_ms);
    if (ready <= 0) return false;
    if (fds[1].revents & POLLIN) flush();
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;

    std::string burst;
    char buffer[4096];
    constexpr std::size_t burst_limit = 65536;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) burst.append(buffer, static_cast<std::size_t>(n));
        // The end (a terminal that hung up reads as one), or an error no later read
        // mends: poll would answer at once for ever after.
        const bool ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        if (ended && !burst.empty()) break;
        if (ended) {
            if (n == 0 && !stdin_is_terminal_) {
                keys_.push_back(end_of_input_key);
                return true;
            }
            // The terminal is gone: nothing more will ever come.
            throw std::runtime_error("the terminal closed");
        }
        if (!burst_incomplete(burst) || burst.size() >= burst_limit) break;
        pollfd more{STDIN_FILENO, POLLIN, 0};
        if (poll(&more, 1, esc_delay_ms_) <= 0) break;
    }
    take_keys(burst);
    return !keys_.empty();
}

// Ctrl-Z suspends at once. Keys that arrive while the screen cannot be shown would act
// on a screen nobody sees: they are dropped, with the bell.
void TerminalMachine::take_keys(std::string_view burst) {
    bool dropped = false;
    for (const KeyPress& key : decode_keys(burst)) {
        if (key == ctrl_z) {
            suspend();
        } else if (curses_active_ && too_small()) {
            dropped = true;
        } else {
            keys_.push_back(key);
        }
    }
    if (dropped) ring_bell();
}

void TerminalMachine::suspend() {
    struct sigaction stop {};
    sigaction(SIGTSTP, nullptr, &stop);
    if (stop.sa_handler == on_stop_signal) std::raise(SIGTSTP);
}

bool TerminalMachine::has_terminal() const {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

bool TerminalMachine::key_waiting() {
    if (!keys_.empty()) return true;
    flush();
    return read_input(500);
}

// No flush: the screen stays as it was shown, and long work is not slowed by output.
// What arrived meanwhile is decoded and queued, so nothing typed is lost. A look at the
// terminal costs a system call, more than many a step of the work that asks, so the
// terminal is looked at only every few milliseconds.
bool TerminalMachine::take_esc() {
    constexpr long look_interval_ms = 10;
    const long now_ms = monotonic_ms();
    if (now_ms - last_look_ms_ >= look_interval_ms) {
        last_look_ms_ = now_ms;
        read_input(0);
    }
    const auto esc = std::find_if(keys_.begin(), keys_.end(),
                                  [](const KeyPress& key) { return key.scan == esc_scan; });
    if (esc == keys_.end()) return false;
    keys_.erase(esc);
    return true;
}

KeyPress TerminalMachine::read_key() {
    while (keys_.empty()) {
        flush();
        read_input(-1);
    }
    const KeyPress key = keys_.front();
    keys_.pop_front();
    return key;
}

void TerminalMachine::ring_bell() {
    write_pending();
    if (curses_active_) {
        beep();
    } else if (stdout_is_terminal_) {
        send("\a");
        write_pending();
    }
}

void TerminalMachine::tone_on(int frequency_hz) {
    if (bell_ && frequency_hz > 0) ring_bell();
}

// A resize or a stop during the wait is shown at once.
void TerminalMachine::delay(int duration_ms) {
    if (duration_ms <= 0) return;
    flush();
    const long end_ms = monotonic_ms() + duration_ms;
    for (long left_ms = duration_ms; left_ms > 0; left_ms = end_ms - monotonic_ms()) {
        pollfd change{emergency.self_pipe[0], POLLIN, 0};
        if (poll(&change, 1, static_cast<int>(left_ms)) > 0) flush();
    }
}

}  // namespace goby
