#pragma once
// Typed Dutch decimals as integer hundredths (quantities, prices and amounts
// in cents), and the text that reads back to the same value. Independent of
// the process locale: only ASCII digits, "+" and "-" are read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevanto {

// "." counts as ","; spaces (U+0020) are ignored; leading commas are skipped.
// The integer piece is an optional sign and ASCII digits (anything else reads
// as 0, so "inf", "nan", "0x10" and "1e30" give no number of their own); the
// fraction piece keeps two digits, further ones dropped; a minus on the
// integer piece also governs the fraction ("-0,50" gives -50). Nothing for a
// text that is empty or only spaces, and for a value that leaves the signed
// 64-bit range in hundredths.
std::optional<std::int64_t> parseDecimalText(std::string_view text);

// Hundredths in the Dutch form without grouping: 1250 gives "12,5", 1200
// "12", 5 "0,05", -550 "-5,5". parseDecimalText reads it back unchanged.
std::string decimalText(std::int64_t hundredths);

// parseDecimalText with 0 in place of nothing (an amount of euros typed in a dialog).
std::int64_t parseEuroCents(std::string_view text);

}  // namespace brevanto
