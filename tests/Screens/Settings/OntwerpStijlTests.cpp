// The design and style pane: the numbering rules, the financial patch and its saves.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "Screens/Settings/OntwerpStijlSettings.hpp"
#include "SettingsFixture.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"

namespace brevanto::testing {
namespace {

using json = nlohmann::json;
using Model = OntwerpStijlModel;

// Comparing parsed JSON makes key order irrelevant, while a key that is absent stays distinct from
// a key sent as null, which the clearing checks below depend on.
json bodyOf(const OrgSettingsPatch& patch) { return json::parse(encodeJSONText(patch)); }

// The filter runs on what is typed: it drops anything but letters and digits, upper-cases the rest
// and cuts at ten, so the twelve letters a to l end at J. Nothing usable gives an empty text, not
// the BRV fallback.
TEST(InvoiceNumbering, PrefixInputKeepsTenUpperCaseLettersAndNumbers) {
    EXPECT_EQ(Model::prefixInput("ab-12"), "AB12");
    EXPECT_EQ(Model::prefixInput("abcdefghijkl"), "ABCDEFGHIJ");
    // Upper-casing can lengthen the text, since ß becomes SS; the space and the underscore are
    // dropped.
    EXPECT_EQ(Model::prefixInput("çé ñ_ß"), "ÇÉÑSS");  // full upper-casing, Unicode letters
    EXPECT_EQ(Model::prefixInput("--"), "");
}

// The example has to show a number even while a field holds something unusable, so bad input falls
// back here instead of raising an error. The save checks in the next test judge the same kinds of
// input more strictly.
TEST(InvoiceNumbering, ExampleUsesFallbacksForWhatDoesNotRead) {
    struct Case {
        const char* prefix;
        const char* format;
        const char* sequence;
        std::int64_t padding;
        const char* expected;
    };
    // Padding is a minimum width: 7 with padding 2 gives 07, while 1000000 with padding 4 keeps
    // its seven digits. The prefix is filtered again, so "AB-" gives AB, and an empty one becomes
    // BRV. A negative sequence counts as 0, whereas text that does not read as a 64-bit number,
    // including one with a leading space, counts as 1.
    const Case cases[] = {
        {"BRV", "{PREFIX}-{YEAR}-{SEQ}", "1", 4, "BRV-2026-0001"},
        {"", "{PREFIX}-{YEAR}-{SEQ}", "1", 4, "BRV-2026-0001"},
        {"AB-", "{PREFIX}/{SEQ}", "7", 2, "AB/07"},
        {"BRV", "{YEAR}/{SEQ}", "42", 3, "2026/042"},
        {"BRV", "{PREFIX}{YEAR}", "5", 4, "BRV-2026-0005"},  // no {SEQ}: the default format
        {"BRV", "{SEQ}", "0", 4, "0000"},
        {"BRV", "{SEQ}", "-3", 4, "0000"},
        {"BRV", "{SEQ}", "abc", 4, "0001"},
        {"BRV", "{SEQ}", " 5", 4, "0001"},
        {"BRV", "{SEQ}", "+12", 4, "0012"},
        {"BRV", "{SEQ}", "1000000", 4, "1000000"},
        {"BRV", "{SEQ}", "99999999999999999999", 4, "0001"},
    };
    for (const auto& c : cases) {
        Model::Values values;
        values.invoicePrefix = c.prefix;
        values.invoiceTemplate = c.format;
        values.nextInvoiceNum = c.sequence;
        values.invoiceSeqPadding = c.padding;
        // The year is an argument, so the expected texts do not depend on the clock.
        EXPECT_EQ(Model::invoiceNumberExample(values, 2026), c.expected) << c.format << " " << c.sequence;
    }
}

// The row stores the last number used and the field shows the next one, so 41 is shown as 42 and a
// typed 25 is sent as 24. A field that fails its check is left out of the patch with its own
// error, and the valid fields still go.
TEST(InvoiceNumbering, SaveChecksSendValidValuesAndReportTheRest) {
    OrgSettingsRecord row;
    row.invoiceSeqNum = 41;
    row.invoicePrefix = "AB-";
    auto values = Model::valuesOf(row);
    EXPECT_EQ(values.nextInvoiceNum, "42");
    // The stored dash survives loading. Filtering it here would make the field differ from the row
    // and send a prefix nobody edited.
    EXPECT_EQ(values.invoicePrefix, "AB-");
    EXPECT_EQ(bodyOf(Model::check(values, row).patch), json::object());  // loading sends nothing

    values.nextInvoiceNum = "25";
    values.invoiceTemplate = "{PREFIX}{YEAR}";
    values.vatRateDefault = 9;
    auto checked = Model::check(values, row);
    // The template without {SEQ} is missing from the body, yet the sequence number and the VAT
    // rate beside it are sent.
    EXPECT_EQ(bodyOf(checked.patch), (json{{"invoiceSeqNum", 24}, {"vatRateDefault", 9}}));
    EXPECT_EQ(checked.templateError, "Format moet {SEQ} bevatten.");
    EXPECT_FALSE(checked.seqError);

    for (const char* bad : {"0", "-3", "abc", ""}) {
        // Starting from the row again leaves the sequence as the one changed field, so an empty
        // patch proves that the bad number was held back.
        values = Model::valuesOf(row);
        values.nextInvoiceNum = bad;
        checked = Model::check(values, row);
        // 0 and -3 do read as numbers but lie below 1; they share one sentence with text that is
        // no number at all.
        EXPECT_EQ(checked.seqError, QString::fromUtf8("Volgnummer moet een getal ≥ 1 zijn.")) << bad;
        EXPECT_TRUE(checked.patch.isEmpty()) << bad;
    }
    // A number no 64-bit field holds is refused as too large, not as no number.
    for (const char* huge : {"99999999999999999999", "+9223372036854775808"}) {
        values = Model::valuesOf(row);
        // The second value is one above the largest signed 64-bit number, 9223372036854775807, so
        // it tests the exact edge and a leading plus sign at once.
        values.nextInvoiceNum = huge;
        checked = Model::check(values, row);
        EXPECT_EQ(checked.seqError, QStringLiteral("Volgnummer is te groot.")) << huge;
        EXPECT_TRUE(checked.patch.isEmpty()) << huge;
    }
    // `checked` still holds the last round of the loop, where the prefix was the row's "AB-": a
    // refused sequence number does not mark the prefix as wrong.
    EXPECT_FALSE(checked.prefixError);
    // A row without a prefix: the field shows BRV and the next save sends it.
    OrgSettingsRecord bare;
    values = Model::valuesOf(bare);
    values.paymentTermsDays = 14;
    EXPECT_EQ(bodyOf(Model::check(values, bare).patch), (json{{"invoicePrefix", "BRV"}, {"paymentTermsDays", 14}}));
    // Emptying the field takes the prefix out of the patch, but the payment term edited along with
    // it still goes.
    values.invoicePrefix = "";
    EXPECT_EQ(bodyOf(Model::check(values, bare).patch), (json{{"paymentTermsDays", 14}}));
    // The emptied prefix is not sent, and the pane says so.
    EXPECT_EQ(Model::check(values, bare).prefixError, Model::kPrefixEmpty);
}

// Rates are stored as whole cents and edited as Dutch text, so 8550 is shown as 85,50. The field
// is parsed back to cents before it is compared with the row, which is why another spelling of the
// same amount sends nothing.
TEST(FinancialDefaults, HourlyRateAndFooter) {
    OrgSettingsRecord row;
    row.invoicePrefix = "BRV";
    row.defaultHourlyRate = 8550;
    row.footerText = "KvK 123";
    auto values = Model::valuesOf(row);
    EXPECT_EQ(values.hourlyRateText, "85,50");
    EXPECT_EQ(Model::hourlyRateText(5), "0,05");
    // Zero is shown as an empty field, and an empty field is saved as null. The check with the
    // `zero` row further down follows from this.
    EXPECT_EQ(Model::hourlyRateText(0), "");
    // A comma marks the decimals and makes the dot a thousands separator, so 1.234,56 is 123456
    // cents. Without a comma the dot in 12.3 is the decimal mark and gives 1230. 85.5 and 85,50
    // both come to the stored 8550 and drop out; a blank field clears the rate with an explicit
    // null.
    const std::pair<const char*, json> rates[] = {
        {"90", {{"defaultHourlyRate", 9000}}},     {"12.3", {{"defaultHourlyRate", 1230}}},
        {"85.5", json::object()},
        {"85,50", json::object()},                 {"", {{"defaultHourlyRate", nullptr}}},
        {"   ", {{"defaultHourlyRate", nullptr}}}, {"1.234,56", {{"defaultHourlyRate", 123456}}},
        {",50", {{"defaultHourlyRate", 50}}},
    };
    for (const auto& [text, expected] : rates) {
        // Each text starts from the stored row, so an earlier rate cannot leak into the next body.
        values = Model::valuesOf(row);
        values.hourlyRateText = text;
        const auto checked = Model::check(values, row);
        EXPECT_EQ(bodyOf(checked.patch), expected) << '"' << text << '"';
        EXPECT_EQ(checked.hourlyRateError, std::nullopt) << '"' << text << '"';
    }
    // A refused rate leaves the stored one as it is, and the field says why.
    const std::pair<const char*, const char*> refused[] = {
        {"abc", "Standaard uurtarief is geen getal. Schrijf het als 1.234,56."},
        {"1e3", "Standaard uurtarief is geen getal. Schrijf het als 1.234,56."},
        {"-5", "Standaard uurtarief kan niet negatief zijn."},
        {"99999999999999999999", "Standaard uurtarief is te groot: hoogstens 999.999.999,99."},
    };
    for (const auto& [text, message] : refused) {
        values = Model::valuesOf(row);
        values.hourlyRateText = text;
        const auto checked = Model::check(values, row);
        // A refused text must not look like a cleared one: the body has no defaultHourlyRate key
        // at all, where a blank field would send null.
        EXPECT_EQ(bodyOf(checked.patch), json::object()) << '"' << text << '"';
        EXPECT_EQ(checked.hourlyRateError, QString::fromUtf8(message)) << '"' << text << '"';
    }
    OrgSettingsRecord zero;
    zero.invoicePrefix = "BRV";
    // A stored 0 loads as an empty field, which means null, so this row differs from its own
    // values and the first check sends the null without any edit.
    zero.defaultHourlyRate = 0;
    EXPECT_EQ(bodyOf(Model::check(Model::valuesOf(zero), zero).patch), (json{{"defaultHourlyRate", nullptr}}));

    values = Model::valuesOf(row);
    // A footer of white space alone is not sent, so it does not wipe the stored text.
    values.footerText = " \n ";
    EXPECT_EQ(bodyOf(Model::check(values, row).patch), json::object());
    // A footer with content is compared and sent as typed: the single trailing line break counts
    // as a change and is not trimmed away.
    values.footerText = "KvK 123\n";
    EXPECT_EQ(bodyOf(Model::check(values, row).patch), (json{{"footerText", "KvK 123\n"}}));
}

// The sentence is built from the keys present in the patch. An empty patch has no field to name
// and gives the general text.
TEST(OntwerpStijlFailure, NamesTheFieldsThatWereNotSaved) {
    OrgSettingsPatch patch;
    EXPECT_EQ(Model::saveFailedText(patch), Model::kSaveFailed);
    patch.defaultHourlyRate = Patch<std::int64_t>::null();  // a cleared rate counts as sent
    EXPECT_EQ(Model::saveFailedText(patch),
              QStringLiteral("Standaard uurtarief is niet opgeslagen. Controleer je verbinding en probeer het opnieuw."));
    // The fields are named in the model's own order, not in the order they were set: Prefix comes
    // before the rate that was set first. More than one field also turns "is" into "zijn" and puts
    // "en" before the last name.
    patch.invoicePrefix = "AB";
    patch.googleFontsEnabled = true;
    EXPECT_EQ(Model::saveFailedText(patch),
              QStringLiteral("Prefix, Standaard uurtarief en Google Fonts inschakelen zijn niet opgeslagen. Controleer "
                             "je verbinding en probeer het opnieuw."));
}

// `shown` owns the window and with it the pane, so the reference from pane() is valid until
// `shown` is replaced or the fixture ends.
class OntwerpStijlTest : public SettingsTest {
protected:
    std::unique_ptr<SettingsRootView> shown;
    OntwerpStijlScreen& pane() {
        shown = window(SettingsPane::ontwerp);
        shown->show();
        auto* screen = dynamic_cast<OntwerpStijlScreen*>(shown->detailRoot());
        // ASSERT_NE returns without a value and does not compile in a function that returns a
        // reference, hence the EXPECT.
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
};

// One pane goes through a success and three kinds of failure in a row. The steps build on each
// other: a value that failed to save stays pending and turns up in a later request.
TEST_F(OntwerpStijlTest, PaymentTermSendsOneKeyAndFailuresShowTheirTexts) {
    auto& screen = pane();
    OrgSettingsRecord row;
    row.id = "settings-1";
    row.invoicePrefix = "BRV";
    screen.model().deliver(row);
    EXPECT_EQ(timers.fireAll(), 0);  // the row equals the starting values
    screen.termsPicker()->pick(1);   // 14 dagen
    EXPECT_EQ(timers.fireAll(), 1);
    ASSERT_TRUE(server.waitForReplies("PATCH", kOrgSettingsPath, 1));
    // The server having replied does not mean the pane has handled the reply, so the autosave is
    // awaited too before the next edit.
    ASSERT_TRUE(waitUntil([&] { return !shown->designAutosave().isSaving(); }));
    EXPECT_EQ(patches(), (std::vector<json>{{{"paymentTermsDays", 14}}}));
    grab(*shown, "settings-design");

    // The reply has to be queued before fireAll, which is what starts the save.
    server.enqueue("PATCH", kOrgSettingsPath, StandInReply::json(429, json::object()));
    screen.vatPicker()->pick(1);
    timers.fireAll();
    ASSERT_TRUE(waitUntil([&] { return screen.shownError().has_value(); }));
    EXPECT_EQ(screen.shownError(), "Te veel wijzigingen achter elkaar. Wacht even en probeer opnieuw.");
    // For this status the pane shows the server's own sentence unchanged, unlike the 429 above,
    // which gets the pane's text.
    server.enqueue("PATCH", kOrgSettingsPath, StandInReply::json(422, {{"error", "Ongeldig BTW-tarief"}}));
    screen.vatPicker()->pick(0);
    timers.fireAll();
    // An error is already on show from the 429, so waiting for just any error would pass too
    // early; the wait is for this exact text.
    ASSERT_TRUE(waitUntil([&] { return screen.shownError() == "Ongeldig BTW-tarief"; }));
    // Any other failure names what was not saved (the refused rate goes again, with the new term).
    server.enqueue("PATCH", kOrgSettingsPath, StandInReply::json(500, json::object()));
    screen.termsPicker()->pick(3);  // 60 dagen
    timers.fireAll();
    ASSERT_TRUE(waitUntil([&] { return screen.shownError() && *screen.shownError() != "Ongeldig BTW-tarief"; }));
    // The VAT rate refused with 422 was never taken as saved, so it still differs from the row and
    // goes along with the 60 days.
    EXPECT_EQ(patches().back(), (json{{"paymentTermsDays", 60}, {"vatRateDefault", 0}}));
    EXPECT_EQ(screen.shownError(), QStringLiteral("Standaard BTW en Betaaltermijn zijn niet opgeslagen. Controleer je "
                                                  "verbinding en probeer het opnieuw."));

    auto* prefix = screen.prefixField()->lineEdit();
    prefix->setText("ab-12");
    // QLineEdit emits textEdited for typing but not for setText, so the signal is sent by hand to
    // run the pane's input filter.
    emit prefix->textEdited(prefix->text());
    EXPECT_EQ(screen.prefixField()->text(), "AB12");
    // The first five characters are compared, as the year that follows is not fixed by this test.
    EXPECT_EQ(screen.exampleText().left(5), "AB12-");
}

TEST_F(OntwerpStijlTest, TheTemplatesSectionEmbedsTheListAndOpensTheWebDesigner) {
    // `this->` is needed because the new variable hides the fixture's method of the same name.
    auto environment = this->environment();
    QPointer<QWidget> list;
    // The factory must be in the environment before the window is built, since the pane calls it
    // during construction. The parent owns the label; the QPointer merely watches it and proves
    // that the factory ran.
    environment.makeTemplatesList = [&list](QWidget* parent) {
        auto* made = new QLabel(QStringLiteral("Standaard factuur · Creditnota"), parent);
        made->setObjectName(QStringLiteral("templatesList"));
        list = made;
        return made;
    };
    shown = std::make_unique<SettingsRootView>(std::move(environment), nullptr, SettingsPane::ontwerp);
    shown->resize(900, 640);
    shown->show();
    auto* screen = dynamic_cast<OntwerpStijlScreen*>(shown->detailRoot());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(list);
    EXPECT_EQ(screen->templatesList(), list.data());
    // isAncestorOf also requires the same window, so a list opened as a separate window would fail
    // here.
    EXPECT_TRUE(screen->isAncestorOf(list));
    screen->designerButton()->click();
    finishWebSession(false);  // a failed request shows nothing
    // The click asked for the designer's page once, even though the request then failed.
    EXPECT_EQ(webPages, (std::vector<std::string>{"/instellingen/ontwerp"}));
    EXPECT_FALSE(screen->shownError());
    // Scrolling each area to its end brings the bottom of the pane into the picture.
    for (auto* area : screen->findChildren<QScrollArea*>()) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    }
    grab(*shown, "settings-design-templates");
}

}  // namespace
}  // namespace brevanto::testing
