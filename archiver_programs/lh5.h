#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "archiver_programs/content_sink.h"

// The -lh5- method of LZH archives (and method 2 of ZOO): LZSS over an 8 KiB window,
// its literals, lengths and distances coded in blocks of static Huffman codes.
namespace goby::archivers {

// Nothing is kept but the window and the block of codes at hand.
class Lh5Encoder : public StreamEncoder {
  public:
    explicit Lh5Encoder(ContentSink out);
    ~Lh5Encoder() override;

    bool write(std::string_view data) override;
    bool finish() override;
    std::uint64_t packed_size() const override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

std::string lh5_encode(std::string_view data);

// Where a decoder reads packed data: up to length bytes into buffer, 0 at the end.
using PackedInput = std::function<std::size_t(char* buffer, std::size_t length)>;

// The data of any LZH method ("-lh0-", "-lh5-", ...) decoded by liblhasa, handed to the
// sink in blocks; false when the method is unknown, the data end before size bytes, or
// the sink stops it.
bool lha_decode_stream(std::string_view method, const PackedInput& input, std::uint64_t size,
                       const ContentSink& sink);

// The same, the data whole in memory; none on any failure.
std::optional<std::string> lha_decode(std::string_view method, std::string_view packed,
                                      std::size_t size);

}  // namespace goby::archivers
