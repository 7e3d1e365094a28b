#pragma once
// One fuzz target: a function of the input bytes, shared by the libFuzzer
// program (which gets LLVMFuzzerTestOneInput when BREVANTO_FUZZ_ENTRY is
// defined) and the regression test that replays the kept corpus with g++.
//
// A target catches only the typed errors its code under test documents for
// bad input; anything else (another exception, a crash, a sanitizer report,
// a failed round trip) is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brevanto::fuzz {

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A broken property. Under libFuzzer the run aborts, so the input is kept; the
// replay test gets an exception and names the input.
[[noreturn]] inline void fault(const char* what) {
#ifdef BREVANTO_FUZZ_ENTRY
    std::fprintf(stderr, "fuzz fault: %s\n", what);
    std::abort();
#else
    throw std::logic_error(std::string("fuzz fault: ") + what);
#endif
}

}  // namespace brevanto::fuzz

#ifdef BREVANTO_FUZZ_ENTRY
#define BREVANTO_FUZZ_MAIN(name)                                                        \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        return brevanto::fuzz::name(data, size);                                        \
    }
#else
#define BREVANTO_FUZZ_MAIN(name)
#endif

#define BREVANTO_FUZZ_TARGET(name)                                    \
    namespace brevanto::fuzz {                                        \
    int name(const std::uint8_t* data, std::size_t size);             \
    }                                                                 \
    BREVANTO_FUZZ_MAIN(name)                                          \
    int brevanto::fuzz::name(const std::uint8_t* data, std::size_t size)
