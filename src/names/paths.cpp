#include "names/paths.h"

#include "platform/text.h"

namespace goby {

std::string upper_case(std::string_view text, std::size_t capacity) {
    std::string result = cut(text, capacity);
    // Not toupper: under some locales it maps more than a..z.
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
    return result;
}

bool has_wildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

bool has_path(std::string_view name) {
    return name.find_first_of("\\:") != std::string_view::npos;
}

int last_separator(std::string_view name) {
    const std::size_t at = name.find_last_of("\\:");
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string directory_part(std::string_view name) {
    return cut(name.substr(0, static_cast<std::size_t>(last_separator(name))));
}

SplitPath split_path(std::string_view name) {
    const auto p = static_cast<std::size_t>(last_separator(name));
    if (p == 0) return {"", cut(name)};
    std::string file = cut(name.substr(p));
    if (name[p - 1] == ':') return {cut(name.substr(0, p)), file};
    return {add_backslash(name.substr(0, p - 1)), file};
}

std::string shown_path(std::string_view path, std::size_t width) {
    constexpr std::string_view ellipsis = "...";
    if (path.size() <= width) return std::string(path);
    if (width <= ellipsis.size()) return std::string(path.substr(path.size() - width));
    return std::string(ellipsis) + std::string(path.substr(path.size() - (width - ellipsis.size())));
}

std::string add_backslash(std::string_view text) {
    if (!text.empty() && text.back() == '\\') return cut(text);
    return cut(std::string(text) + '\\');
}

std::string first_path_entry(std::string_view search_list) {
    return cut(search_list.substr(0, search_list.find(';')));
}

std::string drop_path_entry(std::string_view search_list) {
    const std::size_t at = search_list.find(';');
    if (at == std::string_view::npos) return "";
    return cut(search_list.substr(at + 1));
}

}  // namespace goby
