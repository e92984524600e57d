#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The pure rules of DOS names: which host names are already 8.3 names, the
// Windows 95-style aliases for the others, and FCB wildcard matching.
namespace goby::dos_names {

// ASCII only: a locale must never change what a name means.
char to_upper_ascii(char c);
std::string upper_ascii(std::string_view text);

// A character DOS allows in a name (after upper-casing).
bool is_dos_char(char c);
bool is_device_name(std::string_view base);

// 1..8 characters, optionally a dot and 1..3 more, DOS characters only, not a device.
bool is_plain_name(std::string_view host_name);

// The basis of an alias: base (up to 8) and extension (up to 3), never empty.
struct Basis {
    std::string base;
    std::string ext;
};
Basis make_basis(std::string_view host_name);
// Executable regular files without a dot show as programs.
Basis make_program_basis(std::string_view host_name);
// "BASE~N.EXT", the base shortened so the whole fits in 8.3.
std::string tailed_alias(const Basis& basis, int n);
inline constexpr int max_tail = 999999;

// A DOS path component as DOS reads it: upper case, a trailing dot dropped, base cut
// to 8 and extension to 3. Empty when the component is not a valid name.
std::optional<std::string> normalise_component(std::string_view component);

// The 11-byte FCB form of a search pattern or of a name ("*" fills its field with "?").
using Fcb = std::array<char, 11>;
std::optional<Fcb> pattern_fcb(std::string_view pattern);
Fcb name_fcb(std::string_view dos_name);
bool fcb_matches(const Fcb& pattern, const Fcb& name);
bool has_wildcard(std::string_view text);

}  // namespace goby::dos_names
