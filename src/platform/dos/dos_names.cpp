#include "platform/dos/dos_names.h"

#include <algorithm>

namespace goby::dos_names {
namespace {

constexpr std::string_view dos_punctuation = "!#$%&'()-@^_{}~`";

bool is_ascii_alnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Length of the UTF-8 sequence at text[i], or 1 for a byte that starts none: each
// invalid byte counts as one character of its own.
std::size_t utf8_length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return 1;
    }
    if (i + length > text.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

// Spaces and dots dropped, DOS characters upper-cased, everything else "_".
std::string basis_part(std::string_view text, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && out.size() < limit;) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            out.push_back('_');
            i += utf8_length(text, i);
            continue;
        }
        ++i;
        if (c == ' ' || c == '.') continue;
        const char up = to_upper_ascii(c);
        out.push_back(is_dos_char(up) ? up : '_');
    }
    return out;
}

void fill_field(std::string_view text, char* field, std::size_t width) {
    std::size_t k = 0;
    for (; k < width && k < text.size(); ++k) {
        if (text[k] == '*') {
            std::fill(field + k, field + width, '?');
            return;
        }
        field[k] = to_upper_ascii(text[k]);
    }
}

}  // namespace

char to_upper_ascii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = to_upper_ascii(c);
    return out;
}

bool is_dos_char(char c) {
    if (c >= 'a' && c <= 'z') return false;
    return is_ascii_alnum(c) || dos_punctuation.find(c) != std::string_view::npos;
}

bool is_device_name(std::string_view base) {
    const std::string up = upper_ascii(base);
    if (up == "CON" || up == "PRN" || up == "AUX" || up == "NUL" || up == "CLOCK$") return true;
    return up.size() == 4 && (up.starts_with("COM") || up.starts_with("LPT")) && up[3] >= '1' &&
           up[3] <= '9';
}

bool is_plain_name(std::string_view host_name) {
    const auto dot = host_name.find('.');
    const std::string_view base = host_name.substr(0, dot);
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : host_name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    const auto valid = [](char c) { return is_dos_char(to_upper_ascii(c)); };
    return std::all_of(base.begin(), base.end(), valid) &&
           std::all_of(ext.begin(), ext.end(), valid) && !is_device_name(base);
}

Basis make_basis(std::string_view host_name) {
    // The extension starts after the last dot, when something other than dots and
    // blanks comes before it and the dot is not the last character.
    std::size_t dot = host_name.rfind('.');
    if (dot != std::string_view::npos) {
        const bool last = dot + 1 == host_name.size();
        const bool something_before =
            host_name.substr(0, dot).find_first_not_of(". ") != std::string_view::npos;
        if (last || !something_before) dot = std::string_view::npos;
    }
    Basis basis;
    basis.base = basis_part(host_name.substr(0, dot), 8);
    if (dot != std::string_view::npos) basis.ext = basis_part(host_name.substr(dot + 1), 3);
    if (basis.base.empty()) basis.base = "_";
    return basis;
}

Basis make_program_basis(std::string_view host_name) {
    Basis basis = make_basis(host_name);
    basis.ext = "EXE";
    return basis;
}

std::string tailed_alias(const Basis& basis, int n) {
    const std::string tail = "~" + std::to_string(n);
    std::string alias = basis.base.substr(0, 8 - tail.size()) + tail;
    if (!basis.ext.empty()) alias += "." + basis.ext;
    return alias;
}

std::optional<std::string> normalise_component(std::string_view component) {
    if (component.ends_with('.')) component.remove_suffix(1);
    const auto dot = component.find('.');
    std::string base(component.substr(0, dot));
    std::string ext;
    if (dot != std::string_view::npos) {
        ext = component.substr(dot + 1);
        if (ext.find('.') != std::string::npos) return std::nullopt;
    }
    base = upper_ascii(base.substr(0, 8));
    ext = upper_ascii(ext.substr(0, 3));
    if (base.empty()) return std::nullopt;
    const auto valid = [](char c) { return is_dos_char(c); };
    if (!std::all_of(base.begin(), base.end(), valid) ||
        !std::all_of(ext.begin(), ext.end(), valid))
        return std::nullopt;
    return ext.empty() ? base : base + "." + ext;
}

std::optional<Fcb> pattern_fcb(std::string_view pattern) {
    if (pattern == "." || pattern == "..") return name_fcb(pattern);
    Fcb fcb;
    fcb.fill(' ');
    if (pattern.empty()) return std::nullopt;
    const auto dot = pattern.find('.');
    const std::string_view base = pattern.substr(0, dot);
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
    if (ext.find('.') != std::string_view::npos) return std::nullopt;
    fill_field(base, fcb.data(), 8);
    fill_field(ext, fcb.data() + 8, 3);
    return fcb;
}

Fcb name_fcb(std::string_view dos_name) {
    Fcb fcb;
    fcb.fill(' ');
    if (dos_name == "." || dos_name == "..") {
        std::copy(dos_name.begin(), dos_name.end(), fcb.begin());
        return fcb;
    }
    const auto dot = dos_name.find('.');
    const std::string_view base = dos_name.substr(0, std::min<std::size_t>(dot, 8));
    std::copy(base.begin(), base.end(), fcb.begin());
    if (dot != std::string_view::npos) {
        const std::string_view ext = dos_name.substr(dot + 1, 3);
        std::copy(ext.begin(), ext.end(), fcb.begin() + 8);
    }
    return fcb;
}

bool fcb_matches(const Fcb& pattern, const Fcb& name) {
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        if (pattern[k] != '?' && pattern[k] != name[k]) return false;
    }
    return true;
}

bool has_wildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

}  // namespace goby::dos_names
