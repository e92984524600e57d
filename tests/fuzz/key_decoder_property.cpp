#include <string>

#include "fuzz/properties.h"
#include "platform/terminal/key_decoder.h"

namespace goby::fuzz {

namespace {

bool plain_ascii(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

bool nothing_typed(const std::vector<KeyPress>& keys) {
    for (const KeyPress& key : keys) {
        if (key.character >= 0x20 && key.character != 0x7F) return false;
    }
    return true;
}

}  // namespace

void check_key_decoder(Bytes data) {
    const std::string burst(data.begin(), data.end());
    // Every prefix is something the reader may hand over when its wait runs out.
    for (std::size_t n = 0; n <= burst.size(); ++n) {
        const std::string_view prefix(burst.data(), n);
        (void)burst_incomplete(prefix);
        (void)decode_keys(prefix);
    }
    const std::vector<KeyPress> keys = decode_keys(burst);
    if (plain_ascii(burst)) {
        require(keys.size() == burst.size(), "plain ASCII gives one key per byte");
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const auto c = static_cast<std::uint8_t>(burst[i]);
            require(keys[i] == key_for_char(c), "plain ASCII gives the key of its character");
        }
    }
    // A control sequence introducer with parameter bytes: whether it ends in an
    // unknown final byte or not at all, none of its bytes may be typed.
    std::string sequence = "\x1b[";
    for (const std::uint8_t b : data) sequence.push_back(static_cast<char>(0x30 + b % 16));
    require(nothing_typed(decode_keys(sequence)), "an unfinished CSI types nothing");
    require(nothing_typed(decode_keys(sequence + "x")), "an unknown CSI types nothing");
}

}  // namespace goby::fuzz
