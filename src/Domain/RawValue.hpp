#pragma once
// Enumerations whose values are stored or transmitted as text.
//
// An enumeration opts in by specialising RawValues<E> with a `cases` array of
// {case, raw text} in declaration order. It then gets:
//   raw(value)            the raw text of a case
//   fromRaw<E>(text)      the case whose raw text is exactly `text` (byte for
//                         byte, case-sensitive, no trimming), or no value
//   allCases<E>()         every case in declaration order
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace brevanto {

template <typename E>
struct RawCase {
    E value;
    std::string_view raw;
};

template <typename E>
struct RawValues;  // specialised per enumeration

template <typename E>
concept RawEnum = requires { RawValues<E>::cases; };

template <RawEnum E>
constexpr std::string_view raw(E value) {
    for (const auto& c : RawValues<E>::cases) {
        if (c.value == value) return c.raw;
    }
    return {};  // unreachable for a declared case
}

template <RawEnum E>
constexpr std::optional<E> fromRaw(std::string_view text) {
    for (const auto& c : RawValues<E>::cases) {
        if (c.raw == text) return c.value;
    }
    return std::nullopt;
}

template <RawEnum E>
constexpr auto allCases() {
    constexpr auto& table = RawValues<E>::cases;
    std::array<E, table.size()> out{};
    for (std::size_t i = 0; i < table.size(); ++i) out[i] = table[i].value;
    return out;
}

}  // namespace brevanto
