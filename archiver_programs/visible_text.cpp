/*
 * Turns bytes into text that shows control characters instead of sending them. visible_text()
 * walks the input once, judging each ASCII byte by itself and longer sequences through
 * utf8_length(). VisibleStream puts the same conversion behind a small buffer, so feed() may be
 * given pieces cut anywhere, and finish() must follow the last one to bring out what is still
 * held.
 */
#include "archiver_programs/visible_text.h"

#include <cstdio>

namespace goby::archivers {
namespace {

std::string hex(unsigned value) {
    char out[8];
    std::snprintf(out, sizeof out, "\\x%02x", value);
    return out;
}

bool layout_byte(char c) {
    return c == '\t' || c == '\r' || c == '\n';
}

// The length of the well-formed UTF-8 sequence at text[at], 0 when there is none.
std::size_t utf8_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // 0xc0 and 0xc1 are refused as leads because they could only begin overlong forms of ASCII;
    // nothing above 0xf4 begins a Unicode character.
    const std::size_t length = lead >= 0xf0 && lead <= 0xf4   ? 4
                               : lead >= 0xe0 && lead <= 0xef ? 3
                               : lead >= 0xc2 && lead <= 0xdf ? 2
                                                              : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

std::string visible_text(std::string_view text, Layout layout) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) {
            if (layout == Layout::kept && layout_byte(text[i])) {
                out += text[i];
            } else {
                out += '^';
                // Flipping bit 6 gives the caret letter: ESC 0x1b becomes 0x5b, '[', and DEL 0x7f
                // becomes 0x3f, '?'.
                out += static_cast<char>(byte ^ 0x40);
            }
            ++i;
            continue;
        }
        if (byte < 0x80) {
            out += text[i++];
            continue;
        }
        const std::size_t length = utf8_length(text, i);
        // U+0080 to U+009F are encoded as 0xc2 and the code itself, so c2 9b comes out as the four
        // characters \x9b.
        if (length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            out += hex(static_cast<unsigned char>(text[i + 1]));  // a C1 control in UTF-8
        } else if (length > 0) {
            out.append(text.substr(i, length));
        } else {
            // A byte outside UTF-8: in 0x80..0x9F an 8-bit terminal's C1 control.
            out += byte < 0xa0 ? hex(byte) : std::string(1, text[i]);
        }
        // A byte that begins no sequence is passed alone, so the scan picks up again at the very
        // next byte.
        i += length > 0 ? length : 1;
    }
    return out;
}

bool is_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8_length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string VisibleStream::feed(std::string_view bytes) {
    std::string text = held_ + std::string(bytes);
    held_.clear();
    // An unfinished UTF-8 sequence at the end waits for the rest.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xc0) != 0x80) {
            // The lead byte tells how many bytes are wanted, back how many are there. A piece
            // ending in e2 82 wants 3 and has 2, so both are held; when ac arrives next, the three
            // are converted together. Looking back three bytes is enough, as the longest sequence
            // has four.
            const std::size_t want = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
            if (want > back) {
                held_ = text.substr(text.size() - back);
                text.resize(text.size() - back);
            }
            break;
        }
    }
    return visible_text(text, layout_);
}

std::string VisibleStream::finish() {
    // What is held never became whole, so its bytes are converted one by one as bytes outside
    // UTF-8.
    std::string out = visible_text(held_, layout_);
    held_.clear();
    return out;
}

}  // namespace goby::archivers
