#include "archiver_programs/zoo_lzw.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace goby::archivers {
namespace {

constexpr unsigned clear_code = 256;
constexpr unsigned end_code = 257;
constexpr unsigned first_free = 258;
constexpr int min_bits = 9;
constexpr int max_bits = 13;
constexpr unsigned table_size = 1u << max_bits;
// Once the table is full it stays while the ratio keeps up, as compress does.
constexpr std::size_t check_gap = 10000;

// The width of the next code as the reader sees it: the reader adds a string for
// every code but the first after a clear, and widens once its next free code no
// longer fits.
class CodeWidth {
  public:
    void reset() {
        bits_ = min_bits;
        free_ = first_free;
        first_ = true;
    }
    void after_code() {
        if (!first_ && free_ < table_size) ++free_;
        first_ = false;
        if (free_ >= (1u << bits_) && bits_ < max_bits) ++bits_;
    }
    int bits() const { return bits_; }

  private:
    int bits_ = min_bits;
    unsigned free_ = first_free;
    bool first_ = true;
};

class CodeWriter {
  public:
    void put(unsigned code, int bits) {
        acc_ |= static_cast<std::uint64_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            out_.push_back(static_cast<char>(acc_ & 0xff));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    std::string finish() {
        if (count_ > 0) out_.push_back(static_cast<char>(acc_ & 0xff));
        return std::move(out_);
    }
    std::size_t size() const { return out_.size(); }

  private:
    std::string out_;
    std::uint64_t acc_ = 0;
    int count_ = 0;
};

// The strings of the table, found by (prefix code, next byte) in an open hash.
class StringTable {
  public:
    StringTable() : keys_(slots, empty), codes_(slots, 0) {}
    void clear() {
        std::fill(keys_.begin(), keys_.end(), empty);
        next_ = first_free;
    }
    bool full() const { return next_ >= table_size; }
    // The code of prefix + byte, or the slot where it would go.
    std::size_t slot(unsigned prefix, unsigned char byte, unsigned& code) const {
        const std::uint32_t key = (prefix << 8) | byte;
        std::size_t at = (key * 2654435761u) >> (32 - slot_bits);
        while (keys_[at] != empty) {
            if (keys_[at] == key) {
                code = codes_[at];
                return at;
            }
            at = (at + 1) & (slots - 1);
        }
        code = 0;
        return at;
    }
    void add(std::size_t at, unsigned prefix, unsigned char byte) {
        keys_[at] = (prefix << 8) | byte;
        codes_[at] = static_cast<std::uint16_t>(next_++);
    }

  private:
    static constexpr int slot_bits = 15;
    static constexpr std::size_t slots = std::size_t{1} << slot_bits;
    static constexpr std::uint32_t empty = 0xffffffffu;
    std::vector<std::uint32_t> keys_;
    std::vector<std::uint16_t> codes_;
    unsigned next_ = first_free;
};

}  // namespace

std::string zoo_lzw_encode(std::string_view data) {
    CodeWriter out;
    CodeWidth width;
    StringTable table;
    const auto emit = [&](unsigned code) {
        out.put(code, width.bits());
        width.after_code();
    };
    emit(clear_code);
    width.reset();
    std::size_t checkpoint = check_gap;
    std::uint64_t best_ratio = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t pos = 0;
    while (pos < data.size()) {
        unsigned current = bytes[pos++];
        while (pos < data.size()) {
            unsigned code = 0;
            const std::size_t at = table.slot(current, bytes[pos], code);
            if (code == 0) {
                if (!table.full()) table.add(at, current, bytes[pos]);
                break;
            }
            current = code;
            ++pos;
        }
        emit(current);
        if (table.full() && pos >= checkpoint) {
            checkpoint = pos + check_gap;
            const std::uint64_t ratio = (static_cast<std::uint64_t>(pos) << 8) / (out.size() + 1);
            if (ratio >= best_ratio) {
                best_ratio = ratio;
            } else {
                emit(clear_code);
                width.reset();
                table.clear();
                best_ratio = 0;
            }
        }
    }
    emit(end_code);
    return out.finish();
}

std::optional<std::string> zoo_lzw_decode(std::string_view packed, std::size_t size) {
    std::vector<std::uint16_t> prefix(table_size);
    std::vector<unsigned char> suffix(table_size);
    std::vector<unsigned char> stack;
    std::string out;
    out.reserve(std::min(size, packed.size() * 4));  // the size a header claims may be a lie
    std::uint64_t acc = 0;
    int count = 0;
    std::size_t at = 0;
    int bits = min_bits;
    unsigned free = first_free;
    int old = -1;
    unsigned char first_byte = 0;
    while (true) {
        while (count < bits) {
            if (at == packed.size()) return std::nullopt;
            acc |= static_cast<std::uint64_t>(static_cast<unsigned char>(packed[at++])) << count;
            count += 8;
        }
        unsigned code = static_cast<unsigned>(acc & ((1u << bits) - 1));
        acc >>= bits;
        count -= bits;
        if (code == end_code) break;
        if (code == clear_code) {
            bits = min_bits;
            free = first_free;
            old = -1;
            continue;
        }
        const unsigned read = code;
        stack.clear();
        if (code >= free) {
            if (code > free || old < 0) return std::nullopt;
            stack.push_back(first_byte);
            code = static_cast<unsigned>(old);
        }
        while (code > 255) {
            if (code < first_free) return std::nullopt;
            stack.push_back(suffix[code]);
            code = prefix[code];
        }
        first_byte = static_cast<unsigned char>(code);
        stack.push_back(first_byte);
        if (out.size() + stack.size() > size) return std::nullopt;
        out.append(stack.rbegin(), stack.rend());
        if (old >= 0 && free < table_size) {
            prefix[free] = static_cast<std::uint16_t>(old);
            suffix[free] = first_byte;
            ++free;
        }
        if (free >= (1u << bits) && bits < max_bits) ++bits;
        old = static_cast<int>(read);
    }
    if (out.size() != size) return std::nullopt;
    return out;
}

}  // namespace goby::archivers
