#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace goby {

// A text with a fixed capacity: assignment cuts to the capacity without a message,
// so a field can never hold more than it was declared for.
template <std::size_t Capacity>
class Text {
  public:
    Text() = default;
    Text(std::string_view value) { assign(value); }  // NOLINT: implicit like a string field
    Text& operator=(std::string_view value) {
        assign(value);
        return *this;
    }

    const std::string& str() const { return value_; }
    operator std::string_view() const { return value_; }  // NOLINT
    std::size_t size() const { return value_.size(); }
    bool empty() const { return value_.empty(); }
    static constexpr std::size_t capacity() { return Capacity; }

    friend bool operator==(const Text& a, std::string_view b) { return a.value_ == b; }

  private:
    void assign(std::string_view value) { value_.assign(value.substr(0, Capacity)); }
    std::string value_;
};

// A short text held in place, for the many names of a listing: no allocation, and the
// same cutting rule as Text.
template <std::size_t Capacity>
class ShortText {
    static_assert(Capacity < 256);

  public:
    ShortText() = default;
    ShortText(std::string_view value) { assign(value); }  // NOLINT: implicit like Text
    template <std::size_t Other>
    ShortText(const Text<Other>& value) : ShortText(std::string_view(value)) {}  // NOLINT
    ShortText& operator=(std::string_view value) {
        assign(value);
        return *this;
    }

    std::string_view view() const { return {text_, size_}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }  // NOLINT
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    static constexpr std::size_t capacity() { return Capacity; }

    friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }

  private:
    void assign(std::string_view value) {
        size_ = static_cast<unsigned char>(std::min(value.size(), Capacity));
        value.copy(text_, size_);
    }
    char text_[Capacity]{};
    unsigned char size_ = 0;
};

// Working texts of 255 are plain strings, cut where a rule says so.
inline constexpr std::size_t text_capacity = 255;
// A list file line: a directory of up to 255 characters and an 8.3 name.
inline constexpr std::size_t list_line_capacity = text_capacity + 12;
inline std::string cut(std::string_view value, std::size_t capacity = text_capacity) {
    return std::string(value.substr(0, capacity));
}

}  // namespace goby
