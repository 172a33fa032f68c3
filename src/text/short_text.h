// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace kw {

// A text of single-byte characters that holds at most Capacity of them.
// Assigning a longer value keeps only its first Capacity characters.
template <std::size_t Capacity> class CappedText {
  public:
    static constexpr std::size_t capacity = Capacity;

    CappedText() = default;
    CappedText(std::string_view value)
        : chars_(value.substr(0, std::min(value.size(), Capacity))) {}
    CappedText(const char* value) : CappedText(std::string_view(value)) {}
    CappedText(const std::string& value) : CappedText(std::string_view(value)) {}
    // From a text of larger capacity only on request, so that a cut is
    // visible where it happens.
    template <std::size_t Other>
    explicit(Other > Capacity) CappedText(const CappedText<Other>& other)
        : CappedText(other.view()) {}

    const std::string& str() const { return chars_; }
    std::string_view view() const { return chars_; }
    std::size_t size() const { return chars_.size(); }
    bool empty() const { return chars_.empty(); }
    unsigned char at(std::size_t index) const { return static_cast<unsigned char>(chars_[index]); }

    // Appending keeps the capacity rule: what does not fit is dropped.
    CappedText& operator+=(std::string_view more) {
        chars_.append(more.substr(0, std::min(more.size(), Capacity - chars_.size())));
        return *this;
    }
    CappedText& operator+=(char c) {
        if (chars_.size() < Capacity)
            chars_.push_back(c);
        return *this;
    }

    template <std::size_t Other> bool operator==(const CappedText<Other>& other) const {
        return chars_ == other.str();
    }
    bool operator==(std::string_view other) const { return chars_ == other; }

  private:
    std::string chars_;
};

// The system's ordinary text: at most 255 characters.
constexpr std::size_t shortTextCapacity = 255;
using ShortText = CappedText<shortTextCapacity>;

// What the robot keeps of an address (a robot address's zone too) and of a
// password: at most 20 characters each.
constexpr std::size_t addressCapacity = 20;
constexpr std::size_t passwordCapacity = 20;
using AddressText = CappedText<addressCapacity>;
using PasswordText = CappedText<passwordCapacity>;

template <std::size_t A> ShortText operator+(const CappedText<A>& left, std::string_view right) {
    ShortText joined(left);
    joined += right;
    return joined;
}
template <std::size_t A, std::size_t B>
ShortText operator+(const CappedText<A>& left, const CappedText<B>& right) {
    return left + right.view();
}
template <std::size_t B> ShortText operator+(std::string_view left, const CappedText<B>& right) {
    ShortText joined(left);
    joined += right.view();
    return joined;
}

} // namespace kw
