#pragma once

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

// Working texts of 255 are plain strings, cut where a rule says so.
inline constexpr std::size_t text_capacity = 255;
inline std::string cut(std::string_view value, std::size_t capacity = text_capacity) {
    return std::string(value.substr(0, capacity));
}

}  // namespace goby
