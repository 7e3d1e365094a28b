// The invoice statistics sheet against the stand-in server: the loaded
// statistics with the device ring and the activity chart, the failures with
// their texts, and the rules of the bounce rate and the device slices.
#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "Screens/Invoices/InvoiceStatsView.hpp"
#include "UI/AmountText.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/Card.hpp"
#include "UI/Charts.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/StandInServer.hpp"
#include "support/Waiting.hpp"

namespace brevanto::testing {
namespace {

// The tokens are issued for this id and the client is built with it, so both sides of a request
// speak of one device.
constexpr const char* kStatsDevice = "5c0e2b7a-1f3d-4a6b-9c8e-2d4f6a8b0c1e";
// Holds the invoice id that open() hands to the view; if one changes, the other has to follow, or
// the routes below no longer match the request.
constexpr const char* kStatsPath = "/api/native/v1/invoices/inv-7/stats";
namespace Colors = ui::BrevantoTokens::Colors;

// The baseline reply. Tests change single fields of a copy, so each value here is picked for a
// rule: mobile 0 must drop out of the ring, 0.295 sits just on a rounding edge, and one
// outstanding cent is already a debt.
nlohmann::json statsJson() {
    nlohmann::json days = nlohmann::json::array();
    // One count for each day, index 0 being 1 March. The zero days are there on purpose: they
    // still have to become points on the chart.
    const int sessions[] = {0, 2, 1, 4, 3, 0, 5, 2, 1, 0, 3, 6, 2, 1};
    for (int i = 0; i < 14; ++i) {
        char day[16];
        std::snprintf(day, sizeof day, "2025-03-%02d", i + 1);
        days.push_back({{"day", day}, {"sessions", sessions[i]}});
    }
    return {{"totalOpens", 1234},
            {"uniqueSessions", 17},
            {"deviceBreakdown", {{"desktop", 3}, {"tablet", 2}, {"mobile", 0}}},
            {"sessionsByDay", days},
            {"bounceRate", 0.295},
            {"mail", {{"delivered", 1}, {"opened", 1}, {"clicked", 0}, {"bounced", 0}}},
            {"mailTrackingAvailable", false},
            {"payment",
             {{"status", "partiallyPaid"},
              {"paidCents", 60500},
              {"outstandingCents", 1},
              {"method", "ideal"},
              {"paidAt", "2025-03-10"},
              {"payments", nlohmann::json::array()}}}};
}

class InvoiceStatsTest : public ui::test::ScreenTest {
protected:
    // Members are destroyed in reverse order, so the server, declared first, outlives the client
    // and the view that talk to it.
    StandInServer server;
    std::shared_ptr<InMemoryTokenStore> store = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<SyncAPIClient> client;
    std::unique_ptr<InvoiceStatsView> view;

    // The tokens are in the store before the client is built on it, so the first request can
    // already be signed in.
    void SetUp() override {
        ScreenTest::SetUp();
        const auto tokens = server.issueTokens("org-1", kStatsDevice);
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        client = std::make_shared<SyncAPIClient>(server.baseURL(), store, kStatsDevice, std::make_shared<CurlHTTPTransport>());
    }
    // The view goes while the client, the store and the server are still there.
    void TearDown() override { view.reset(); }

    // The reply must be in place before this call, since loading begins with construction. A
    // second call replaces the earlier view. A failed ASSERT in here leaves only this helper; the
    // calling test goes on.
    void open(std::optional<std::string> number = "F-2025-0007", std::string status = "sent") {
        view = std::make_unique<InvoiceStatsView>([c = client] { return c; }, "inv-7", std::move(number),
                                                  std::move(status));
        // Checked before show(): the load doesn't wait for the sheet to become visible.
        EXPECT_TRUE(view->isLoading());
        view->show();
        ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
        settle();
    }
    // Collects by label class, not by place on the sheet: all TokenLabels come first, then the
    // OneLineLabels. Ask it whether a text is there, never in what order.
    QStringList texts() const {
        QStringList all;
        for (auto* label : view->findChildren<ui::TokenLabel*>())
            if (label->isVisibleTo(view.get())) all << label->text();
        for (auto* label : view->findChildren<ui::OneLineLabel*>())
            if (label->isVisibleTo(view.get())) all << label->text();
        return all;
    }
    // Null when no child has the name, and also when the child isn't a T; the tests for absent
    // parts rest on this.
    template <typename T = QWidget>
    T* named(const char* name) const {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
};

TEST_F(InvoiceStatsTest, TheLoadedStatisticsShowEverySection) {
    server.route("GET", kStatsPath, [](const RecordedRequest&) { return StandInReply::json(200, statsJson()); });
    open();
    const QStringList shown = texts();
    for (const char* text : {"Factuur F-2025-0007", "Aantal opens", "1234", "Unieke sessies", "17", "Bounce-rate", "30%",
                             "gemiddeld", "Device", "Desktop · 3", "Tablet · 2", "Activiteit (14 dagen)", "Betaling",
                             "Openstaand"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    // A kind with no sessions gets no legend line either, not a line with a zero.
    EXPECT_FALSE(shown.contains(QStringLiteral("Mobiel · 0")));
    auto* donut = named<ui::DonutChart>("deviceChart");
    ASSERT_NE(donut, nullptr);
    ASSERT_EQ(donut->slices().size(), 2u);
    // Desktop comes first, so index 1 is the tablet slice.
    EXPECT_EQ(donut->slices()[1].color, &Colors::okDot);
    auto* chart = named<ui::AreaLineChart>("activityChart");
    ASSERT_NE(chart, nullptr);
    // Fourteen points from fourteen days, those without sessions included.
    EXPECT_EQ(chart->points().size(), 14u);
    EXPECT_EQ(named<ui::TokenLabel>("activityRange")->text(), ui::BrevantoFormat::displayDate("2025-03-01") +
                                                                   QStringLiteral(" – ") +
                                                                   ui::BrevantoFormat::displayDate("2025-03-14"));
    EXPECT_EQ(named<ui::TokenLabel>("paymentMethod")->text(),
              QStringLiteral("iDEAL · ") + ui::BrevantoFormat::displayDate("2025-03-10"));
    // One cent open is enough for the danger colour.
    EXPECT_EQ(named<ui::AmountText>("outstandingAmount")->textColor(), Colors::dangerFg.color());
    EXPECT_NE(named("mailTrackingNote"), nullptr);
    // The sheet fits the screen it opens on; the figures scroll.
    EXPECT_GE(view->width(), 480);
    EXPECT_LE(view->height(), view->screen()->availableSize().height());
    EXPECT_FALSE(shown.contains(QStringLiteral("· gemiddeld")));
    // Whole, Dutch counts on the activity axis.
    for (double tick : chart->ticks()) EXPECT_EQ(tick, std::round(tick));
    view->resize(640, 1320);  // the whole sheet in one picture
    grab(*view, "invoice-stats");
}

// Loading again keeps the figures on the sheet until the new ones are in;
// the same figures leave the sheet as it is, scroll included.
TEST_F(InvoiceStatsTest, LoadingAgainKeepsTheSheetAndItsScroll) {
    // The route captures this by reference, so the change to totalOpens further down reaches the
    // next load without a new route.
    nlohmann::json stats = statsJson();
    server.route("GET", kStatsPath, [&stats](const RecordedRequest&) { return StandInReply::json(200, stats); });
    open();
    // Low enough that the figures don't fit; without a scroll range the check on the scroll
    // position would prove nothing.
    view->resize(560, 680);
    settle();
    // A QPointer turns null when its widget is destroyed, which is how a rebuilt sheet gives
    // itself away even if the new chart has the same name.
    QPointer<QWidget> chart = named("activityChart");
    ASSERT_TRUE(chart);
    QScrollBar* bar = view->findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();

    // Holds the reply back so the sheet can be looked at in mid-load; otherwise the load might be
    // over before the checks.
    server.hold("GET", kStatsPath);
    view->load();
    settle();
    EXPECT_TRUE(view->isLoading());
    EXPECT_TRUE(chart) << "the figures made way for the spinner";
    server.release("GET", kStatsPath);
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    settle();
    EXPECT_TRUE(chart) << "the same figures were drawn again";
    EXPECT_EQ(bar->value(), scrolled);

    // The counterpart: keeping the sheet for equal figures must not keep it for different ones.
    stats["totalOpens"] = 1300;
    view->load();
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    settle();
    EXPECT_TRUE(texts().contains(QStringLiteral("1300")));
}

TEST_F(InvoiceStatsTest, NoNumberNoDevicesNoDaysAndNothingOutstanding) {
    nlohmann::json stats = statsJson();
    // A negative count is treated as none, so with two zeros beside it there is no ring at all.
    stats["deviceBreakdown"] = {{"desktop", 0}, {"tablet", -1}, {"mobile", 0}};
    stats["sessionsByDay"] = nlohmann::json::array();
    stats["payment"]["outstandingCents"] = 0;
    // The method is still "ideal", yet without a date the whole payment line stays away.
    stats["payment"].erase("paidAt");
    stats["mailTrackingAvailable"] = true;
    server.route("GET", kStatsPath, [stats](const RecordedRequest&) { return StandInReply::json(200, stats); });
    open(std::nullopt, "");
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Factuur —")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Nog geen data.")));
    EXPECT_EQ(named("deviceChart"), nullptr);
    EXPECT_EQ(named("activityRange"), nullptr);
    EXPECT_EQ(named("paymentMethod"), nullptr);
    EXPECT_EQ(named("mailTrackingNote"), nullptr);
    EXPECT_EQ(named<ui::AmountText>("outstandingAmount")->textColor(), Colors::okFg.color());
}

TEST_F(InvoiceStatsTest, FailuresSayWhatWentWrong) {
    // Only 404 and 429 have words of their own, and 429 reads the same with or without
    // Retry-After. The last case is a 200 whose count is a text: a reply that can't be decoded
    // ends in the general message, as a 500 does.
    const std::vector<std::pair<StandInReply, const char*>> cases = {
        {StandInReply::json(404, {{"error", "weg"}}), "Factuur niet gevonden op de server."},
        {StandInReply::json(429, {{"error", "rustig"}}).withHeader("Retry-After", "30"),
         "Te veel verzoeken. Probeer het over een moment opnieuw."},
        {StandInReply::json(429, {{"error", "rustig"}}), "Te veel verzoeken. Probeer het over een moment opnieuw."},
        {StandInReply::json(500, {{"error", "kapot"}}),
         "De statistieken konden niet worden geladen. Controleer je verbinding."},
        {StandInReply::json(403, {{"error", "nee"}}),
         "De statistieken konden niet worden geladen. Controleer je verbinding."},
        {StandInReply::json(200, {{"totalOpens", "veel"}}),
         "De statistieken konden niet worden geladen. Controleer je verbinding."},
    };
    for (const auto& [reply, expected] : cases) {
        server.enqueue("GET", kStatsPath, reply);
        open();
        EXPECT_EQ(view->errorMessage(), QString::fromUtf8(expected)) << expected;
        auto* alert = named("statsError");
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(texts().contains(QStringLiteral("Kan statistieken niet laden")));
        if (std::string_view(expected).starts_with("Te veel")) grab(*view, "invoice-stats-error");
    }
    // No connection at all.
    server.stop();
    open();
    EXPECT_EQ(view->errorMessage(), QStringLiteral("De statistieken konden niet worden geladen. Controleer je verbinding."));
}

// Halves round up: 0.125 is 12.5 and gives 13, 0.005 gives 1. The class follows the rounded
// percentage, not the rate: 0.295 becomes 30 and is "gemiddeld", while 0.2949 becomes 29 and stays
// "laag". From 60 it is "hoog".
TEST(InvoiceStatsRules, BounceRateAndItsClass) {
    const std::vector<std::tuple<double, std::int64_t, const char*>> cases = {
        {0.3, 30, "gemiddeld"}, {0.6, 60, "hoog"},  {0.295, 30, "gemiddeld"}, {0.2949, 29, "laag"},
        {0, 0, "laag"},         {0.125, 13, "laag"}, {0.005, 1, "laag"},       {1, 100, "hoog"},
    };
    for (const auto& [rate, percent, kind] : cases) {
        EXPECT_EQ(InvoiceStatsView::bouncePercent(rate), percent) << rate;
        EXPECT_EQ(InvoiceStatsView::bounceClass(percent), QString::fromUtf8(kind)) << rate;
    }
    // No percentage exists for these: infinity and NaN aren't numbers to round, and 1e300 times
    // 100 is far outside a 64-bit integer.
    for (double odd : {std::numeric_limits<double>::infinity(), std::nan(""), 1e300})
        EXPECT_EQ(InvoiceStatsView::bouncePercent(odd), std::nullopt);
}

TEST(InvoiceStatsRules, DeviceSlicesKeepOnlyCountedKinds) {
    InvoiceStats stats;
    stats.deviceBreakdown = {3, 2, 0};  // desktop, tablet, mobile
    auto slices = InvoiceStatsView::deviceSlices(stats);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].id, "desktop");
    EXPECT_EQ(slices[1].id, "tablet");
    EXPECT_EQ(slices[1].value, 2);
    // With the other kinds gone, mobile moves up to index 0 and keeps its own label and colour.
    stats.deviceBreakdown = {0, 0, 5};
    slices = InvoiceStatsView::deviceSlices(stats);
    ASSERT_EQ(slices.size(), 1u);
    EXPECT_EQ(slices[0].label, QStringLiteral("Mobiel"));
    EXPECT_EQ(slices[0].color, &Colors::warnDot);
    stats.deviceBreakdown = {0, -1, 0};
    EXPECT_TRUE(InvoiceStatsView::deviceSlices(stats).empty());
}

// The size is 640 by 820 at most, less 24 in width and 40 in height where the space is tight: 780
// high gives 740, 600 wide gives 576. The minimum of 480 by 420 wins over the space, so 400 by 300
// yields a sheet larger than what it was given.
TEST(InvoiceStatsRules, TheSheetFitsTheScreenAndTheWindowItOpensOver) {
    EXPECT_EQ(InvoiceStatsView::clampedSize({1920, 1080}), QSize(640, 820));
    // The main window's default size: "Sluiten" inside it.
    EXPECT_EQ(InvoiceStatsView::clampedSize({1200, 780}), QSize(640, 740));
    EXPECT_EQ(InvoiceStatsView::clampedSize({600, 700}), QSize(576, 660));
    EXPECT_EQ(InvoiceStatsView::clampedSize({400, 300}), QSize(480, 420));
}

// The step is rounded up to a whole, round number and the last tick reaches at least the highest
// value: for 9 in four steps, 2.25 becomes 5 and the axis ends at 10. With nothing counted the
// axis still runs from 0 to 4, so there is no empty range to divide by.
TEST(InvoiceStatsRules, TheActivityAxisCountsInWholeSteps) {
    struct Case {
        double high;
        std::vector<double> ticks;
    };
    const Case cases[] = {{1, {0, 1}}, {3, {0, 1, 2, 3}}, {6, {0, 2, 4, 6}}, {9, {0, 5, 10}}, {0, {0, 1, 2, 3, 4}}};
    for (const auto& c : cases) EXPECT_EQ(ui::axisTicks(0, c.high, 4, true), c.ticks) << c.high;
    // Without whole steps a small count would step by a quarter.
    EXPECT_EQ(ui::axisTicks(0, 1, 4), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
}

}  // namespace
}  // namespace brevanto::testing
