#include "platform/dos/dos_alias_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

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
    // the file, when no newline ends the last line, or when the file cannot be read.
    std::optional<std::string_view> next() {
        for (;;) {
            const auto end = buffer_.find('\n', pos_);
            if (end != std::string::npos) {
                const std::string_view line(buffer_.data() + pos_, end - pos_);
                pos_ = end + 1;
                return line;
            }
            buffer_.erase(0, pos_);
            pos_ = 0;
            if (!fill()) return std::nullopt;
        }
    }
    // Whether the file ends where the last line did.
    bool at_end() { return pos_ == buffer_.size() && !fill() && ended_; }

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

std::string AliasStore::file_of(const std::string& host_dir) const {
    char name[32];
    std::snprintf(name, sizeof name, "/%016llx",
                  static_cast<unsigned long long>(path_hash(host_dir)));
    return directory_ + name;
}

// The aliases a store file holds, or none when anything in it is amiss: a store that
// was damaged must not hand out a name.
StoredAliases AliasStore::read(const std::string& host_dir) const {
    StoredAliases aliases;
    const bool whole = walk(host_dir, [&aliases](std::string_view name, std::string_view alias) {
        std::vector<char>& text = aliases.text_;
        const auto alias_at = static_cast<std::uint32_t>(text.size());
        text.insert(text.end(), alias.begin(), alias.end());
        const auto name_at = static_cast<std::uint32_t>(text.size());
        text.insert(text.end(), name.begin(), name.end());
        aliases.entries_.push_back({name_at, alias_at, static_cast<std::uint8_t>(name.size()),
                                    static_cast<std::uint8_t>(alias.size())});
    });
    return whole ? aliases : StoredAliases{};
}

// Names are unescaped one line at a time. Each alias is kept as a key until the end, to
// see that none is held twice.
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
    // Once a run is enough, and saves a scan thousands of system calls.
    if (!ready_) {
        if (!make_directories(directory_)) return;
        remove_stale_temporaries(directory_);
        ready_ = true;
    }
    save_host_file(path, text, steps_, counter_);
}

}  // namespace goby
