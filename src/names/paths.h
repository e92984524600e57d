#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace goby {

// Pure operations on DOS file names and ";" search lists. Every result is a
// working text: longer than 255 characters it is cut.

// ASCII letters only, whatever the locale: national letters stay as they are.
std::string upper_case(std::string_view text, std::size_t capacity = text_capacity);
bool has_wildcard(std::string_view name);
// A drive or a directory in the name: "\" or ":" anywhere.
bool has_path(std::string_view name);
// 1-based position of the last "\" or ":"; 0 when there is none.
int last_separator(std::string_view name);
// Up to and including the last "\" or ":"; nothing is added.
std::string directory_part(std::string_view name);

struct SplitPath {
    std::string directory;  // empty, a drive ("C:"), or ending in "\"
    std::string file;
    friend bool operator==(const SplitPath&, const SplitPath&) = default;
};
// Directory followed by file names the same file again.
SplitPath split_path(std::string_view name);

// A path for a field of width characters: whole when it fits, otherwise "..." and
// its end, so the part that tells files apart stays visible.
std::string shown_path(std::string_view path, std::size_t width);

// The empty text gives "\".
std::string add_backslash(std::string_view text);

// A search list is walked by taking first_path_entry and going on with
// drop_path_entry until the list is empty; entries are taken as they stand.
std::string first_path_entry(std::string_view search_list);
std::string drop_path_entry(std::string_view search_list);

}  // namespace goby
