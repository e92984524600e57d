#include "platform/dos/dos_alias_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/host_temporaries.h"
#include "platform/dos/regular_file.h"

namespace goby {
namespace {

constexpr std::string_view header = "GOBY aliases 1";
constexpr std::size_t largest_store = 64u << 20;
// The directory's line: a path of PATH_MAX bytes, each escaped as %XX.
constexpr std::size_t longest_line = 3 * 4096 + 16;

// Host names may hold any byte but "/" and NUL; newlines and "%" are written as %XX.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Unescapes text in place; its new length, or none when an escape is broken.
std::optional<std::size_t> unescape_in_place(char* text, std::size_t size) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] != '%') {
            text[out++] = text[i];
            continue;
        }
        if (i + 2 >= size) return std::nullopt;
        const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        text[out++] = static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Shaped as a ~N alias; the table checks that a tail could have given it.
bool looks_tailed(std::string_view alias) {
    return !alias.empty() && alias.size() <= 12 && alias.find('~') != std::string_view::npos &&
           alias.find(' ') == std::string_view::npos;
}

bool valid_host_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The lines of a store file, read a block at a time: a large directory's store is never
// held whole.
class StoreLines {
  public:
    explicit StoreLines(const std::string& path) : fd_(open_regular_file(path)) {}
    ~StoreLines() {
        if (fd_ >= 0) ::close(fd_);
    }
    StoreLines(const StoreLines&) = delete;
    StoreLines& operator=(const StoreLines&) = delete;

    // The next line without its newline, good until the next call; none at the end of
    // the file, when no newline ends the last line, when a line is longer than any the
    // store writes, or when the file cannot be read.
    std::optional<std::string_view> next() {
        std::size_t searched = pos_;
        for (;;) {
            const auto end = buffer_.find('\n', searched);
            if (end != std::string::npos) {
                const std::string_view line(buffer_.data() + pos_, end - pos_);
                pos_ = end + 1;
                return line;
            }
            if (buffer_.size() - pos_ > longest_line) return std::nullopt;
            buffer_.erase(0, pos_);
            pos_ = 0;
            searched = buffer_.size();
            if (!fill()) return std::nullopt;
        }
    }
    // Whether the file ends where the last line did.
    bool at_end() { return pos_ == buffer_.size() && !fill() && ended_; }
    // How many lines the file could hold at the most: "~ x" is the shortest.
    std::size_t most_lines() const {
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
        return std::min(static_cast<std::size_t>(st.st_size), largest_store) / 4;
    }

  private:
    bool fill() {
        if (fd_ < 0 || ended_) return false;
        char block[65536];
        ssize_t got = 0;
        do {
            got = ::read(fd_, block, sizeof block);
        } while (got < 0 && errno == EINTR);
        if (got <= 0 || read_ + static_cast<std::size_t>(got) > largest_store) {
            ended_ = got == 0;
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        read_ += static_cast<std::size_t>(got);
        buffer_.append(block, static_cast<std::size_t>(got));
        return true;
    }

    int fd_;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t read_ = 0;
    bool ended_ = false;  // the whole file was read
};

// An alias as a sortable key, its length last: the store holds each alias once.
using AliasKey = std::array<char, 13>;

AliasKey alias_key(std::string_view alias) {
    AliasKey key{};
    alias.copy(key.data(), 12);
    key[12] = static_cast<char>(alias.size());
    return key;
}

// A store file written a block at a time to a temporary beside it, which then takes
// its place: a large directory's store text is never held whole.
class StoreFile {
  public:
    StoreFile(const std::string& path, const SaveSteps& steps, unsigned& counter)
        : path_(path), steps_(steps), replacing_(access(path.c_str(), F_OK) == 0) {
        const auto slash = path.rfind('/');
        fd_ = create_temporary(slash == 0 ? "/" : path.substr(0, slash), counter, temp_);
    }
    ~StoreFile() {
        if (fd_ < 0) return;
        ::close(fd_);
        remove_own_temporary(temp_);
    }
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

    void put(std::string_view text) {
        block_.append(text);
        if (block_.size() >= 65536) flush();
    }
    // The file put in place; what was written before stays on any failure.
    void commit() {
        flush();
        if (fd_ < 0) return;
        const int fd = std::exchange(fd_, -1);
        if (replacing_) {
            commit_temporary(fd, temp_, path_, steps_);
            return;
        }
        // A new file replaces nothing, so a crash can cost it, never an older good file.
        const SaveSteps no_sync{[](int) { return 0; }, steps_.rename};
        commit_temporary(fd, temp_, path_, no_sync);
    }

  private:
    void flush() {
        std::string_view rest = block_;
        while (fd_ >= 0 && !rest.empty()) {
            const ssize_t put = ::write(fd_, rest.data(), rest.size());
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                ::close(fd_);
                fd_ = -1;
                remove_own_temporary(temp_);
                break;
            }
            rest.remove_prefix(static_cast<std::size_t>(put));
        }
        block_.clear();
    }

    std::string path_;
    const SaveSteps& steps_;
    bool replacing_;
    std::string temp_;
    int fd_ = -1;
    std::string block_;
};

// FNV-1a: a short stable file name for a path of any length.
std::uint64_t path_hash(std::string_view path) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool make_directories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

AliasStore::AliasStore(std::string directory, SaveSteps steps)
    : directory_(std::move(directory)), steps_(std::move(steps)) {}

AliasStore::~AliasStore() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

AliasStore::AliasStore(AliasStore&& other) noexcept
    : directory_(std::move(other.directory_)),
      steps_(std::move(other.steps_)),
      counter_(other.counter_),
      ready_(other.ready_),
      lock_fd_(std::exchange(other.lock_fd_, -1)),
      locked_(std::exchange(other.locked_, false)) {}

// Once a run is enough, and saves a scan thousands of system calls.
bool AliasStore::make_ready() {
    // Once a run is enough, and saves a scan thousands of system calls.
    if (!ready_) {
        if (!make_directories(directory_)) return false;
        remove_dead_temporaries();
        ready_ = true;
    }
    return true;
}

void AliasStore::lock() {
    if (!keeps() || locked_) return;
    if (lock_fd_ < 0 && make_ready()) {
        // The store's directory is the user's own: the file stays, and no link is followed.
        lock_fd_ = ::open((directory_ + "/lock").c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    }
    if (lock_fd_ < 0) return;
    while (::flock(lock_fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    locked_ = true;
}

void AliasStore::unlock() {
    if (!locked_) return;
    ::flock(lock_fd_, LOCK_UN);
    locked_ = false;
}

bool AliasStore::exists_in(const std::string& host_dir, std::string_view name) {
    struct stat st {};
    const std::string path = host_dir + (host_dir.ends_with('/') ? "" : "/") + std::string(name);
    return ::lstat(path.c_str(), &st) == 0;
}

std::string AliasStore::file_of(const std::string& host_dir) const {
    char name[32];
    std::snprintf(name, sizeof name, "/%016llx",
                  static_cast<unsigned long long>(path_hash(host_dir)));
    return directory_ + name;
}

// Names are unescaped one line at a time. Each alias is kept as a key until the end, to
// see that none is held twice; a store that was damaged must not hand out a name.
bool AliasStore::walk(const std::string& host_dir, const AliasEach& each) const {
    if (!keeps()) return false;
    StoreLines lines(file_of(host_dir));
    if (lines.next() != header) return false;
    const auto dir_line = lines.next();
    if (!dir_line) return false;
    std::string dir(*dir_line);
    const auto dir_size = unescape_in_place(dir.data(), dir.size());
    if (!dir_size || std::string_view(dir.data(), *dir_size) != host_dir) return false;
    std::vector<AliasKey> aliases;
    // Room for as many as the file can hold, which the host maps only as it is filled:
    // grown by doubling, a large store's keys would be held one and a half times over.
    try {
        aliases.reserve(lines.most_lines());
    } catch (const std::bad_alloc&) {
    }
    std::string name, last_name;
    while (const auto line = lines.next()) {
        if (line->starts_with("end ")) {
            if (line->substr(4) != std::to_string(aliases.size()) || !lines.at_end()) return false;
            // Written in host name order, each name and each alias once.
            std::sort(aliases.begin(), aliases.end());
            return std::adjacent_find(aliases.begin(), aliases.end()) == aliases.end();
        }
        const auto blank = line->find(' ');
        if (blank == std::string_view::npos) return false;
        const std::string_view alias = line->substr(0, blank);
        name.assign(line->substr(blank + 1));
        const auto name_size = unescape_in_place(name.data(), name.size());
        if (!name_size || *name_size > 255) return false;
        name.resize(*name_size);
        if (!valid_host_name(name) || !looks_tailed(alias) ||
            (!aliases.empty() && last_name >= name))
            return false;
        aliases.push_back(alias_key(alias));
        each(name, alias);
        last_name.swap(name);
    }
    return false;  // cut short: no end line
}

void AliasStore::write(const std::string& host_dir, const AliasEntries& entries) {
    if (!keeps() || !make_ready()) return;
    const std::string path = file_of(host_dir);
    StoreFile file(path, steps_, counter_);
    std::string head;
    head.append(header).append("\n").append(escaped(host_dir)).append("\n");
    file.put(head);
    std::size_t count = 0;
    std::string line;
    const bool whole = entries([&](std::string_view name, std::string_view alias) {
        line.assign(alias).append(" ").append(escaped(name)) += '\n';
        file.put(line);
        ++count;
    });
    if (!whole) return;
    if (count == 0) {
        unlink(path.c_str());
        return;
    }
    file.put("end " + std::to_string(count) + "\n");
    file.commit();
}

}  // namespace goby
