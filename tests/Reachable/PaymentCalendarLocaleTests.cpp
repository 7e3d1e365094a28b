// The payment sheet's calendar follows the organisation's date notation: the
// month grid's locale (its first weekday and its names) comes with the format.
#include <gtest/gtest.h>

#include <QLocale>

#include "Screens/Invoices/RegisterPaymentSheet.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::testing {
namespace {

class PaymentCalendarLocaleTest : public ui::test::ScreenTest {};

TEST_F(PaymentCalendarLocaleTest, TheGridLocaleFollowsTheOrganisationsDateFormat) {
    RegisterPaymentSheet sheet([] { return std::shared_ptr<const SyncAPIClient>(); }, [] {}, "inv-1", 12100, {});
    // Before the settings are read: Dutch.
    EXPECT_EQ(sheet.dateField()->gridLocale().name(), QStringLiteral("nl_NL"));
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"en-us", "en_US"}, {"en-gb", "en_GB"}, {"iso", "en_CA"}, {"nl", "nl_NL"}, {"xx", "nl_NL"}, {std::nullopt, "nl_NL"},
    };
    for (const auto& [format, locale] : cases) {
        SCOPED_TRACE(format.value_or("(none)"));
        sheet.setOrgDateFormat(format);
        EXPECT_EQ(sheet.dateField()->gridLocale().name(), QString::fromUtf8(locale));
    }
    sheet.setOrgDateFormat("en-us");
    EXPECT_EQ(sheet.dateField()->gridLocale().firstDayOfWeek(), Qt::Sunday);
    sheet.setOrgDateFormat("nl");
    EXPECT_EQ(sheet.dateField()->gridLocale().firstDayOfWeek(), Qt::Monday);
}

}  // namespace
}  // namespace brevanto::testing
