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

// Codes packed least significant bit first, handed to the sink in blocks.
class CodeWriter {
  public:
    explicit CodeWriter(ContentSink sink) : out_(std::move(sink)) {}
    void put(unsigned code, int bits) {
        acc_ |= static_cast<std::uint64_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            out_.push(static_cast<char>(acc_ & 0xff));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    bool finish() {
        if (count_ > 0) out_.push(static_cast<char>(acc_ & 0xff));
        count_ = 0;
        out_.flush();
        return !out_.failed();
    }
    std::uint64_t size() const { return out_.size(); }
    bool failed() const { return out_.failed(); }

  private:
    BlockSink out_;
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

struct ZooLzwEncoder::State {
    CodeWriter out;
    CodeWidth width;
    StringTable table;
    std::size_t checkpoint = check_gap;
    std::uint64_t best_ratio = 0;
    std::uint64_t taken = 0;  // bytes of the data coded or in current
    unsigned current = 0;     // the code of the string being extended
    bool started = false;     // whether current holds a string

    explicit State(ContentSink sink) : out(std::move(sink)) {
        emit(clear_code);
        width.reset();
    }
    void emit(unsigned code) {
        out.put(code, width.bits());
        width.after_code();
    }
    // Once the table is full, it is cleared when the ratio falls.
    void check_ratio() {
        if (!table.full() || taken < checkpoint) return;
        checkpoint = taken + check_gap;
        const std::uint64_t ratio = (taken << 8) / (out.size() + 1);
        if (ratio >= best_ratio) {
            best_ratio = ratio;
        } else {
            emit(clear_code);
            width.reset();
            table.clear();
            best_ratio = 0;
        }
    }
};

ZooLzwEncoder::ZooLzwEncoder(ContentSink out) : state_(std::make_unique<State>(std::move(out))) {}

ZooLzwEncoder::~ZooLzwEncoder() = default;

bool ZooLzwEncoder::write(std::string_view data) {
    State& s = *state_;
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        if (s.started) {
            unsigned code = 0;
            const std::size_t at = s.table.slot(s.current, byte, code);
            if (code != 0) {
                s.current = code;
                ++s.taken;
                continue;
            }
            if (!s.table.full()) s.table.add(at, s.current, byte);
            s.emit(s.current);
            s.check_ratio();
        }
        s.current = byte;
        s.started = true;
        ++s.taken;
    }
    return !s.out.failed();
}

bool ZooLzwEncoder::finish() {
    State& s = *state_;
    if (s.started) {
        s.emit(s.current);
        s.check_ratio();
        s.started = false;
    }
    s.emit(end_code);
    return s.out.finish();
}

std::uint64_t ZooLzwEncoder::packed_size() const {
    return state_->out.size();
}

std::string zoo_lzw_encode(std::string_view data) {
    return encode_whole<ZooLzwEncoder>(data);
}

struct ZooLzwDecoder::State {
    std::uint64_t size;
    ContentSink sink;
    std::vector<std::uint16_t> prefix = std::vector<std::uint16_t>(table_size);
    std::vector<unsigned char> suffix = std::vector<unsigned char>(table_size);
    std::vector<unsigned char> stack;
    std::string out;  // decoded, not yet handed out
    std::uint64_t made = 0;
    std::uint64_t acc = 0;
    int count = 0;
    int bits = min_bits;
    unsigned free = first_free;
    int old = -1;
    unsigned char first_byte = 0;
    bool ended = false;
    bool failed = false;

    State(std::uint64_t total, ContentSink to) : size(total), sink(std::move(to)) {}

    bool flush() {
        if (!out.empty() && !sink(out)) failed = true;
        out.clear();
        return !failed;
    }
    // One code; false when it is damaged.
    bool take(unsigned code) {
        if (code == end_code) {
            ended = true;
            return true;
        }
        if (code == clear_code) {
            bits = min_bits;
            free = first_free;
            old = -1;
            return true;
        }
        const unsigned read = code;
        stack.clear();
        if (code >= free) {
            if (code > free || old < 0) return false;
            stack.push_back(first_byte);
            code = static_cast<unsigned>(old);
        }
        while (code > 255) {
            if (code < first_free) return false;
            stack.push_back(suffix[code]);
            code = prefix[code];
        }
        first_byte = static_cast<unsigned char>(code);
        stack.push_back(first_byte);
        if (made + stack.size() > size) return false;
        made += stack.size();
        out.append(stack.rbegin(), stack.rend());
        if (old >= 0 && free < table_size) {
            prefix[free] = static_cast<std::uint16_t>(old);
            suffix[free] = first_byte;
            ++free;
        }
        if (free >= (1u << bits) && bits < max_bits) ++bits;
        old = static_cast<int>(read);
        return true;
    }
};

ZooLzwDecoder::ZooLzwDecoder(std::uint64_t size, ContentSink out)
    : state_(std::make_unique<State>(size, std::move(out))) {}

ZooLzwDecoder::~ZooLzwDecoder() = default;

bool ZooLzwDecoder::feed(std::string_view packed) {
    State& s = *state_;
    for (const char c : packed) {
        if (s.ended || s.failed) break;
        s.acc |= static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << s.count;
        s.count += 8;
        while (s.count >= s.bits && !s.ended) {
            const unsigned code = static_cast<unsigned>(s.acc & ((1u << s.bits) - 1));
            s.acc >>= s.bits;
            s.count -= s.bits;
            if (!s.take(code)) {
                s.failed = true;
                break;
            }
        }
        if (s.out.size() >= 65536 && !s.flush()) break;
    }
    if (s.ended && !s.failed) s.flush();
    return !s.failed;
}

bool ZooLzwDecoder::whole() const {
    return state_->ended && !state_->failed && state_->made == state_->size;
}

std::optional<std::string> zoo_lzw_decode(std::string_view packed, std::size_t size) {
    std::string out;
    ZooLzwDecoder decoder(size, [&out](std::string_view block) {
        out += block;
        return true;
    });
    if (!decoder.feed(packed)) return std::nullopt;
    if (!decoder.whole()) return std::nullopt;
    return out;
}

}  // namespace goby::archivers
