#include "archiver_programs/lh5.h"

#include <lha_decoder.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <queue>
#include <vector>

namespace goby::archivers {
namespace {

constexpr int window_bits = 13;
constexpr std::size_t max_distance = (std::size_t{1} << window_bits) - 1;
constexpr std::size_t min_match = 3;
constexpr std::size_t max_match = 256;
constexpr int literal_count = 256;
constexpr int nc = literal_count + static_cast<int>(max_match - min_match) + 1;  // 510
constexpr int nt = 19;  // code lengths 0..16 and the three run codes
constexpr int tbit = 5;
constexpr int np = window_bits + 1;
constexpr int pbit = 4;
constexpr int cbit = 9;
constexpr int max_code_length = 16;
constexpr std::size_t block_tokens = 32768;
constexpr int chain_limit =
    32;  // chains walked no deeper: most of the gain at a quarter of the time
constexpr std::size_t lazy_limit = 64;    // a match this long is taken without looking further
constexpr std::size_t nice_length = 128;  // a match this long ends the search
constexpr int hash_bits = 15;

// Bits written most significant first, as LZH readers take them, handed to the sink
// in blocks.
class BitWriter {
  public:
    explicit BitWriter(ContentSink sink) : out_(std::move(sink)) {}
    void put(int count, std::uint32_t value) {
        for (int left = count; left > 0;) {
            const int take = std::min(left, 16);
            left -= take;
            acc_ = (acc_ << take) | ((value >> left) & ((1u << take) - 1));
            bits_ += take;
            while (bits_ >= 8) {
                bits_ -= 8;
                out_.push(static_cast<char>((acc_ >> bits_) & 0xff));
            }
            acc_ &= (std::uint64_t{1} << bits_) - 1;
        }
    }
    bool finish() {
        if (bits_ > 0) put(8 - bits_, 0);
        out_.flush();
        return !out_.failed();
    }
    std::uint64_t size() const { return out_.size(); }
    bool failed() const { return out_.failed(); }

  private:
    BlockSink out_;
    std::uint64_t acc_ = 0;
    int bits_ = 0;
};

struct Token {
    std::uint16_t code;      // a literal byte, or 256 + length - 3
    std::uint16_t position;  // distance - 1, for a length
};

// Huffman code lengths of at most max_code_length bits; rare symbols are made more
// frequent until the tree fits.
std::vector<std::uint8_t> code_lengths(std::vector<std::uint32_t> freq) {
    const std::size_t n = freq.size();
    std::vector<std::uint8_t> lengths(n, 0);
    while (true) {
        using Node = std::pair<std::uint64_t, std::size_t>;
        std::priority_queue<Node, std::vector<Node>, std::greater<>> heap;
        std::vector<std::int64_t> parent;
        for (std::size_t s = 0; s < n; ++s) {
            if (freq[s] != 0) heap.push({freq[s], parent.size()});
            parent.push_back(-1);
        }
        if (heap.size() < 2) return lengths;
        while (heap.size() > 1) {
            const Node a = heap.top();
            heap.pop();
            const Node b = heap.top();
            heap.pop();
            const std::size_t node = parent.size();
            parent.push_back(-1);
            parent[a.second] = static_cast<std::int64_t>(node);
            parent[b.second] = static_cast<std::int64_t>(node);
            heap.push({a.first + b.first, node});
        }
        std::vector<int> depth(parent.size(), 0);
        for (std::size_t node = parent.size(); node-- > 0;)
            depth[node] = parent[node] < 0 ? 0 : depth[static_cast<std::size_t>(parent[node])] + 1;
        int longest = 0;
        for (std::size_t s = 0; s < n; ++s) {
            lengths[s] = freq[s] != 0 ? static_cast<std::uint8_t>(depth[s]) : 0;
            longest = std::max(longest, depth[s] * (freq[s] != 0));
        }
        if (longest <= max_code_length) return lengths;
        for (std::uint32_t& f : freq) f = f == 0 ? 0 : (f >> 1) | 1;
    }
}

// Canonical codes: shorter codes first, equal lengths in symbol order.
std::vector<std::uint16_t> canonical_codes(const std::vector<std::uint8_t>& lengths) {
    std::array<std::uint32_t, max_code_length + 2> count{}, next{};
    for (const std::uint8_t length : lengths) ++count[length];
    count[0] = 0;
    for (std::size_t length = 1; length <= max_code_length; ++length)
        next[length + 1] = (next[length] + count[length]) << 1;
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0) codes[s] = static_cast<std::uint16_t>(next[lengths[s]]++);
    return codes;
}

struct Code {
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint16_t> codes;
    int only = -1;  // the one symbol of a code without bits

    explicit Code(const std::vector<std::uint32_t>& freq) : lengths(code_lengths(freq)) {
        codes = canonical_codes(lengths);
        if (std::count(freq.begin(), freq.end(), 0u) + 1 >= static_cast<long>(freq.size())) {
            const auto used = std::find_if(freq.begin(), freq.end(), [](auto f) { return f != 0; });
            only = used == freq.end() ? 0 : static_cast<int>(used - freq.begin());
        }
    }
    void put(BitWriter& out, std::size_t symbol) const {
        if (only < 0) out.put(lengths[symbol], codes[symbol]);
    }
};

std::size_t trimmed(const std::vector<std::uint8_t>& lengths) {
    std::size_t n = lengths.size();
    while (n > 0 && lengths[n - 1] == 0) --n;
    return n;
}

// The lengths of a code-length or position code: three bits up to 6, longer ones as
// 7 in three bits and the rest in unary; after the third, a run of zeros in two bits.
void put_small_lengths(BitWriter& out, const Code& code, int nbit, std::size_t special) {
    if (code.only >= 0) {
        out.put(nbit, 0);
        out.put(nbit, static_cast<std::uint32_t>(code.only));
        return;
    }
    const std::size_t n = trimmed(code.lengths);
    out.put(nbit, static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n;) {
        const int k = code.lengths[i++];
        if (k <= 6)
            out.put(3, static_cast<std::uint32_t>(k));
        else
            out.put(k - 3, (1u << (k - 3)) - 2);
        if (i == special) {
            while (i < 6 && code.lengths[i] == 0) ++i;
            out.put(2, static_cast<std::uint32_t>(i - special));
        }
    }
}

// Walks the literal and length code's lengths as they are sent: runs of zeros as
// run codes 0..2, a length k as code k + 2.
template <typename Each>
void walk_code_lengths(const std::vector<std::uint8_t>& lengths, Each each) {
    const std::size_t n = trimmed(lengths);
    for (std::size_t i = 0; i < n;) {
        const int k = lengths[i++];
        if (k != 0) {
            each(static_cast<std::size_t>(k + 2), 0, 0);
            continue;
        }
        int run = 1;
        while (i < n && lengths[i] == 0) ++i, ++run;
        if (run <= 2) {
            for (int r = 0; r < run; ++r) each(0, 0, 0);
        } else if (run <= 18) {
            each(1, 4, run - 3);
        } else if (run == 19) {
            each(0, 0, 0);
            each(1, 4, 15);
        } else {
            each(2, cbit, run - 20);
        }
    }
}

int position_code(std::uint32_t position) {
    return position == 0 ? 0 : static_cast<int>(std::bit_width(position));
}

void send_block(BitWriter& out, const std::vector<Token>& tokens) {
    std::vector<std::uint32_t> c_freq(nc, 0), p_freq(np, 0);
    for (const Token& token : tokens) {
        ++c_freq[token.code];
        if (token.code >= literal_count)
            ++p_freq[static_cast<std::size_t>(position_code(token.position))];
    }
    out.put(16, static_cast<std::uint32_t>(tokens.size()));
    const Code c(c_freq);
    if (c.only >= 0) {
        out.put(tbit, 0);
        out.put(tbit, 0);
        out.put(cbit, 0);
        out.put(cbit, static_cast<std::uint32_t>(c.only));
    } else {
        std::vector<std::uint32_t> t_freq(nt, 0);
        walk_code_lengths(c.lengths, [&](std::size_t symbol, int, int) { ++t_freq[symbol]; });
        const Code t(t_freq);
        put_small_lengths(out, t, tbit, 3);
        out.put(cbit, static_cast<std::uint32_t>(trimmed(c.lengths)));
        walk_code_lengths(c.lengths, [&](std::size_t symbol, int extra_bits, int extra) {
            t.put(out, symbol);
            if (extra_bits > 0) out.put(extra_bits, static_cast<std::uint32_t>(extra));
        });
    }
    const Code p(p_freq);
    put_small_lengths(out, p, pbit, np + 1);  // no run of zeros
    for (const Token& token : tokens) {
        c.put(out, token.code);
        if (token.code < literal_count) continue;
        const int code = position_code(token.position);
        p.put(out, static_cast<std::size_t>(code));
        if (code > 1) out.put(code - 1, token.position & ((1u << (code - 1)) - 1));
    }
}

struct Match {
    std::size_t length = 0;
    std::size_t distance = 0;
};

// How many bytes two places share, up to limit, a word at a time.
std::size_t common_length(const unsigned char* a, const unsigned char* b, std::size_t limit) {
    std::size_t length = 0;
    while (length + 8 <= limit) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a + length, 8);
        std::memcpy(&y, b + length, 8);
        if (x != y) return length + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
        length += 8;
    }
    while (length < limit && a[length] == b[length]) ++length;
    return length;
}

// The data seen so far from base on: at least the window before the position being
// coded and what has come after it.
struct Window {
    std::string bytes;
    std::size_t base = 0;  // the position of bytes[0] in the data

    std::size_t end() const { return base + bytes.size(); }
    const unsigned char* at(std::size_t pos) const {
        return reinterpret_cast<const unsigned char*>(bytes.data()) + (pos - base);
    }
};

// Earlier positions by a hash of their first three bytes, each chained to the one before
// it with the same hash; only the window's last 8 KiB are kept.
class MatchFinder {
  public:
    explicit MatchFinder(const Window& window)
        : window_(window), head_(std::size_t{1} << hash_bits, -1), prev_(max_distance + 1, -1) {}

    // Positions before pos go into the chains first.
    Match find(std::size_t pos) {
        while (inserted_ < pos) insert(inserted_++);
        Match best;
        const std::size_t limit = std::min(max_match, window_.end() - pos);
        if (limit < min_match) return best;
        const unsigned char* here = window_.at(pos);
        std::int64_t candidate = head_[hash(pos)];
        for (int chain = 0; chain < chain_limit && candidate >= 0; ++chain) {
            const std::size_t at = static_cast<std::size_t>(candidate);
            if (pos - at > max_distance) break;
            const unsigned char* there = window_.at(at);
            if (there[best.length] == here[best.length] && there[0] == here[0]) {
                const std::size_t length = common_length(there, here, limit);
                if (length > best.length) {
                    best = {length, pos - at};
                    if (length >= std::min(limit, nice_length)) break;
                }
            }
            candidate = prev_[at & max_distance];
        }
        if (best.length < min_match) best = {};
        return best;
    }
    std::size_t inserted() const { return inserted_; }

  private:
    std::size_t hash(std::size_t pos) const {
        const unsigned char* p = window_.at(pos);
        const std::size_t key = (std::size_t{p[0]} << 10) ^ (std::size_t{p[1]} << 5) ^ p[2];
        return key & ((std::size_t{1} << hash_bits) - 1);
    }
    void insert(std::size_t pos) {
        if (pos + min_match > window_.end()) return;
        const std::size_t h = hash(pos);
        prev_[pos & max_distance] = head_[h];
        head_[h] = static_cast<std::int64_t>(pos);
    }

    const Window& window_;
    std::vector<std::int64_t> head_;
    std::vector<std::int64_t> prev_;
    std::size_t inserted_ = 0;
};

}  // namespace

struct Lh5Encoder::State {
    BitWriter out;
    Window window;
    MatchFinder finder{window};
    std::vector<Token> tokens;
    std::size_t pos = 0;
    std::optional<Match> pending;  // found at pos by the lazy look of the step before

    explicit State(ContentSink sink) : out(std::move(sink)) { tokens.reserve(block_tokens); }

    void emit(Token token) {
        tokens.push_back(token);
        if (tokens.size() == block_tokens) {
            send_block(out, tokens);
            tokens.clear();
        }
    }
    void literal(std::size_t at) { emit(Token{*window.at(at), 0}); }

    // Codes what has come. Before the end, a position is coded only with a longest
    // match and the lazy look past it in sight, so the codes are those of the data whole.
    void code(bool at_end) {
        while (pos < window.end() && (at_end || pos + max_match + 1 <= window.end())) {
            Match match = pending ? *pending : finder.find(pos);
            pending.reset();
            if (match.length == 0) {
                literal(pos++);
                continue;
            }
            // One step of lazy matching: a longer match at the next byte wins.
            if (match.length < lazy_limit && pos + 1 < window.end()) {
                const Match next = finder.find(pos + 1);
                if (next.length > match.length) {
                    literal(pos++);
                    pending = next;
                    continue;
                }
            }
            emit(Token{static_cast<std::uint16_t>(literal_count + match.length - min_match),
                       static_cast<std::uint16_t>(match.distance - 1)});
            pos += match.length;
        }
    }

    // Drops what no match can reach any more.
    void slide() {
        const std::size_t oldest = std::min(pos, finder.inserted());
        if (oldest < window.base + max_distance + 1 + (std::size_t{1} << 16)) return;
        const std::size_t keep_from = oldest - max_distance - 1;
        window.bytes.erase(0, keep_from - window.base);
        window.base = keep_from;
    }
};

Lh5Encoder::Lh5Encoder(ContentSink out) : state_(std::make_unique<State>(std::move(out))) {}

Lh5Encoder::~Lh5Encoder() = default;

bool Lh5Encoder::write(std::string_view data) {
    State& s = *state_;
    s.window.bytes += data;
    s.code(false);
    s.slide();
    return !s.out.failed();
}

bool Lh5Encoder::finish() {
    State& s = *state_;
    s.code(true);
    if (!s.tokens.empty()) send_block(s.out, s.tokens);
    s.tokens.clear();
    return s.out.finish();
}

std::uint64_t Lh5Encoder::packed_size() const {
    return state_->out.size();
}

std::string lh5_encode(std::string_view data) {
    return encode_whole<Lh5Encoder>(data);
}

bool lha_decode_stream(std::string_view method, const PackedInput& input, std::uint64_t size,
                       const ContentSink& sink) {
    std::string name(method);
    LHADecoderType* type = lha_decoder_for_name(name.data());
    if (type == nullptr) return false;
    const LHADecoderCallback read = [](void* buffer, std::size_t length, void* user) {
        return (*static_cast<const PackedInput*>(user))(static_cast<char*>(buffer), length);
    };
    LHADecoder* decoder = lha_decoder_new(type, read, const_cast<PackedInput*>(&input),
                                          static_cast<std::size_t>(size));
    if (decoder == nullptr) return false;
    std::string block(65536, '\0');
    std::uint64_t got = 0;
    bool stopped = false;
    while (got < size && !stopped) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - got));
        const std::size_t count =
            lha_decoder_read(decoder, reinterpret_cast<std::uint8_t*>(block.data()), want);
        if (count == 0) break;
        got += count;
        stopped = !sink(std::string_view(block.data(), count));
    }
    lha_decoder_free(decoder);
    return !stopped && got == size;
}

std::optional<std::string> lha_decode(std::string_view method, std::string_view packed,
                                      std::size_t size) {
    std::size_t at = 0;
    const PackedInput input = [&](char* buffer, std::size_t length) {
        const std::size_t count = std::min(length, packed.size() - at);
        std::memcpy(buffer, packed.data() + at, count);
        at += count;
        return count;
    };
    // Grown as the data decode, not by the size a header claims, which may be a lie.
    std::string out;
    const auto keep = [&out](std::string_view block) {
        out += block;
        return true;
    };
    if (!lha_decode_stream(method, input, size, keep)) return std::nullopt;
    return out;
}

}  // namespace goby::archivers
