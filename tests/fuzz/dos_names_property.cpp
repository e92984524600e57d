/*
 * Holds the DOS name functions to three rules: normalised names and aliases have a valid 8.3 form,
 * normalising twice changes nothing, and wildcard matching through FCBs agrees with a plain model
 * written here. The same input bytes serve first as raw text and then, mapped to a few letters, as
 * a pattern and a name.
 */
#include <string>

#include "fuzz/properties.h"
#include "platform/dos/dos_names.h"

namespace goby::fuzz {

namespace {

using namespace dos_names;

// One field of a name against one field of a pattern, as DOS reads them: a "*" takes
// the rest of the field, "?" any character, the field padded with blanks.
bool field_matches(std::string_view pattern, std::string_view name, std::size_t width) {
    // Pattern "A?" matches "A", since "?" also accepts the padding blank, but pattern "A" fails on
    // "AB", where a blank meets B. Characters past the width are ignored.
    for (std::size_t i = 0; i < width; ++i) {
        const char p = i < pattern.size() ? upper_ascii(pattern.substr(i, 1))[0] : ' ';
        const char n = i < name.size() ? name[i] : ' ';
        if (p == '*') return true;
        if (p != '?' && p != n) return false;
    }
    return true;
}

// A pattern without a dot has a blank extension, so "*" matches "AB" but not "A.B".
bool model_matches(std::string_view pattern, std::string_view name) {
    const auto pattern_dot = pattern.find('.');
    const auto name_dot = name.find('.');
    const std::string_view pattern_ext =
        pattern_dot == std::string_view::npos ? "" : pattern.substr(pattern_dot + 1);
    const std::string_view name_ext =
        name_dot == std::string_view::npos ? "" : name.substr(name_dot + 1);
    return field_matches(pattern.substr(0, pattern_dot), name.substr(0, name_dot), 8) &&
           field_matches(pattern_ext, name_ext, 3);
}

// Bytes into a small alphabet, so patterns and names meet often.
std::string in_alphabet(Bytes data, std::string_view alphabet) {
    std::string out;
    for (const std::uint8_t b : data) out.push_back(alphabet[b % alphabet.size()]);
    return out;
}

bool is_valid_dos_name(std::string_view name, bool alias) {
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    for (const char c : std::string(base) + std::string(ext)) {
        if (!is_dos_char(c)) return false;
    }
    return !alias || base.find('~') != std::string_view::npos;
}

}  // namespace

void check_dos_names(Bytes data) {
    const std::string text(data.begin(), data.end());

    if (const auto normal = normalise_component(text)) {
        require(is_valid_dos_name(*normal, false), "a normalised component is a valid 8.3 name");
        // Compares optionals, so a second call that refused the name would fail here too.
        require(normalise_component(*normal) == normal, "normalising is idempotent");
    }

    const Basis basis = make_basis(text);
    // The product is taken before the remainder, so the tail lies between 1 and max_tail. The
    // largest product, 255 * 3911 = 997305, fits an int.
    const int tail = data.empty() ? 1 : 1 + static_cast<int>(data[0]) * 3911 % max_tail;
    require(is_valid_dos_name(tailed_alias(basis, tail), true), "every alias is a valid 8.3 name");
    if (is_plain_name(text))
        require(is_valid_dos_name(upper_ascii(text), false), "plain names are 8.3");

    // A pattern and a name from the halves of the input, one dot at most in each.
    const std::size_t half = data.size() / 2;
    std::string pattern = in_alphabet(data.first(half), "AB?*.");
    std::string name = in_alphabet(data.subspan(half), "AB.");
    // Cuts before the second dot: "A.B.A" becomes "A.B". Without a dot, npos + 1 wraps to 0, the
    // second search finds nothing either, and the pattern stays whole.
    pattern = pattern.substr(0, pattern.find('.', pattern.find('.') + 1));
    if (const auto normal = normalise_component(name)) {
        const auto fcb = pattern_fcb(pattern);
        if (fcb && !pattern.empty() && pattern != "." && pattern != "..") {
            require(fcb_matches(*fcb, name_fcb(*normal)) == model_matches(pattern, *normal),
                    "FCB matching agrees with the field model");
        }
    }
}

}  // namespace goby::fuzz
