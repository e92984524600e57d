#include "platform/dos/dos_alias_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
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

std::vector<char> file_text(const std::string& path) {
    std::vector<char> text;
    const int fd = open_regular_file(path);
    if (fd < 0) return text;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0 &&
        static_cast<std::size_t>(st.st_size) <= largest_store)
        text.reserve(static_cast<std::size_t>(st.st_size) + 1);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || text.size() + static_cast<std::size_t>(got) > largest_store) break;
        text.insert(text.end(), buffer, buffer + got);
    }
    ::close(fd);
    return text;
}

// The next line of text from pos, without its newline; none when no newline ends it.
std::optional<std::string_view> next_line(std::string_view text, std::size_t& pos) {
    const auto end = text.find('\n', pos);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    return line;
}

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

// The aliases a store file holds, or none when anything in it is amiss: a store that
// was damaged must not hand out a name. Names are unescaped where they stand.
StoredAliases AliasStore::read(const std::string& host_dir) const {
    if (!keeps()) return {};
    StoredAliases aliases;
    aliases.text_ = file_text(file_of(host_dir));
    std::vector<char>& bytes = aliases.text_;
    const std::string_view text(bytes.data(), bytes.size());
    std::size_t pos = 0;
    if (next_line(text, pos) != header) return {};
    const auto dir_line = next_line(text, pos);
    if (!dir_line) return {};
    std::string dir(*dir_line);
    const auto dir_size = unescape_in_place(dir.data(), dir.size());
    if (!dir_size || std::string_view(dir.data(), *dir_size) != host_dir) return {};
    std::vector<StoredAliases::Entry>& entries = aliases.entries_;
    while (const auto line = next_line(text, pos)) {
        if (line->starts_with("end ")) {
            if (pos != text.size() || line->substr(4) != std::to_string(entries.size())) return {};
            // Written in host name order, each name and each alias once.
            std::vector<std::uint32_t> by_alias(entries.size());
            for (std::uint32_t i = 0; i < by_alias.size(); ++i) by_alias[i] = i;
            std::sort(by_alias.begin(), by_alias.end(), [&](std::uint32_t a, std::uint32_t b) {
                return aliases.alias(a) < aliases.alias(b);
            });
            const auto same = [&](std::uint32_t a, std::uint32_t b) {
                return aliases.alias(a) == aliases.alias(b);
            };
            if (std::adjacent_find(by_alias.begin(), by_alias.end(), same) != by_alias.end())
                return {};
            return aliases;
        }
        const auto blank = line->find(' ');
        if (blank == std::string_view::npos) return {};
        const std::string_view alias = line->substr(0, blank);
        const auto name_at = static_cast<std::size_t>(line->data() - text.data()) + blank + 1;
        const auto name_size = unescape_in_place(bytes.data() + name_at, line->size() - blank - 1);
        if (!name_size || *name_size > 255) return {};
        const std::string_view name(bytes.data() + name_at, *name_size);
        if (!valid_host_name(name) || !looks_tailed(alias) ||
            (!entries.empty() && aliases.name(entries.size() - 1) >= name))
            return {};
        entries.push_back({static_cast<std::uint32_t>(name_at),
                           static_cast<std::uint32_t>(alias.data() - text.data()),
                           static_cast<std::uint8_t>(*name_size),
                           static_cast<std::uint8_t>(alias.size())});
    }
    return {};  // cut short: no end line
}

void AliasStore::write(const std::string& host_dir, std::size_t count, const AliasAt& alias_at) {
    if (!keeps()) return;
    const std::string path = file_of(host_dir);
    if (count == 0) {
        unlink(path.c_str());
        return;
    }
    std::string text;
    text.append(header).append("\n").append(escaped(host_dir)).append("\n");
    for (std::size_t i = 0; i < count; ++i) {
        const auto [name, alias] = alias_at(i);
        text.append(alias).append(" ").append(escaped(name)) += '\n';
    }
    text.append("end ").append(std::to_string(count)).append("\n");
    if (!make_ready()) return;
    save_host_file(path, text, steps_, counter_);
}

}  // namespace goby
