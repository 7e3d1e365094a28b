#pragma once
// 64-bit arithmetic that reports overflow with an exception instead of
// wrapping, and a sum that stops at the limits for totals that are only shown.
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace brevanto {

class ArithmeticOverflowError : public std::overflow_error {
public:
    ArithmeticOverflowError() : std::overflow_error("64-bit integer overflow") {}
};

inline std::int64_t checkedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) throw ArithmeticOverflowError();
    return r;
}

inline std::int64_t checkedSub(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) throw ArithmeticOverflowError();
    return r;
}

inline std::int64_t checkedMul(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) throw ArithmeticOverflowError();
    return r;
}

// a + b, or the limit on the side it overflowed.
inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

inline std::int64_t checkedNeg(std::int64_t a) { return checkedSub(0, a); }

}  // namespace brevanto
