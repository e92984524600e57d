#include "platform/dos_alias_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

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

std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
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

std::string file_text(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || text.size() + static_cast<std::size_t>(got) > largest_store) break;
        text.append(buffer, static_cast<std::size_t>(got));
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

// The aliases a store file holds, or none when anything in it is amiss: a store that
// was damaged must not hand out a name.
std::optional<StoredAliases> parse_store(std::string_view text, const std::string& host_dir) {
    std::size_t pos = 0;
    if (next_line(text, pos) != header) return std::nullopt;
    const auto dir_line = next_line(text, pos);
    if (!dir_line || unescaped(*dir_line) != host_dir) return std::nullopt;
    StoredAliases aliases;
    while (const auto line = next_line(text, pos)) {
        if (line->starts_with("end ")) {
            if (pos != text.size() || line->substr(4) != std::to_string(aliases.size()))
                return std::nullopt;
            // Written in host name order, each name and each alias once.
            std::vector<std::string_view> given;
            given.reserve(aliases.size());
            for (const auto& entry : aliases) given.emplace_back(entry.second);
            std::sort(given.begin(), given.end());
            if (std::adjacent_find(given.begin(), given.end()) != given.end()) return std::nullopt;
            return aliases;
        }
        const auto blank = line->find(' ');
        if (blank == std::string_view::npos) return std::nullopt;
        const std::string_view alias = line->substr(0, blank);
        auto name = unescaped(line->substr(blank + 1));
        if (!name || !valid_host_name(*name) || !looks_tailed(alias) ||
            (!aliases.empty() && aliases.back().first >= *name))
            return std::nullopt;
        aliases.emplace_back(std::move(*name), alias);
    }
    return std::nullopt;  // cut short: no end line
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

StoredAliases AliasStore::read(const std::string& host_dir) const {
    if (!keeps()) return {};
    return parse_store(file_text(file_of(host_dir)), host_dir).value_or(StoredAliases{});
}

void AliasStore::write(const std::string& host_dir, const AliasList& aliases) {
    if (!keeps()) return;
    const std::string path = file_of(host_dir);
    if (aliases.empty()) {
        unlink(path.c_str());
        return;
    }
    std::string text;
    text.reserve(64 + host_dir.size() + aliases.size() * 40);
    text.append(header).append("\n").append(escaped(host_dir)).append("\n");
    for (const auto& [name, alias] : aliases)
        text.append(alias).append(" ").append(escaped(name)) += '\n';
    text.append("end ").append(std::to_string(aliases.size())).append("\n");
    // Once a run is enough, and saves a scan thousands of system calls.
    if (!ready_) {
        if (!make_directories(directory_)) return;
        remove_stale_temporaries(directory_);
        ready_ = true;
    }
    save_host_file(path, text, steps_, counter_);
}

}  // namespace goby
