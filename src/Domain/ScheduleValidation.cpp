/*
 * Turns the raw text of a schedule form into values to store, or into the message of the first
 * check that fails. validate takes either the hourly or the fixed branch, then the indexation
 * check both share, and returns at the first refusal, so the order of the checks decides which
 * message the user sees. Typed amounts are parsed to hundredths and read a second time against a
 * bound, which gives a too large amount its own message.
 */
#include "Domain/ScheduleValidation.hpp"

#include "Domain/DecimalText.hpp"
#include "Domain/ScheduleRules.hpp"
#include "Domain/TextTrim.hpp"

namespace brevanto::ScheduleForm {

namespace {

// White space and line breaks at both ends (ASCII and the Unicode spaces).
std::string trimAll(std::string_view text) {
    // Spaces and line breaks can alternate, so both strips repeat until a pass removes nothing: "
    // \n x" becomes " x" in the first pass and "x" in the second.
    while (true) {
        const std::string_view inner = trimmedSpaces(text);
        std::size_t start = 0;
        std::size_t end = inner.size();
        while (start < end && (inner[start] == '\n' || inner[start] == '\r' || inner[start] == '\v' || inner[start] == '\f')) ++start;
        while (end > start && (inner[end - 1] == '\n' || inner[end - 1] == '\r' || inner[end - 1] == '\v' || inner[end - 1] == '\f')) --end;
        const std::string_view next = inner.substr(start, end - start);
        if (next.size() == text.size()) return std::string(next);
        text = next;
    }
}

// The message for an amount past the bound a form field takes; none otherwise.
std::optional<std::string> tooLargeText(std::string_view typed, std::string_view fieldName) {
    const auto refusal = readTypedDecimal(typed, TypedDecimalBounds::amount()).refusal;
    // An absent refusal also compares unequal to tooLarge, so the dereference below has a value.
    if (refusal != TypedDecimalRefusal::tooLarge) return std::nullopt;
    return typedDecimalRefusalText(*refusal, fieldName, TypedDecimalBounds::amount());
}

}  // namespace

// The prefix is the field name validate passes to tooLargeText for the rate; the two texts must
// stay the same.
bool refusesRate(std::string_view message) { return message == kNoRate || message.starts_with("Tarief "); }

std::variant<Checked, std::string> validate(const Input& input) {
    if (input.customerId.empty()) return std::string(kNoCustomer);
    Checked checked;
    if (input.scheduleType != "fixed") {
        const std::int64_t units = input.workdays.total();
        const std::int64_t rate = parseScheduleHundredths(input.rateDisplay);
        if (units <= 0) return std::string(kNoWorkdays);
        // Asked before the test for zero, so a rate past the bound gets the message about its size
        // whatever the parse made of it.
        if (const auto tooLarge = tooLargeText(input.rateDisplay, "Tarief")) return *tooLarge;
        if (rate <= 0) return std::string(kNoRate);
        checked.unitsPerWeek = units;
        checked.rateCents = rate;
    } else {
        if (input.lines.empty()) return std::string(kNoLines);
        bool reverseCharge = false;
        for (std::size_t p = 0; p < input.lines.size(); ++p) {
            const LineInput& line = input.lines[p];
            std::string description = trimAll(line.description);
            if (description.empty()) return std::string(kNoLineDescription);
            const std::int64_t amount = parseScheduleHundredths(line.amountDisplay);
            if (const auto tooLarge = tooLargeText(line.amountDisplay, "Bedrag")) return *tooLarge;
            if (amount < 1) return std::string(kNoLineAmount);
            reverseCharge = reverseCharge || line.vatTreatment == "verlegd";
            checked.lines.push_back({line.id, std::move(description), amount, line.vatTreatment,
                                     static_cast<std::int64_t>(p)});
        }
        // One reverse-charge line is enough to need the number. The test waits until the loop
        // ends, so a faulty line is reported first.
        if (reverseCharge && isBlank(input.orgVatNumber.value_or(""))) return std::string(kNoVatNumber);
    }
    if (input.indexationMode == "fixed_percent") {
        const std::int64_t bps = parseScheduleHundredths(input.indexationPercentDisplay);
        // Hundredths of a per cent: 10 is 0,1% and 1500 is 15%, both accepted.
        if (bps < 10 || bps > 1500) return std::string(kBadPercentage);
        checked.indexationPercentBps = bps;
    }
    return checked;
}

}  // namespace brevanto::ScheduleForm
