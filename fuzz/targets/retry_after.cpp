// The Retry-After reader: a plain base-10 integer within 64 bits or nothing.
// What it reads must be what the text says, digit for digit.
#include <charconv>
#include <string>

#include "APIClient/SyncAPIClient.hpp"
#include "FuzzTarget.hpp"

using namespace brevanto;

BREVANTO_FUZZ_TARGET(retry_after) {
    const std::string_view text = fuzz::textOf(data, size);
    const auto seconds = SyncAPIClient::parseRetryAfter(text);
    if (!seconds) return 0;
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        fuzz::fault("a value that is no plain integer was read");
    if (text.front() == '+') digits = text.substr(1); else digits = text;
    std::int64_t expected = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), expected);
    if (error != std::errc() || end != digits.data() + digits.size()) fuzz::fault("a value that is no integer was read");
    if (expected != *seconds) fuzz::fault("the value read differs from the text");
    return 0;
}
