// The shell's rules on plain values: routes and window identifiers, the
// e-mail check and trimming of registration, the sync details' texts, the
// account monogram and the notification row's relative time.
#include <gtest/gtest.h>

#include <QLabel>
#include <QString>
#include <chrono>

#include "Screens/Navigation/NavigationRoutes.hpp"
#include "Screens/Shell/NotificationRowView.hpp"
#include "Screens/Shell/RegisterScreen.hpp"
#include "Screens/Shell/ShellChrome.hpp"
#include "Screens/Shell/SyncDetailScreen.hpp"
#include "Screens/Shell/TermsSections.hpp"

namespace brevanto::shell {
namespace {

// Runs the shell's plain functions on fixed inputs: text or a status goes in, and an optional, a
// string or a tone comes out, where an empty optional means there is nothing to give. The moment
// to count from is handed in, as a fixed `now` or a ManualClock, so relative times do not depend
// on the day of the run. One case builds a real NotificationRowView and reads its label, which
// needs the QApplication made before the tests start. No test relies on another having run.
TEST(NavigationRoutes, InvoiceLinksAndWindowIdentifiers) {
    EXPECT_EQ(invoiceIdOfLink(std::string("/invoices/f1")), "f1");
    EXPECT_EQ(invoiceIdOfLink(std::string("/invoices/")), "");
    EXPECT_FALSE(invoiceIdOfLink(std::string("invoices/f1")));
    EXPECT_FALSE(invoiceIdOfLink(std::string("/Invoices/f1")));
    EXPECT_FALSE(invoiceIdOfLink(std::nullopt));
    const InvoiceWindowID window{"f1"};
    EXPECT_EQ(window.encoded(), R"({"id":"f1"})");
    EXPECT_EQ(InvoiceWindowID::decoded(window.encoded()), window);
    EXPECT_FALSE(InvoiceWindowID::decoded(R"({"id":3})"));
    EXPECT_FALSE(InvoiceWindowID::decoded("nonsense"));
    EXPECT_FALSE(InvoiceWindowID::decoded(R"(["f1"])"));
    EXPECT_FALSE(InvoiceWindowID::decoded(R"({"id":"f1")"));
    EXPECT_FALSE(InvoiceWindowID::decoded(""));
    EXPECT_EQ(std::hash<InvoiceRoute>{}(InvoiceRoute{"a"}), std::hash<InvoiceRoute>{}(InvoiceRoute{"a"}));
    EXPECT_EQ(sidebarItemFromRaw("BTW-aangifte"), SidebarItem::btw);
    EXPECT_FALSE(sidebarItemFromRaw("btw"));
}

// Window identifiers as the program has always saved them (quotes, backslashes
// and control characters escaped, other text as UTF-8) still load, and a new
// one is written byte for byte the same.
TEST(NavigationRoutes, SavedWindowIdentifiersStillLoadAndAreWrittenTheSame) {
    struct Saved {
        const char* text;
        std::string id;
    };
    const Saved saved[] = {
        {R"({"id":"0b6c1f2e-5d1a-4c1e-9a51-2f7e1d3c4b5a"})", "0b6c1f2e-5d1a-4c1e-9a51-2f7e1d3c4b5a"},
        {R"({"id":"f\"1\\x\ny\t\u0001 café/1"})", "f\"1\\x\ny\t\x01 café/1"},
        {R"({"id":""})", ""},
    };
    for (const auto& route : saved) {
        const auto loaded = InvoiceWindowID::decoded(route.text);
        // Stops here on a refused text, since the next lines dereference the optional.
        ASSERT_TRUE(loaded) << route.text;
        EXPECT_EQ(loaded->id, route.id);
        EXPECT_EQ(loaded->encoded(), route.text);
    }
    // Written by hand or by another version: spaces, other members, escaped text.
    EXPECT_EQ(InvoiceWindowID::decoded(R"( { "x": 1, "id" : "caf\u00e9" } )"), InvoiceWindowID{"café"});
    // Bytes that are not UTF-8 are written as U+FFFD.
    EXPECT_EQ(InvoiceWindowID{"a\xff"}.encoded(), "{\"id\":\"a\xef\xbf\xbd\"}");
}

TEST(Registration, EmailCheckTrimsSpacesButNotLineBreaks) {
    // The no-break space U+00A0 goes along with spaces and tabs, while the line break in the next
    // case stays.
    EXPECT_EQ(trimSpaces(QStringLiteral(" \t a@b.nl\u00A0 ")), QStringLiteral("a@b.nl"));
    EXPECT_EQ(trimSpaces(QStringLiteral("a@b.nl\n")), QStringLiteral("a@b.nl\n"));
    EXPECT_FALSE(RegisterScreen::isEmailValid(QStringLiteral("a@b")));
    EXPECT_TRUE(RegisterScreen::isEmailValid(QStringLiteral("  a@b.nl  ")));
    // `.@` passes, so neither an order of the two signs nor text around them is asked for; `a@b`
    // fails for want of a dot.
    EXPECT_TRUE(RegisterScreen::isEmailValid(QStringLiteral(".@")));
    EXPECT_FALSE(RegisterScreen::isEmailValid(QStringLiteral("   ")));
}

TEST(SyncDetails, DiagnosticTexts) {
    EXPECT_EQ(SyncDetailScreen::cursorText(std::nullopt), QStringLiteral("geen"));
    EXPECT_EQ(SyncDetailScreen::cursorText(std::string(40, 'c')), QString(16, QLatin1Char('c')) + QStringLiteral("…"));
    // The ellipsis is added even when nothing was cut: five characters stay whole and still get
    // it, 40 are cut to 16.
    EXPECT_EQ(SyncDetailScreen::cursorText(std::string("abcde")), QStringLiteral("abcde…"));
    EXPECT_EQ(SyncDetailScreen::deviceIdText("6fe8fd3e-f380-4dcc-bdcb-85a4457136f4"), QStringLiteral("6fe8fd3e"));
    EXPECT_EQ(SyncDetailScreen::lastSyncText(std::nullopt), QStringLiteral("nog nooit"));
    // Text that is no timestamp reads the same as no sync at all.
    EXPECT_EQ(SyncDetailScreen::lastSyncText(std::string("gisteren")), QStringLiteral("nog nooit"));
    // Amsterdam's day and time, whatever the machine's zone.
    EXPECT_EQ(SyncDetailScreen::lastSyncText(std::string("2026-12-16T23:30:00Z")), QStringLiteral("17 dec 2026 om 00:30"));
    // Summer time adds two hours, 08:05 to 10:05, where December adds one and so moves 23:30 to
    // the next day. The fraction of a second is accepted and not shown.
    EXPECT_EQ(SyncDetailScreen::lastSyncText(std::string("2026-07-01T08:05:00.250Z")), QStringLiteral("1 jul 2026 om 10:05"));
}

TEST(AccountMenu, MonogramTones) {
    using ui::SemanticTone;
    // Synced gives an empty optional, not a neutral tone, so callers must handle having no tone.
    EXPECT_FALSE(monogramTone(SyncDisplayStatus::synced()));
    EXPECT_EQ(monogramTone(SyncDisplayStatus::offline(2)), SemanticTone::warn);
    EXPECT_EQ(monogramTone(SyncDisplayStatus::conflicts(1)), SemanticTone::warn);
    EXPECT_EQ(monogramTone(SyncDisplayStatus::failed("x", {})), SemanticTone::danger);
    EXPECT_EQ(monogramTone(SyncDisplayStatus::syncing()), SemanticTone::info);
    EXPECT_EQ(monogramTone(SyncDisplayStatus::waitingForServer()), SemanticTone::info);
}

TEST(NotificationRow, RelativeTimeWithAndWithoutFractions) {
    using namespace std::chrono;
    const auto now = sys_days{2026y / 12 / 17} + 10h;
    EXPECT_EQ(NotificationRowView::relativeTime("2026-12-17T09:55:00Z", now), QStringLiteral("5 min. geleden"));
    // This is 2 h 59 min 59.5 s before `now`, so the hours are rounded, not cut down to 2.
    EXPECT_EQ(NotificationRowView::relativeTime("2026-12-17T07:00:00.500Z", now), QStringLiteral("3 uur geleden"));
    EXPECT_EQ(NotificationRowView::relativeTime("2026-12-19T10:00:00Z", now), QStringLiteral("over 2 dagen"));
    EXPECT_EQ(NotificationRowView::relativeTime("gisteren", now), QString());
}

TEST(NotificationRow, SaysHowLongAgoByTheClockItIsGiven) {
    using namespace std::chrono;
    ManualClock clock(sys_days{2026y / 12 / 17} + 10h);
    AppNotificationRecord notification;
    notification.id = "n1";
    notification.title = "Welkom";
    notification.createdAt = "2026-12-17T09:55:00Z";
    // The row goes on reading this clock after construction, so the clock is declared first and
    // outlives it.
    NotificationRowView row(notification, clock);
    auto* time = row.findChild<QLabel*>(QStringLiteral("notificationTime"));
    ASSERT_TRUE(time);
    EXPECT_EQ(time->text(), QStringLiteral("5 min. geleden"));
    clock.advance(55min);
    // The clock now stands at 10:55, 60 minutes after creation, which is where the text goes over
    // from minutes to hours.
    row.refreshTime();
    EXPECT_EQ(time->text(), QStringLiteral("1 uur geleden"));
}

TEST(Terms, SixteenSectionsStableWithinARun) {
    const auto& sections = termsSections();
    ASSERT_EQ(sections.size(), 16u);
    EXPECT_EQ(sections.front().heading, QStringLiteral("Definities"));
    EXPECT_EQ(sections.back().heading, QStringLiteral("Contact"));
    // The same address means the list is built once and handed out by reference; `sections` must
    // stay a reference for this to hold.
    EXPECT_EQ(&termsSections(), &sections);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Starting at i + 1 compares each pair once and no section with itself: 120 pairs for 16
        // sections.
        for (std::size_t j = i + 1; j < sections.size(); ++j) EXPECT_NE(sections[i].id, sections[j].id);
    }
}

}  // namespace
}  // namespace brevanto::shell
