// The dashboard as a person sees it: a signed-in environment on a real
// database against the stand-in server, with the summary and briefing routes
// scripted. Loads, the reload at the end of a sync pass, failures that keep
// the last server figures, offline, the attention list's states, the new
// draft and the rows' navigation.
#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QAbstractButton>
#include <QTest>

#include <mutex>
#include <nlohmann/json.hpp>

#include "App/AppLock.hpp"
#include "App/BackgroundServices.hpp"
#include "App/EnvironmentFixture.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Screens/Dashboard/DashboardScreen.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Support/Calendar.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/Card.hpp"
#include "UI/Charts.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/ManualTimers.hpp"

namespace brevanto::testing {
namespace {

using Model = DashboardScreenModel;
// The fixture scripts its replies on these two paths, and the load counts, the holds and idle()
// use the same constants, so a count or a hold refers to the route that is scripted.
constexpr const char* kSummaryPath = "/api/native/v1/dashboard/summary";
constexpr const char* kBriefingPath = "/api/native/v1/dashboard/briefing";

// Stands in for the real navigation: it notes what the screen asks to open and shows nothing. The
// two make functions hand back a new widget without a parent, so the caller has to take ownership
// of it.
class RecordingNavigator final : public Navigator {
public:
    void openInvoiceWindow(const InvoiceWindowID&) override {}
    void openSettingsWindow(const std::optional<std::string>&) override {}
    void pushInvoiceEditor(QWidget*, const InvoiceRoute& route) override { editors.push_back(route.id); }
    void presentInvoiceSheet(QWidget*, const InvoiceRoute&) override {}
    void presentIncomingInvoiceSheet(QWidget*, const IncomingInvoiceRecord&) override {}
    QWidget* makeInvoiceEditor(const std::string&) override { return new QWidget; }
    QWidget* makeOrgSwitcher() override { return new QWidget; }
    // The navigator takes over the screen it is given. Nothing here shows it or puts it under a
    // parent, so it is deleted at once and only the title is kept.
    void push(QWidget*, QWidget* screen, const std::string& title) override {
        pushed.push_back(title);
        delete screen;
    }
    // Both lists keep the order of the calls, repeats included, so comparing a whole list also
    // shows a navigation that came twice or in the wrong order.
    std::vector<std::string> editors, pushed;
};

// Without a number the invoiceNumber key is left out altogether rather than sent as null; the row
// then shows a dash in its place. Each invoice is 121000 cents, so the two in briefingJson() add
// up to the 242000 of overdueCents in the summary.
nlohmann::json overdueJson(const std::string& id, std::optional<std::string> number, int days) {
    nlohmann::json invoice = {{"invoiceId", id}, {"customerName", "Studio " + id}, {"outstandingCents", 121000},
                              {"daysOverdue", days}};
    if (number) invoice["invoiceNumber"] = *number;
    return invoice;
}

// The amounts start over after eight months, and the month text is "2025-0" plus the number, so it
// is a real month only up to nine: 10 would give "2025-010". The default of six ends in June with
// 990000, the same amount as revenueThisMonthCents.
nlohmann::json summaryJson(int months = 6) {
    nlohmann::json revenue = nlohmann::json::array();
    const std::int64_t cents[] = {412000, 655000, 538000, 720000, 801500, 990000, 640000, 700000};
    for (int i = 0; i < months; ++i) {
        revenue.push_back({{"month", "2025-0" + std::to_string(i + 1)}, {"totalCents", cents[i % 8]}});
    }
    // The figures agree with each other: 2000000 at the bank less 500000 and 250000 gives the
    // 1250000 free to spend. The three counts at the end, 4, 2 and 1, each differ, so a row that
    // takes the wrong one is noticed.
    return {{"serverTime", "2025-06-14T10:00:00Z"},
            {"revenueThisMonthCents", 990000},
            {"outstandingCents", 420000},
            {"outstandingCount", 5},
            {"overdueCents", 242000},
            {"overdueCount", 2},
            {"recentActivity", nlohmann::json::array()},
            {"vrijTeBestedenCents", 1250000},
            {"vrijTeBestedenBeschikbaar", true},
            {"vrijTeBestedenOpbouw", {{"banksaldoCents", 2000000}, {"btwSchuldCents", 500000}, {"ibReserveCents", 250000}}},
            {"margePercent", 38.4},
            {"winstDezeMaandCents", 380000},
            {"unmatchedTransactionCount", 4},
            {"miraboNewCount", 2},
            {"missingInvoiceCount", 1},
            {"revenueByMonth", revenue}};
}

// overdueCount is 3 while two invoices are listed, which is what calls up the row for the rest.
// The second invoice has no number and is one day late, for the dash and the singular, and the
// insight carries a tag that has to stay visible as text.
nlohmann::json briefingJson() {
    return {{"enabled", true},
            {"kickerLine", "Week 24 · zaterdag"},
            {"greetingTitle", "Goedemiddag, Sanne"},
            {"insight", "Twee facturen staan open over de vervaldatum; samen €2.420. <b>Geen HTML</b>."},
            {"narrativeSource", "qwen"},
            {"revenueDeltaPercent", 12.5},
            {"overdueCount", 3},
            {"overdueInvoices", {overdueJson("inv-1", "F-2025-0012", 12), overdueJson("inv-2", std::nullopt, 1)}},
            {"hasAnyInvoice", true}};
}

struct DashboardScreenTest : EnvironmentTest {
    DashboardScreenTest() {
        // Set here because signedIn() builds the environment through make(), after the constructor
        // has run. The dashboard's local figures come from rows that seedLocalInvoice() writes to
        // the database.
        realRepositories = true;
        BackgroundServices::Dependencies d;
        d.authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
        // The tests open no browser: the stub does nothing and reports that the address was not
        // opened.
        d.openURL = [](const std::string&) { return false; };
        services = std::make_unique<BackgroundServices>(std::move(d));
        // The handler reads the status and the body when a request comes in, not when the route is
        // set up, so setSummary() changes the next reply in the middle of a test. A status other
        // than 200 sends an error body and leaves the stored figures unread.
        server.route("GET", kSummaryPath, [this](const RecordedRequest&) {
            std::lock_guard lock(replyMutex);
            return summaryStatus == 200 ? StandInReply::json(200, summary)
                                        : StandInReply::json(summaryStatus, {{"error", "kapot"}});
        });
        server.route("GET", kBriefingPath, [this](const RecordedRequest&) {
            std::lock_guard lock(replyMutex);
            return briefingStatus == 200 ? StandInReply::json(200, briefing)
                                         : StandInReply::json(briefingStatus, {{"error", "kapot"}});
        });
    }
    // The screen goes before the context it was built from, and both go while the services that
    // the context refers to still exist.
    ~DashboardScreenTest() override {
        screen.reset();
        context_.reset();
    }

    // Status and body change under one lock, so a request cannot get the new status with the old
    // body. The body falls back to the standard figures when left out: setSummary(500) also puts
    // back summaryJson(), and a test with its own figures has to pass them again with the 200.
    void setSummary(int status, nlohmann::json body = summaryJson()) {
        std::lock_guard lock(replyMutex);
        summaryStatus = status;
        summary = std::move(body);
    }
    void setBriefing(int status, nlohmann::json body = briefingJson()) {
        std::lock_guard lock(replyMutex);
        briefingStatus = status;
        briefing = std::move(body);
    }

    // Leaves an environment that is signed in and has no sync pass running. The last wait matters
    // for the tests that count loads: a pass that ended after the dashboard opened would start a
    // reload of its own. Replies for the first load have to be set before open().
    AppEnvironment& signedIn() {
        auto& env = make();
        storeSignedInPair();
        EXPECT_TRUE(await([&](auto done) { env.bootstrap(done); }));
        EXPECT_TRUE(waitUntil([&] { return signedInAndSynced(); }));
        EXPECT_TRUE(waitUntil([&] { return env.syncStatus().kind() != SyncDisplayStatus::Case::syncing; }));
        return env;
    }

    // A sent invoice of today in the local database, so the local figures show.
    void seedLocalInvoice(std::int64_t cents) {
        // Needs the environment that signedIn() made. The ASSERT leaves only this helper when it
        // fails, not the test that called it, though the test is still marked as failed.
        auto invoices = environment->invoices();
        ASSERT_TRUE(invoices);
        const std::string id = invoices->createDraft("org-1", std::nullopt).id;
        // Dated today by the Amsterdam calendar, so the amount falls in the current month and
        // counts as this month's revenue as well as an open amount.
        const std::string today = amsterdamDayString(std::chrono::system_clock::now());
        // A row of this device alone: the server never hears of the draft, so
        // no pass brings its version back over the figures written here.
        environment->database()->write([&](DatabaseConnection& c) {
            // Subtotal and total get the same amount, so a local tile shows the same figure
            // whichever of the two it is based on: 50000 cents gives 500 euros for revenue and for
            // the open amount alike.
            c.execute("UPDATE draft_invoice SET status = 'sent', subtotal_cents = ?, total_cents = ?, issue_date = ?, "
                      "invoice_number = 'F-2025-0001', sync_state = 'synced' WHERE id = ?",
                      {cents, cents, today, id});
            c.execute("DELETE FROM outbox_change WHERE entity_id = ?", {id});
        });
    }

    // Opens the dashboard and waits for its first loads.
    DashboardScreen& open(QSize size = {960, 1500}, DashboardDestinations destinations = {}) {
        // The context stays a member because the screen is built from it, and it refers to the
        // environment, the services and the navigator instead of owning them. signedIn() has to
        // run first, as the environment is dereferenced here.
        context_ = std::make_unique<ScreenContext>(ScreenContext{*environment, *services, navigator});
        screen = std::make_unique<DashboardScreen>(DashboardEnvironment::fromContext(*context_), std::move(destinations));
        screen->resize(size);
        screen->show();
        // idle() looks at the model and the server, not at the widgets. The extra time after it
        // lets the widgets catch up before a test reads their texts or positions.
        EXPECT_TRUE(waitUntil([&] { return idle(); }));
        letTimePass();
        return *screen;
    }

    // No load of the screen is waiting for the server.
    bool idle() {
        // The check for more than zero is needed because before the first request both counts are
        // 0 and would be equal. After that, two briefing requests with one still unanswered give 2
        // against 1, so the screen is not idle yet.
        return !screen->model().isLoading() && !screen->model().isStarting() &&
               server.count("GET", kBriefingPath) > 0 &&
               server.count("GET", kBriefingPath) == answered(kBriefingPath);
    }
    // A request counts as answered once it has a reply status, and a 500 is a status too, so
    // idle() also comes true in the tests where the server fails. A held request keeps status 0.
    std::size_t answered(const char* path) {
        std::size_t n = 0;
        for (const auto& request : server.requests("GET", path)) n += request.replyStatus != 0 ? 1 : 0;
        return n;
    }

    // Takes just the labels that are not hidden themselves or through a parent below the screen.
    // All token labels come before the one-line labels, so the list does not follow the layout;
    // the tests ask whether it contains a text, not where.
    QStringList texts(QWidget* in) const {
        QStringList all;
        for (auto* label : in->findChildren<ui::TokenLabel*>())
            if (label->isVisibleTo(screen.get())) all << label->text();
        for (auto* label : in->findChildren<ui::OneLineLabel*>())
            if (label->isVisibleTo(screen.get())) all << label->text();
        return all;
    }
    // Finds widgets by type and object name and leaves out the hidden ones, so an empty list means
    // "not shown", whether the widget is hidden or gone. With value(0) a missing widget gives a
    // null pointer instead of an index error. The pointers are plain ones: after a reload use them
    // only through a QPointer or look them up again.
    template <typename T = QWidget>
    QList<T*> named(QWidget* in, const char* name) const {
        QList<T*> found;
        for (T* widget : in->findChildren<T*>(QString::fromLatin1(name)))
            if (widget->isVisibleTo(screen.get())) found << widget;
        return found;
    }
    QStringList tileValues() const {
        // The values come in the order of the tiles: revenue, open amount, free to spend and
        // margin. Tests pick them by position, so value(2) is the amount free to spend.
        QStringList values;
        for (auto* label : named<ui::OneLineLabel>(screen->financialStatusSection(), "tileValue")) values << label->text();
        return values;
    }
    // Counts the requests that reached the server, also the ones still held or answered with an
    // error. Tests take the count before an action and compare afterwards, as the totals include
    // the loads of the start.
    std::size_t loads(const char* path) const { return server.count("GET", path); }

    // The screen keeps the size it is given here, so checks after a call see the layout of that
    // size: the two tile columns are checked on the 560 wide pane that the call before left
    // behind.
    void keep(const std::string& name, QSize size = {960, 1500}) {
        screen->resize(size);
        letTimePass();
        ui::test::ScreenTest::grab(*screen, name);
    }

    // Guards the two bodies and the two statuses below, which the setters write and the route
    // handlers read.
    std::mutex replyMutex;
    nlohmann::json summary = summaryJson();
    nlohmann::json briefing = briefingJson();
    int summaryStatus = 200;
    int briefingStatus = 200;
    RecordingNavigator navigator;
    // Timers a test fires by hand; they outlive the screen that uses them.
    test::ManualTimers timers;
    std::unique_ptr<BackgroundServices> services;
    std::unique_ptr<ScreenContext> context_;
    std::unique_ptr<DashboardScreen> screen;
};

TEST_F(DashboardScreenTest, AFullDashboardShowsBriefingTilesChartAndRows) {
    signedIn();
    // The local 50000 differs from the server's 990000 and 420000, so the tile values further down
    // show which source was used.
    seedLocalInvoice(50000);
    auto& dashboard = open();
    const Model& model = dashboard.model();
    ASSERT_TRUE(model.remoteSummary());
    ASSERT_TRUE(model.briefing());
    EXPECT_TRUE(model.usesRemoteSummary());

    // The briefing, with the server's texts as plain text.
    const QStringList briefing = texts(dashboard.briefingCard());
    EXPECT_TRUE(briefing.contains(QStringLiteral("Goedemiddag, Sanne")));
    EXPECT_TRUE(briefing.contains(QStringLiteral("Week 24 · zaterdag")));
    // With the text format fixed to plain, the tag in the insight is shown as written. Automatic
    // detection could take it for markup and make the word bold.
    for (auto* label : dashboard.briefingCard()->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(dashboard.offlineNote()->isHidden());
    EXPECT_TRUE(dashboard.loadingLine()->isHidden());

    // The tiles take the server's figures, four in a row.
    EXPECT_EQ(dashboard.tileColumns(), 4);
    EXPECT_EQ(tileValues(), (QStringList{ui::BrevantoFormat::euroCompact(990000), ui::BrevantoFormat::euroCompact(420000),
                                        ui::BrevantoFormat::euroCompact(1250000), ui::BrevantoFormat::percentage(38.4)}));
    // One tile carries a change against last month. Its 12.5 comes from the briefing, not from the
    // summary, and is written with a decimal comma.
    const auto deltas = named<ui::TokenLabel>(dashboard.financialStatusSection(), "tileDelta");
    ASSERT_EQ(deltas.size(), 1);
    EXPECT_EQ(deltas[0]->text(), QStringLiteral("▲ 12,5% vs vorige maand"));
    EXPECT_EQ(named(dashboard.financialStatusSection(), "tileSparkline").size(), 1);
    for (auto* tile : named(dashboard.financialStatusSection(), "financeTile"))
        EXPECT_GE(tile->height(), Model::financeTileHeight);

    // Six months of the server's series, each point read out by name.
    const auto charts = named<ui::AreaLineChart>(dashboard.revenueChartSection(), "revenueChart");
    ASSERT_EQ(charts.size(), 1);
    ASSERT_EQ(charts[0]->points().size(), 6u);
    // Index 2 is "2025-03", shown under its short name. The element for assistive technology uses
    // the full month name with the amount, as for January below.
    EXPECT_EQ(charts[0]->points()[2].label, QStringLiteral("mrt"));
    EXPECT_EQ(charts[0]->pointElements()[0]->accessibleName(),
              QStringLiteral("januari: ") + ui::BrevantoFormat::euro(412000));
    // The six amounts, 412000, 655000, 538000, 720000, 801500 and 990000, add up to 4116500 cents;
    // divided by six that is 686083 whole cents.
    EXPECT_EQ(named<ui::TokenLabel>(dashboard.revenueChartSection(), "revenueAverage")[0]->text(),
              QStringLiteral("Gem. ") + ui::BrevantoFormat::euro(686083) + QStringLiteral(" / maand"));

    // Two listed of three overdue, the more row, and the three count rows.
    QStringList rowIds;
    for (auto* row : named(dashboard.attentionSection(), "attentionRow")) rowIds << row->property("rowId").toString();
    // The order is part of the check: the listed invoices, the row for the rest because 3 is more
    // than the 2 listed, and then the bank, inbox and missing counts.
    EXPECT_EQ(rowIds, (QStringList{"overdue-inv-1", "overdue-inv-2", "overdue-more", "bank", "mirabo", "missing"}));
    // Separators stand between rows and not after the last one, so six rows have five.
    EXPECT_EQ(named(dashboard.attentionSection(), "attentionSeparator").size(), rowIds.size() - 1);
    const QStringList rows = texts(dashboard.attentionSection());
    for (const char* text : {"Studio inv-1", "F-2025-0012 · 12 dagen te laat", "— · 1 dag te laat",
                             "Toon alle 3 achterstallige facturen", "4 open banktransacties",
                             "2 inkomende facturen te verwerken", "1 ontbrekende facturen"})
        EXPECT_TRUE(rows.contains(QString::fromUtf8(text))) << text;

    // The disclosure folds open and away again.
    auto* info = named<QAbstractButton>(dashboard.briefingCard(), "aiDisclosureButton").value(0);
    ASSERT_NE(info, nullptr);
    info->click();
    letTimePass();
    const auto explanation = named<ui::TokenLabel>(dashboard.briefingCard(), "aiDisclosure");
    ASSERT_EQ(explanation.size(), 1);
    EXPECT_TRUE(explanation[0]->text().startsWith(QStringLiteral("Deze samenvatting is met AI geschreven")));
    keep("dashboard-full");
    named<QAbstractButton>(dashboard.briefingCard(), "aiDisclosureButton").value(0)->click();
    letTimePass();
    EXPECT_TRUE(named(dashboard.briefingCard(), "aiDisclosure").isEmpty());

    // A narrow pane stands the tiles two by two.
    keep("dashboard-narrow", {560, 1700});
    EXPECT_EQ(dashboard.tileColumns(), 2);
    // expandedTo takes the larger value per direction: the width stays the minimum width, since 0
    // adds nothing, and the height becomes at least 1900.
    keep("dashboard-minimum", dashboard.minimumSize().expandedTo({0, 1900}));
    // Nothing is cut off at the narrowest pane.
    EXPECT_LE(dashboard.scrollArea()->widget()->width(), dashboard.scrollArea()->viewport()->width());
}

// A reload with new figures gives the briefing and the chart their new
// values in place: the focus stays on the disclosure, the chart is the same.
// The start's loads come in one after the other; the sections show once,
// filled in, in their places: nothing is laid out before the briefing that
// would then be pushed down by it.
TEST_F(DashboardScreenTest, TheStartsLoadsAppearAsOneChange) {
    signedIn();
    seedLocalInvoice(50000);
    // Held before the screen exists, so that its first briefing request is caught. The screen is
    // built by hand here because open() waits for idle(), which cannot come true while a briefing
    // is held.
    server.hold("GET", kBriefingPath);
    context_ = std::make_unique<ScreenContext>(ScreenContext{*environment, *services, navigator});
    // With timers fired by hand the start's window cannot run out on a slow machine, so the
    // sections can appear only because the loads are in.
    screen = std::make_unique<DashboardScreen>(DashboardEnvironment::fromContext(*context_), DashboardDestinations{}, nullptr,
                                               timers.factory());
    int changes = 0;
    bool completeAtFirstChange = false;
    // Connected before show(), so the first change cannot be missed. Whether the model was
    // complete is noted inside the first signal, as a look afterwards could not tell it from a
    // later state.
    QObject::connect(&screen->model(), &Model::changed, screen.get(), [&] {
        if (++changes == 1)
            completeAtFirstChange = screen->model().remoteSummary() && screen->model().briefing() &&
                                    !screen->model().localRevenue().empty();
    });
    screen->resize(960, 1500);
    screen->show();
    ASSERT_TRUE(server.waitForRequests("GET", kBriefingPath, 1));
    // The summary, the revenue and the live figures are in; the briefing is
    // not: nothing shows yet.
    ASSERT_TRUE(waitUntil([&] {
        return screen->model().remoteSummary().has_value() && !screen->model().localRevenue().empty();
    }));
    // Checks that something did not happen need this wait: a change sent too early gets the time
    // to arrive and be counted before the count is compared with 0.
    letTimePass();
    EXPECT_TRUE(screen->model().isStarting());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(screen->financialStatusSection()->isVisibleTo(screen.get()));
    server.release("GET", kBriefingPath);
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(completeAtFirstChange);
    EXPECT_FALSE(screen->model().isStarting());
    for (QWidget* section : {screen->briefingCard(), screen->financialStatusSection(), screen->revenueChartSection(),
                             screen->attentionSection()})
        EXPECT_TRUE(section->isVisibleTo(screen.get())) << section->objectName().toStdString();
    // Where the tiles stand once laid out, as the first frame draws them,
    // is where they stay.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The pending layout requests have just been carried out, so this is the position of the first
    // drawing. Comparing it again after some time shows a section that shifts in a later layout
    // round.
    const int top = screen->financialStatusSection()->mapTo(screen.get(), QPoint()).y();
    letTimePass();
    EXPECT_EQ(screen->financialStatusSection()->mapTo(screen.get(), QPoint()).y(), top);
}

// A server that does not answer keeps the local figures back no longer than
// the start's window; a load still out by then shows the loading line once
// its delay has passed.
TEST_F(DashboardScreenTest, AServerThatDoesNotAnswerLeavesTheLocalFiguresAfterTheStartsWindow) {
    signedIn();
    seedLocalInvoice(50000);
    server.hold("GET", kBriefingPath);
    server.hold("GET", kSummaryPath);
    context_ = std::make_unique<ScreenContext>(ScreenContext{*environment, *services, navigator});
    screen = std::make_unique<DashboardScreen>(DashboardEnvironment::fromContext(*context_), DashboardDestinations{}, nullptr,
                                               timers.factory());
    screen->resize(960, 1500);
    screen->show();
    ASSERT_TRUE(server.waitForRequests("GET", kSummaryPath, 1));
    ASSERT_TRUE(waitUntil([&] { return !screen->model().localRevenue().empty(); }));
    letTimePass();
    EXPECT_FALSE(screen->financialStatusSection()->isVisibleTo(screen.get()));
    // The result is the number of waiting timers of that length. The 1 shows that the start's
    // window was really running, so the sections appear because it ended and not for another
    // reason.
    EXPECT_EQ(timers.fire(Model::firstLoadWindow), 1);
    EXPECT_FALSE(screen->model().isStarting());
    EXPECT_TRUE(screen->financialStatusSection()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->model().remoteSummary());
    // No summary has come in, so the first tile shows the local 50000 cents. A summary would have
    // put 990000 there.
    EXPECT_EQ(tileValues().value(0), ui::BrevantoFormat::euroCompact(50000));
    EXPECT_TRUE(screen->model().isLoading());
    EXPECT_TRUE(screen->loadingLine()->isHidden());
    // The end of the start's window does not show the line by itself: it has a delay of its own,
    // and that timer is still waiting at this point.
    EXPECT_EQ(timers.fire(DashboardScreen::loadingLineDelay), 1);
    EXPECT_FALSE(screen->loadingLine()->isHidden());
    server.release("GET", kSummaryPath);
    server.release("GET", kBriefingPath);
    // idle() goes by the server's answers; the second condition waits until the model itself holds
    // the briefing, which the visible card below depends on.
    ASSERT_TRUE(waitUntil([&] { return idle() && screen->model().briefing().has_value(); }));
    EXPECT_TRUE(screen->loadingLine()->isHidden());
    EXPECT_TRUE(screen->briefingCard()->isVisibleTo(screen.get()));
}

// A reload that is answered before the loading line's delay (after every
// sync pass) neither flashes the line nor moves the sections under it.
TEST_F(DashboardScreenTest, AQuickReloadLeavesTheLoadingLineHidden) {
    signedIn();
    context_ = std::make_unique<ScreenContext>(ScreenContext{*environment, *services, navigator});
    screen = std::make_unique<DashboardScreen>(DashboardEnvironment::fromContext(*context_), DashboardDestinations{}, nullptr,
                                               timers.factory());
    screen->resize(960, 1500);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    letTimePass();
    auto& dashboard = *screen;
    // The loading line would take up room above the sections. The chart's top is noted before the
    // reloads and compared after them, so a line that showed and left a shift behind is found.
    const int chartTop = dashboard.revenueChartSection()->mapTo(&dashboard, QPoint()).y();
    for (int i = 0; i < 3; ++i) {
        // Counted before the reload starts. The loads of the start are already answered, so idle()
        // on its own could be true before the new requests have gone out. Three rounds also show a
        // delay that is left over from an earlier reload.
        const auto before = loads(kBriefingPath);
        dashboard.model().syncStatusChanged(SyncDisplayStatus::syncing(), SyncDisplayStatus::synced());
        // The summary is being fetched: the line's delay runs, the line waits.
        EXPECT_TRUE(dashboard.model().isLoading());
        EXPECT_TRUE(dashboard.loadingLine()->isHidden());
        ASSERT_TRUE(waitUntil([&] { return loads(kBriefingPath) == before + 1 && idle(); }));
        // Answered before the delay: it does not show afterwards either.
        EXPECT_EQ(timers.fire(DashboardScreen::loadingLineDelay), 0);
        EXPECT_TRUE(dashboard.loadingLine()->isHidden());
    }
    EXPECT_EQ(dashboard.revenueChartSection()->mapTo(&dashboard, QPoint()).y(), chartTop);
}

TEST_F(DashboardScreenTest, AReloadKeepsTheBriefingAndTheChart) {
    signedIn();
    auto& dashboard = open();
    // A QPointer turns null when its widget is deleted. That is how the test tells a widget that
    // got new values from one that was replaced by a similar one; a plain pointer would dangle.
    QPointer<QAbstractButton> info = named<QAbstractButton>(dashboard.briefingCard(), "aiDisclosureButton").value(0);
    QPointer<ui::AreaLineChart> chart = named<ui::AreaLineChart>(dashboard.revenueChartSection(), "revenueChart").value(0);
    ASSERT_TRUE(info && chart);
    info->setFocus(Qt::TabFocusReason);
    // Asks the window which child holds its focus instead of calling hasFocus(), which is true
    // only in the active window, and a test run may not have one.
    ASSERT_EQ(dashboard.focusWidget(), info.data());
    info->click();
    letTimePass();
    ASSERT_TRUE(dashboard.model().aiDisclosureExpanded());
    EXPECT_TRUE(info) << "the disclosure was made anew";
    EXPECT_EQ(dashboard.focusWidget(), info.data());
    EXPECT_EQ(named(dashboard.briefingCard(), "aiDisclosure").size(), 1);

    nlohmann::json summary = summaryJson();
    // The last month goes from 990000 to 1100000 cents. That changes one point and the average,
    // while the number of months stays six.
    summary["revenueByMonth"][5]["totalCents"] = 1100000;
    setSummary(200, summary);
    nlohmann::json briefing = briefingJson();
    briefing["greetingTitle"] = "Goedenavond, Sanne";
    setBriefing(200, briefing);
    const auto briefings = loads(kBriefingPath);
    dashboard.model().syncStatusChanged(SyncDisplayStatus::syncing(), SyncDisplayStatus::synced());
    ASSERT_TRUE(waitUntil([&] { return loads(kBriefingPath) == briefings + 1 && idle(); }));
    letTimePass();
    EXPECT_TRUE(texts(dashboard.briefingCard()).contains(QStringLiteral("Goedenavond, Sanne")));
    EXPECT_FALSE(texts(dashboard.briefingCard()).contains(QStringLiteral("Goedemiddag, Sanne")));
    ASSERT_TRUE(info && chart) << "the briefing or the chart was made anew";
    EXPECT_EQ(dashboard.focusWidget(), info.data());
    EXPECT_EQ(named<ui::AreaLineChart>(dashboard.revenueChartSection(), "revenueChart").value(0), chart.data());
    ASSERT_EQ(chart->points().size(), 6u);
    // Points hold euros where the server sends cents: 1100000 becomes 11000.0.
    EXPECT_DOUBLE_EQ(chart->points()[5].value, 11000.0);
    // The new sum is 4226500 cents; a sixth of it is 704416.67, shown as 704416, so the average is
    // cut down to whole cents and not rounded up.
    EXPECT_EQ(named<ui::TokenLabel>(dashboard.revenueChartSection(), "revenueAverage").value(0)->text(),
              QStringLiteral("Gem. ") + ui::BrevantoFormat::euro(704416) + QStringLiteral(" / maand"));
}

TEST_F(DashboardScreenTest, OneServerMonthOverSixLocalMonthsStillShowsSixMonths) {
    // Set before the dashboard opens, so that the first load already has one month. No invoice is
    // seeded either: the local series has six entries even without any revenue, and the chart
    // still gets its six points instead of the text about too little history.
    setSummary(200, summaryJson(1));
    signedIn();
    auto& dashboard = open();
    EXPECT_EQ(dashboard.model().localRevenue().size(), 6u);
    EXPECT_EQ(dashboard.model().sixMonthPoints().size(), 6u);
    EXPECT_EQ(named(dashboard.revenueChartSection(), "revenueChart").size(), 1);
    EXPECT_FALSE(texts(dashboard.revenueChartSection())
                     .contains(QStringLiteral("Nog niet genoeg omzetgeschiedenis voor deze grafiek.")));
    keep("dashboard-one-month");
}

TEST_F(DashboardScreenTest, ReloadsOnlyWhenASyncPassEnds) {
    signedIn();
    auto& dashboard = open();
    Model& model = dashboard.model();

    // What counts is that the status leaves syncing, not how the pass ended: a failed, offline or
    // conflicting end starts one reload just as a good one does.
    const std::vector<SyncDisplayStatus> ends = {SyncDisplayStatus::failed("x", {}), SyncDisplayStatus::offline(0),
                                                 SyncDisplayStatus::conflicts(1), SyncDisplayStatus::synced(),
                                                 SyncDisplayStatus::waitingForServer()};
    for (const auto& end : ends) {
        const auto before = loads(kBriefingPath);
        model.syncStatusChanged(SyncDisplayStatus::syncing(), end);
        ASSERT_TRUE(waitUntil([&] { return loads(kBriefingPath) == before + 1 && idle(); }));
    }
    // None of these pairs leaves syncing: one enters it, and the other two move between states of
    // rest. They are sent one after the other and share one count afterwards.
    const std::vector<std::pair<SyncDisplayStatus, SyncDisplayStatus>> others = {
        {SyncDisplayStatus::synced(), SyncDisplayStatus::offline(2)},
        {SyncDisplayStatus::synced(), SyncDisplayStatus::syncing()},
        {SyncDisplayStatus::offline(0), SyncDisplayStatus::failed("x", {})}};
    const auto summaries = loads(kSummaryPath);
    for (const auto& [from, to] : others) model.syncStatusChanged(from, to);
    letTimePass();
    EXPECT_EQ(loads(kSummaryPath), summaries);

    // One after the other: the briefing waits until the summary is in.
    server.hold("GET", kSummaryPath);
    const auto briefings = loads(kBriefingPath);
    model.syncStatusChanged(SyncDisplayStatus::syncing(), SyncDisplayStatus::synced());
    // The number is the total since the start, hence one more than before. Once this request has
    // come in and is held, a briefing request would mean that the two loads run side by side.
    ASSERT_TRUE(server.waitForRequests("GET", kSummaryPath, summaries + 1));
    letTimePass();
    EXPECT_TRUE(model.isLoading());
    // open() passes no timers of its own, so here the line's delay runs in real time and the test
    // waits for the line to appear.
    EXPECT_TRUE(waitUntil([&] { return !dashboard.loadingLine()->isHidden(); }));
    EXPECT_EQ(loads(kBriefingPath), briefings);
    server.release("GET", kSummaryPath);
    ASSERT_TRUE(waitUntil([&] { return loads(kBriefingPath) == briefings + 1 && idle(); }));
    EXPECT_TRUE(dashboard.loadingLine()->isHidden());
}

// Counts the paints a widget gets.
struct PaintCounter final : QObject {
    int paints = 0;
    // Returning false lets the event go on to the widget, so counting does not change what is
    // drawn.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A real pass reloads the server's figures once (the status leaving "syncing"
// is the one reload), and the same figures again draw nothing anew.
TEST_F(DashboardScreenTest, ARealSyncPassReloadsOnceAndTheSameFiguresRepaintNothing) {
    signedIn();
    auto& dashboard = open();
    const auto sparks = named<ui::SparklineChart>(dashboard.financialStatusSection(), "tileSparkline");
    ASSERT_EQ(sparks.size(), 1);
    PaintCounter counter;
    sparks[0]->installEventFilter(&counter);
    for (int pass = 0; pass < 2; ++pass) {
        const auto summaries = loads(kSummaryPath);
        const auto briefings = loads(kBriefingPath);
        const auto pulls = server.count("GET", "/api/sync/pull");
        // Set back at the start of each pass, so the drawing done while the dashboard opened or in
        // the pass before is not counted.
        counter.paints = 0;
        bool ended = false;
        dashboard.model().refresh([&] { ended = true; });
        // Here refresh() starts a real pass through the environment, where other tests only report
        // a status change. Both its callback and a new pull on the server are awaited, as the
        // callback alone would not show that the server was asked.
        ASSERT_TRUE(waitUntil([&] { return ended && server.count("GET", "/api/sync/pull") > pulls; }));
        ASSERT_TRUE(waitUntil([&] { return loads(kBriefingPath) == briefings + 1 && idle(); }));
        // Longer than the usual wait, so that a second reload or a late repaint falls inside it.
        // The counts are then compared for exactly one more.
        letTimePass(std::chrono::milliseconds(500));
        EXPECT_EQ(loads(kSummaryPath), summaries + 1) << "pass " << pass;
        EXPECT_EQ(loads(kBriefingPath), briefings + 1) << "pass " << pass;
        EXPECT_EQ(counter.paints, 0) << "the sparkline was drawn again for the same values, pass " << pass;
    }
    // The sparkline lives on until the fixture ends, and the counter is a local of this test, so
    // the filter is taken off first.
    sparks[0]->removeEventFilter(&counter);
}

TEST_F(DashboardScreenTest, VernieuwenRunsOneSyncPassAndTheReloadFollows) {
    signedIn();
    auto& dashboard = open();
    // Key presses reach the shortcuts through the active window and the focus, so the dashboard
    // gets both before the keys are sent.
    dashboard.activateWindow();
    dashboard.setFocus();
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        const auto pulls = server.count("GET", "/api/sync/pull");
        const auto summaries = loads(kSummaryPath);
        QTest::keySequence(&dashboard, keys);
        ASSERT_TRUE(waitUntil([&] { return server.count("GET", "/api/sync/pull") > pulls; })) << keys.toString().toStdString();
        ASSERT_TRUE(waitUntil([&] { return !dashboard.model().isRefreshing() && loads(kSummaryPath) > summaries && idle(); }));
    }
    // The button is the third way to the same refresh, counted from here because the two shortcuts
    // have already added pulls.
    const auto pulls = server.count("GET", "/api/sync/pull");
    dashboard.refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", "/api/sync/pull") > pulls && !dashboard.model().isRefreshing(); }));
}

TEST_F(DashboardScreenTest, AFailedFetchKeepsTheLastServerFigures) {
    signedIn();
    seedLocalInvoice(50000);
    auto& dashboard = open();
    ASSERT_TRUE(dashboard.model().remoteSummary());

    setSummary(500);
    setBriefing(500);
    // The pass is reported as failed, which starts a reload all the same; both routes now answer
    // 500, so the summary and the briefing shown before are the ones the model has to hold on to.
    dashboard.model().syncStatusChanged(SyncDisplayStatus::syncing(), SyncDisplayStatus::failed("x", {}));
    ASSERT_TRUE(waitUntil([&] { return dashboard.model().aandachtOphalenMislukt(); }));
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    letTimePass();
    const Model& model = dashboard.model();
    EXPECT_TRUE(model.remoteSummary());
    EXPECT_TRUE(model.briefing());
    // The old summary is still there but no longer counts as current. The model therefore keeps
    // the figures and the question of whether to use them apart, and the tiles below mix both
    // sources.
    EXPECT_FALSE(model.usesRemoteSummary());
    // Revenue and open amount are local again (read from the database on a
    // worker); the server-only tiles keep their figures.
    const QStringList expected{ui::BrevantoFormat::euroCompact(50000), ui::BrevantoFormat::euroCompact(50000),
                               ui::BrevantoFormat::euroCompact(1250000)};
    EXPECT_TRUE(waitUntil([&] { return tileValues().mid(0, 3) == expected; })) << tileValues().join(u' ').toStdString();
    // The rows stay, under the banner.
    EXPECT_EQ(named(dashboard.attentionSection(), "incompleteListBanner").size(), 1);
    // All six rows from before: three built on the last briefing and three on the counts of the
    // last summary.
    EXPECT_EQ(named(dashboard.attentionSection(), "attentionRow").size(), 6);

    // A retry that works takes the banner away.
    setSummary(200);
    // Just the summary is set back to 200; the briefing route still answers 500. The banner goes
    // all the same.
    named<QAbstractButton>(dashboard.attentionSection(), "attentionRetry").value(0)->click();
    ASSERT_TRUE(waitUntil([&] { return !dashboard.model().aandachtOphalenMislukt() && idle(); }));
    letTimePass();
    EXPECT_TRUE(named(dashboard.attentionSection(), "incompleteListBanner").isEmpty());
}

TEST_F(DashboardScreenTest, NewFiguresAfterASyncKeepTheTilesRowsFocusAndScroll) {
    signedIn();
    // A low window on purpose: the content has to be taller than the view, or there would be no
    // scroll position to keep.
    auto& dashboard = open({960, 640});
    // Rows are looked up by their rowId and not by position, as other rows may come or go above
    // them. The result is null when no such row is shown.
    const auto attentionRow = [&](const char* id) -> QWidget* {
        for (QWidget* row : named(dashboard.attentionSection(), "attentionRow"))
            if (row->property("rowId").toString() == QLatin1String(id)) return row;
        return nullptr;
    };
    QPointer<QWidget> bank = attentionRow("bank");
    const auto values = named<ui::OneLineLabel>(dashboard.financialStatusSection(), "tileValue");
    ASSERT_TRUE(bank);
    ASSERT_GE(values.size(), 3);
    QPointer<ui::OneLineLabel> available = values[2];
    bank->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(screen->focusWidget(), bank.data());
    QScrollBar* bar = dashboard.scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the dashboard is taller than the window";
    // At the very end of the range the position is the most sensitive: if the content became
    // shorter for a moment, as when rows are taken away and put back, the bar would be pushed up
    // and the value would differ.
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();

    // The next pass brings other counts and amounts for the same tiles and rows.
    auto changed = summaryJson();
    changed["unmatchedTransactionCount"] = 7;
    changed["vrijTeBestedenCents"] = 1500000;
    setSummary(200, changed);
    dashboard.model().syncStatusChanged(SyncDisplayStatus::syncing(), SyncDisplayStatus::synced());
    // The pointer is tested on each turn before it is used. If the row is deleted the wait runs
    // out with the message below instead of reading a widget that is gone.
    ASSERT_TRUE(waitUntil([&] { return bank && bank->accessibleName().startsWith(QStringLiteral("7 open")); }))
        << "the bank row was made anew instead of taking the new count";
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    letTimePass();
    ASSERT_TRUE(available) << "the tiles were made anew for new figures";
    EXPECT_EQ(available->text(), ui::BrevantoFormat::euroCompact(1500000));
    EXPECT_EQ(screen->focusWidget(), bank.data());
    EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(DashboardScreenTest, OfflineKeepsTheLastServerFiguresAndSaysSo) {
    signedIn();
    seedLocalInvoice(50000);
    auto& dashboard = open();
    // The note at the top takes its time from the last successful sync. Waiting for it here is
    // what allows the optional time text to be read further down without a check.
    ASSERT_TRUE(waitUntil([&] { return dashboard.model().summary().lastSuccessfulSyncAt.has_value(); }));
    const auto fetchedAt = dashboard.model().briefingFetchedAt();
    ASSERT_TRUE(fetchedAt);

    // The connection goes: the pass ends offline, and the reload it starts fails.
    server.stop();
    // A real pass this time, so that the offline state comes from the failed connection itself and
    // not from a status the test reports.
    environment->syncNow();
    ASSERT_TRUE(waitUntil([&] { return dashboard.model().isOffline(); }, std::chrono::seconds(20)));
    // This wait goes by the model alone. idle() compares requests with answers at the server,
    // which has stopped, so its counts say nothing about the reload now failing.
    ASSERT_TRUE(waitUntil([&] { return dashboard.model().aandachtOphalenMislukt() && !dashboard.model().isLoading(); },
                          std::chrono::seconds(20)));
    letTimePass(std::chrono::milliseconds(500));

    const Model& model = dashboard.model();
    EXPECT_TRUE(model.remoteSummary());
    EXPECT_TRUE(model.briefing());
    // A failed fetch must not move this time: the note on the briefing would otherwise call an old
    // briefing a new one.
    EXPECT_EQ(model.briefingFetchedAt(), fetchedAt);
    const QString time = *Model::lastSyncTimeText(model.summary());
    EXPECT_FALSE(dashboard.offlineNote()->isHidden());
    EXPECT_TRUE(texts(dashboard.offlineNote())
                    .contains(QStringLiteral("Laatst bekende stand van ") + time + QStringLiteral(" — je bent offline.")));
    // The two notes tell different times: the one at the top says when the last sync succeeded,
    // this one when the briefing itself was fetched.
    const auto note = named<ui::TokenLabel>(dashboard.briefingCard(), "briefingOfflineNote");
    ASSERT_EQ(note.size(), 1);
    EXPECT_EQ(note[0]->text(), QStringLiteral("Laatst opgehaald van ") + ui::BrevantoFormat::shortTime(*fetchedAt) +
                                   QStringLiteral(" — je bent offline."));
    // The first tile has gone over to the local amount, while the third has no local figure to
    // fall back on and keeps the server's.
    EXPECT_EQ(tileValues().value(0), ui::BrevantoFormat::euroCompact(50000));
    EXPECT_EQ(tileValues().value(2), ui::BrevantoFormat::euroCompact(1250000));
    EXPECT_EQ(named(dashboard.financialStatusSection(), "tileSparkline").size(), 1);
    keep("dashboard-offline");
}

TEST_F(DashboardScreenTest, TheAttentionSectionShowsEachOfItsStates) {
    nlohmann::json quiet = summaryJson();
    // Three ways to have nothing to do are tried at once: a count that is missing, one that is 0
    // and one below 0. None of them may give a row.
    quiet.erase("unmatchedTransactionCount");
    quiet["miraboNewCount"] = 0;
    quiet["missingInvoiceCount"] = -2;
    nlohmann::json noOverdue = briefingJson();
    // Only the list is taken out; overdueCount is still 3. Without listed invoices there is no row
    // for the rest either, or the section could not say that all is done.
    noOverdue.erase("overdueInvoices");
    setSummary(200, quiet);
    setBriefing(200, noOverdue);
    signedIn();
    auto& dashboard = open();
    QWidget* section = dashboard.attentionSection();
    EXPECT_EQ(named(section, "allClear").size(), 1);
    EXPECT_TRUE(texts(section).contains(QStringLiteral("Alles bij — niets te doen")));

    // Nothing to list and the fetch failed.
    setSummary(503);
    // Fetches the summary without a sync pass. With no rows to keep, a failure must not look like
    // a finished list, so the section shows its failed state in place of the all-clear text.
    dashboard.model().loadRemoteSummary();
    ASSERT_TRUE(waitUntil([&] { return dashboard.model().aandachtOphalenMislukt() && idle(); }));
    letTimePass();
    EXPECT_EQ(named(section, "attentionFailed").size(), 1);
    EXPECT_TRUE(texts(section).contains(QStringLiteral("De lijst kon niet worden opgehaald")));
    EXPECT_TRUE(named(section, "attentionRows").isEmpty());

    // One row: no separator.
    nlohmann::json oneRow = quiet;
    // The other two counts stay at 0 and -2 from the quiet summary, so the bank row is the only
    // one.
    oneRow["unmatchedTransactionCount"] = 1;
    setSummary(200, oneRow);
    dashboard.model().loadRemoteSummary();
    ASSERT_TRUE(waitUntil([&] { return !dashboard.model().aandachtOphalenMislukt() && idle(); }));
    letTimePass();
    EXPECT_EQ(named(section, "attentionRow").size(), 1);
    EXPECT_TRUE(named(section, "attentionSeparator").isEmpty());
    EXPECT_TRUE(texts(section).contains(QStringLiteral("1 open banktransacties")));

    // Rows with a failure: the banner above them.
    setSummary(500);
    dashboard.model().loadRemoteSummary();
    ASSERT_TRUE(waitUntil([&] { return dashboard.model().aandachtOphalenMislukt() && idle(); }));
    letTimePass();
    // The row comes from the last summary that did arrive, the one with a single open transaction,
    // and the banner says that the list may not be complete.
    EXPECT_EQ(named(section, "incompleteListBanner").size(), 1);
    EXPECT_EQ(named(section, "attentionRow").size(), 1);
    keep("dashboard-attention-banner");
}

TEST_F(DashboardScreenTest, RowsAndTheOpenTileLeadToTheirScreens) {
    signedIn();
    std::vector<InvoiceSegment> segments;
    std::vector<BankRepository::TransactionFilter> bankFilters;
    std::vector<MiraboRepository::InboxFilter> inboxFilters;
    DashboardDestinations destinations;
    // Each destination notes the filter it is called with and returns a widget without a parent,
    // which RecordingNavigator::push() deletes.
    destinations.invoiceList = [&](InvoiceSegment segment) {
        segments.push_back(segment);
        return new QWidget;
    };
    destinations.bank = [&](BankRepository::TransactionFilter filter) {
        bankFilters.push_back(filter);
        return new QWidget;
    };
    destinations.inbox = [&](MiraboRepository::InboxFilter filter) {
        inboxFilters.push_back(filter);
        return new QWidget;
    };
    auto& dashboard = open({960, 1500}, std::move(destinations));
    const auto rows = named<QAbstractButton>(dashboard.attentionSection(), "attentionRow");
    ASSERT_EQ(rows.size(), 6);
    // The clicks go from top to bottom: two invoices open in the editor, then the row for the
    // rest, the bank row and the two inbox rows each push a screen. That makes two editors and
    // four titles.
    for (auto* row : rows) row->click();
    EXPECT_EQ(navigator.editors, (std::vector<std::string>{"inv-1", "inv-2"}));
    EXPECT_EQ(navigator.pushed, (std::vector<std::string>{"Facturen", "Bank", "Mirabo", "Mirabo"}));
    named<QAbstractButton>(dashboard.financialStatusSection(), "financeTileLink").value(0)->click();
    EXPECT_EQ(navigator.pushed.back(), "Facturen");
    // The row for the rest opens the overdue segment and the tile of the open amount opens the
    // sent one. Both carry the title "Facturen", so only the segment tells them apart.
    EXPECT_EQ(segments, (std::vector{InvoiceSegment::achterstallig, InvoiceSegment::verzonden}));
    EXPECT_EQ(bankFilters, std::vector{BankRepository::TransactionFilter::onbekend});
    EXPECT_EQ(inboxFilters, (std::vector{MiraboRepository::InboxFilter::alle, MiraboRepository::InboxFilter::alle}));
}

TEST_F(DashboardScreenTest, ADoublePressCreatesOneDraftAndOpensItOnce) {
    nlohmann::json first = briefingJson();
    // Without any invoice the briefing card offers to make the first one, and the tiles and the
    // chart, which would have nothing to show, are hidden. The attention section stays.
    first["hasAnyInvoice"] = false;
    setBriefing(200, first);
    signedIn();
    auto& dashboard = open();
    EXPECT_TRUE(dashboard.financialStatusSection()->isHidden());
    EXPECT_TRUE(dashboard.revenueChartSection()->isHidden());
    EXPECT_FALSE(dashboard.attentionSection()->isHidden());
    auto* empty = named<ui::EmptyState>(dashboard.briefingCard(), "firstInvoice").value(0);
    ASSERT_NE(empty, nullptr);
    keep("dashboard-first-invoice");

    // Counts the rows in the database itself, so a second draft is found even if the model and the
    // navigator show only one.
    const auto drafts = [&] {
        return environment->database()->read([](DatabaseConnection& c) {
            return c.fetchValue<std::int64_t>("SELECT COUNT(*) FROM draft_invoice").value_or(0);
        });
    };
    const auto before = drafts();
    QAbstractButton* button = empty->actionButton();
    // Both clicks come in the same turn, with no events handled in between. The second one
    // therefore arrives before a draft made in the background could be reported, and the screen
    // has to refuse it by itself.
    button->click();
    button->click();
    ASSERT_TRUE(waitUntil([&] { return dashboard.model().newDraft().has_value(); }));
    // Gives a second draft, if one was started, the time to be written and opened before the rows
    // and the editors are counted.
    letTimePass();
    EXPECT_EQ(drafts(), before + 1);
    ASSERT_EQ(navigator.editors.size(), 1u);
    EXPECT_EQ(navigator.editors[0], dashboard.model().newDraft()->id);
    EXPECT_EQ(dashboard.model().statusBalk(), ui::InlineStatusBar::State::idle());
}

}  // namespace
}  // namespace brevanto::testing
