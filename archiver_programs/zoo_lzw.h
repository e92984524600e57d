#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "archiver_programs/content_sink.h"

// ZOO's method 1: LZW with codes of 9 to 13 bits packed least significant bit first,
// 256 clearing the table and 257 ending the data, new strings from 258.
namespace goby::archivers {

// The codes go to the sink as they come.
class ZooLzwEncoder : public StreamEncoder {
  public:
    explicit ZooLzwEncoder(ContentSink out);
    ~ZooLzwEncoder() override;

    bool write(std::string_view data) override;
    bool finish() override;
    std::uint64_t packed_size() const override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Takes the codes in blocks and hands out the data, at most size bytes of it.
class ZooLzwDecoder {
  public:
    ZooLzwDecoder(std::uint64_t size, ContentSink out);
    ~ZooLzwDecoder();
    ZooLzwDecoder(const ZooLzwDecoder&) = delete;
    ZooLzwDecoder& operator=(const ZooLzwDecoder&) = delete;

    // False once the codes are damaged, would make more than size bytes, or the sink
    // stops the decoder. Bytes after the end code are not looked at.
    bool feed(std::string_view packed);
    // Whether the end code came after exactly size bytes.
    bool whole() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

std::string zoo_lzw_encode(std::string_view data);

// None when the codes are not a whole stream of size bytes.
std::optional<std::string> zoo_lzw_decode(std::string_view packed, std::size_t size);

}  // namespace goby::archivers
