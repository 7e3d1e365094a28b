#pragma once
// 64-bit arithmetic that reports overflow with an exception instead of wrapping.
#include <cstdint>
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

inline std::int64_t checkedNeg(std::int64_t a) { return checkedSub(0, a); }

}  // namespace brevanto
