// The schedule form's checks: their order, the values a passing form gives,
// and the edges of the rate, line and percentage texts.
#include <gtest/gtest.h>

#include <functional>

#include "Domain/ScheduleValidation.hpp"

namespace brevanto::ScheduleForm {
namespace {

// The hourly baseline passes validate() as it stands, so a case that spoils one field fails for
// that field alone. Its two workdays give 800 + 400 = 1200 units a week, and "95,5" reads as 9550
// cents.
Input hourly() {
    Input input;
    input.customerId = "c-1";
    input.scheduleType = "hours_per_week";
    input.workdays.ma = 800;
    input.workdays.vr = 400;
    input.rateDisplay = "95,5";
    input.indexationMode = "none";
    return input;
}

// Built on hourly(), so the workdays and the rate text "95,5" stay filled in although the type is
// fixed. The padding around "Hosting" is there to be trimmed, and "0,01" is an amount of one cent
// that still passes.
Input fixed() {
    Input input = hourly();
    input.scheduleType = "fixed";
    input.lines = {{"l-1", " \tHosting\n", "49,99", "nl_21"}, {"l-2", "Onderhoud", "0,01", "nl_9"}};
    return input;
}

// A passing form gives an empty string, which equals none of the messages in the table, so a check
// that stops firing shows up as a mismatch.
std::string messageOf(const Input& input) {
    const auto result = validate(input);
    return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : std::string();
}

TEST(ScheduleValidationTest, EachMessageInTheOrderTheChecksRun) {
    struct Case {
        const char* what;
        std::function<void(Input&)> change;
        bool isFixed;
        const char* message;
    };
    const std::vector<Case> cases{
        {"no customer beats everything", [](Input& i) { i.customerId.clear(); i.workdays = {}; i.rateDisplay = "x"; }, false, kNoCustomer},
        {"no workdays before the rate", [](Input& i) { i.workdays = {}; i.rateDisplay = "abc"; }, false, kNoWorkdays},
        {"a rate that is no number", [](Input& i) { i.rateDisplay = "95x"; }, false, kNoRate},
        {"a rate with an exponent", [](Input& i) { i.rateDisplay = "1e30"; }, false, kNoRate},
        {"a rate past the bound", [](Input& i) { i.rateDisplay = "1.000.000.000"; }, false,
         "Tarief is te groot: hoogstens 999.999.999,99."},
        {"a line amount past the bound", [](Input& i) { i.lines[0].amountDisplay = "90000000000000000"; }, true,
         "Bedrag is te groot: hoogstens 999.999.999,99."},
        {"a negative rate", [](Input& i) { i.rateDisplay = "-5"; }, false, kNoRate},
        {"no lines", [](Input& i) { i.lines.clear(); }, true, kNoLines},
        {"a blank description first", [](Input& i) { i.lines[0].description = "  \n"; i.lines[1].amountDisplay = ""; }, true, kNoLineDescription},
        {"a zero amount", [](Input& i) { i.lines[1].amountDisplay = "0"; }, true, kNoLineAmount},
        {"reverse charge without a VAT number", [](Input& i) { i.lines[1].vatTreatment = "verlegd"; i.orgVatNumber = " \t"; }, true, kNoVatNumber},
        {"a percentage too small", [](Input& i) { i.indexationMode = "fixed_percent"; i.indexationPercentDisplay = "0,09"; }, false, kBadPercentage},
        {"a percentage too large", [](Input& i) { i.indexationMode = "fixed_percent"; i.indexationPercentDisplay = "15,01"; }, true, kBadPercentage},
        {"a percentage that is no number", [](Input& i) { i.indexationMode = "fixed_percent"; i.indexationPercentDisplay = "abc"; }, false, kBadPercentage},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh form, so one change cannot leak into the next. Changes
        // that touch lines[0] or lines[1] need the fixed form, since the hourly one has no lines
        // to index.
        Input input = c.isFixed ? fixed() : hourly();
        c.change(input);
        EXPECT_EQ(messageOf(input), c.message) << c.what;
    }
}

TEST(ScheduleValidationTest, APassingFormGivesWhatIsStored) {
    const auto hourlyResult = std::get<Checked>(validate(hourly()));
    EXPECT_EQ(hourlyResult.unitsPerWeek, 1200);
    EXPECT_EQ(hourlyResult.rateCents, 9550);
    EXPECT_FALSE(hourlyResult.indexationPercentBps);

    Input input = fixed();
    input.lines[1].vatTreatment = "verlegd";
    input.orgVatNumber = "NL123456789B01";
    input.indexationMode = "fixed_percent";
    input.indexationPercentDisplay = "2,5";
    const auto fixedResult = std::get<Checked>(validate(input));
    // The last member follows the place in the list, 0 and then 1. "49,99" becomes 4999 cents and
    // "0,01" becomes 1.
    EXPECT_EQ(fixedResult.lines, (std::vector<Line>{{"l-1", "Hosting", 4999, "nl_21", 0}, {"l-2", "Onderhoud", 1, "verlegd", 1}}));
    EXPECT_EQ(fixedResult.indexationPercentBps, 250);
    EXPECT_FALSE(fixedResult.rateCents) << "a fixed schedule has no rate";

    // Both ends of the range are allowed; the table above refuses the nearest values outside it,
    // "0,09" and "15,01".
    for (const char* percent : {"0,1", "15"}) {
        input.indexationPercentDisplay = percent;
        EXPECT_TRUE(std::holds_alternative<Checked>(validate(input))) << percent;
    }
    // With a mode other than fixed_percent the percentage text is not checked, so leftover "abc"
    // neither blocks the form nor gives a value.
    input.indexationMode = "cbs_cpi";
    input.indexationPercentDisplay = "abc";
    EXPECT_FALSE(std::get<Checked>(validate(input)).indexationPercentBps);
}

}  // namespace
}  // namespace brevanto::ScheduleForm
