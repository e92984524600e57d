#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace goby::archivers {

// Bytes handed out block by block, as they are decoded or packed; false stops the
// one handing them out.
using ContentSink = std::function<bool(std::string_view)>;

// Bytes gathered and handed to a sink in blocks of 64 KiB; once the sink has said
// false, nothing more reaches it.
class BlockSink {
  public:
    explicit BlockSink(ContentSink sink) : sink_(std::move(sink)) {}
    void push(char byte) {
        out_.push_back(byte);
        if (out_.size() >= block_size) flush();
    }
    void flush() {
        if (!failed_ && !out_.empty()) failed_ = !sink_(out_);
        handed_ += out_.size();
        out_.clear();
    }
    std::uint64_t size() const { return handed_ + out_.size(); }  // bytes pushed so far
    bool failed() const { return failed_; }

  private:
    static constexpr std::size_t block_size = 65536;
    ContentSink sink_;
    std::string out_;
    std::uint64_t handed_ = 0;
    bool failed_ = false;
};

// An encoder that takes the data in blocks of any size and hands the packed bytes to
// its sink as they come.
class StreamEncoder {
  public:
    StreamEncoder() = default;
    virtual ~StreamEncoder() = default;
    StreamEncoder(const StreamEncoder&) = delete;
    StreamEncoder& operator=(const StreamEncoder&) = delete;

    // False once the sink has stopped the encoder.
    virtual bool write(std::string_view data) = 0;
    virtual bool finish() = 0;
    // Packed bytes handed out so far.
    virtual std::uint64_t packed_size() const = 0;
};

// The whole of data through one of the streaming encoders, its packed bytes in one
// string: for callers that hold the data anyway (tests, the fuzz target).
template <typename Encoder>
std::string encode_whole(std::string_view data) {
    std::string packed;
    Encoder encoder([&packed](std::string_view block) {
        packed += block;
        return true;
    });
    encoder.write(data);
    encoder.finish();
    return packed;
}

}  // namespace goby::archivers
