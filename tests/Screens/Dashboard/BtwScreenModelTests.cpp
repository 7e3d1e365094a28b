// The VAT overview's state against the stand-in server: the quarter of today
// in Amsterdam, paging, load failures, late replies, the rate change and the
// CSV export.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <future>

#include "BtwFixture.hpp"
#include "Screens/Dashboard/BtwScreenModel.hpp"
#include "UI/UserFileWriter.hpp"

namespace brevanto::testing {
namespace {

class BtwModelTest : public BtwTest {
protected:
    // What the save dialog answers: a path, or nullopt for a dialog that was cancelled. Set it
    // before calling exportCsv.
    std::optional<QString> chosenPath;
    // The file name the model last proposed to the dialog; it stays empty until an export gets
    // that far.
    std::optional<QString> suggested;
    std::unique_ptr<BtwScreenModel> model;

    void SetUp() override {
        BtwTest::SetUp();
        model = makeModel();
    }
    // The model is released here, while the server and the members its save callback reaches
    // through this are still alive.
    void TearDown() override { model.reset(); }

    std::unique_ptr<BtwScreenModel> makeModel() {
        // The third argument takes the place of the save dialog. It records the proposed name and
        // answers at once, within the same call, so no test has to wait for a person to choose.
        return std::make_unique<BtwScreenModel>(
            clientSource(), clock, [this](const QString& name, std::function<void(std::optional<QString>)> chosen) {
                suggested = name;
                chosen(chosenPath);
            });
    }
    void loadShown() {
        model->load();
        // A timeout here fails the test but leaves only this helper; the calling test goes on with
        // its next line.
        ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    }
    // Needs a loaded summary. Call it afresh after each change instead of keeping the reference,
    // because a reload brings another summary.
    const BtwOverigeKosten& kosten(std::size_t index) { return model->summary()->overigeKosten.at(index); }
};

TEST_F(BtwModelTest, TheQuarterIsTodaysInAmsterdam) {
    struct Case {
        TimePoint today;
        BtwQuarter quarter;
    };
    using namespace std::chrono;
    // The edges are chosen so that a wrong zone gives a wrong quarter. Half past midnight on 1
    // April in Amsterdam is 22:30 UTC on 31 March, so a model that counted in UTC would say Q1
    // instead of Q2.
    const std::vector<Case> cases{
        {amsterdam(2025, 2, 14), {2025, 1}},
        {amsterdam(2025, 12, 31), {2025, 4}},
        // Half past midnight on 1 April in Amsterdam is still 31 March in New York.
        {startOfAmsterdamDay(CalendarDay{year{2025}, month{4}, day{1}}) + minutes(30), {2025, 2}},
        // A minute before New Year in Amsterdam.
        {startOfAmsterdamDay(CalendarDay{year{2026}, month{1}, day{1}}) - minutes(1), {2025, 4}},
    };
    for (const auto& row : cases) {
        clock.set(row.today);
        // A new model for each moment, because the quarter is expected right after construction,
        // before anything is loaded.
        const auto fresh = makeModel();
        EXPECT_EQ(fresh->shownQuarter(), row.quarter) << row.quarter.key();
        EXPECT_TRUE(fresh->isCurrentOrLaterQuarter());
        EXPECT_FALSE(fresh->summary());
    }
}

TEST_F(BtwModelTest, PagingCrossesYearsAndStopsAtToday) {
    loadShown();
    EXPECT_EQ(model->summary()->quarter, 1);
    EXPECT_TRUE(model->isCurrentOrLaterQuarter());
    model->nextQuarter();  // nothing further
    // At the quarter of today the step forward is refused: the quarter stays Q1 2025 and no load
    // starts, which is why isLoading is checked without waiting.
    EXPECT_EQ(model->shownQuarter(), (BtwQuarter{2025, 1}));
    EXPECT_FALSE(model->isLoading());

    model->previousQuarter();
    // One step back from the first quarter lowers the year too. The shown quarter changes at once,
    // while the figures follow with the reply.
    EXPECT_EQ(model->shownQuarter(), (BtwQuarter{2024, 4}));
    EXPECT_TRUE(model->isLoading());
    EXPECT_TRUE(model->summary()) << "the previous summary stays while the next loads";
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    EXPECT_EQ(model->summary()->year, 2024);
    EXPECT_EQ(model->summary()->quarter, 4);
    EXPECT_FALSE(model->isCurrentOrLaterQuarter());

    model->nextQuarter();
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    EXPECT_EQ(model->summary()->year, 2025);
    EXPECT_EQ(model->summary()->quarter, 1);
    // Pins the exact query, the year before the quarter, of the last summary request.
    EXPECT_EQ(server.requests("GET", kSummaryPath).back().target, std::string(kSummaryPath) + "?year=2025&quarter=1");
}

TEST_F(BtwModelTest, FailedLoadsSayWhatHappenedAndClearTheSummary) {
    struct Case {
        const char* name;
        StandInReply reply;
        const char* text;
    };
    std::vector<Case> cases;
    // The header asks for 30 seconds and the text still speaks of a minute, so the wording does
    // not follow Retry-After.
    cases.push_back({"429", StandInReply::json(429, {{"error", "slow"}}).withHeader("Retry-After", "30"),
                     "Te veel verzoeken. Probeer het over een minuut opnieuw."});
    cases.push_back({"500", StandInReply::json(500, {{"error", "x"}}), "Laden mislukt. Controleer je verbinding."});
    // A good status with an unreadable body counts as a failed load and gets the same text as a
    // 500.
    cases.push_back({"not JSON", StandInReply::text(200, "<html>"), "Laden mislukt. Controleer je verbinding."});
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row starts with a good load from the route, so there is a summary to lose. The
        // queued reply then answers just the next request, and the following row finds the route
        // working again.
        loadShown();
        ASSERT_TRUE(model->summary());
        server.enqueue("GET", kSummaryPath, row.reply);
        loadShown();
        EXPECT_EQ(model->loadError(), QString::fromUtf8(row.text));
        EXPECT_FALSE(model->summary());
        // Export depends on a shown summary, so clearing it has to switch the export off as well.
        EXPECT_FALSE(model->canExport());
    }
    // A 401 that no refresh cures.
    server.revokeRefreshTokens();
    // The refresh tokens have to be revoked before this reply is served. With a valid one the
    // client could renew its session and try again, and the load would not end in the session
    // text.
    server.enqueue("GET", kSummaryPath, StandInReply::json(401, {{"error", "expired"}}));
    loadShown();
    EXPECT_EQ(model->loadError(), QStringLiteral("Je sessie is verlopen. Log opnieuw in."));
}

TEST_F(BtwModelTest, AReplyForAQuarterLeftIsDropped) {
    std::promise<void> gate;
    // A shared future can be copied into the handler, which a plain future cannot.
    auto opened = gate.get_future().share();
    // Replaces the route from SetUp. Q1 is answered only after the gate opens, every other quarter
    // straight away.
    server.route("GET", kSummaryPath, [opened](const RecordedRequest& request) {
        const bool late = request.target.find("quarter=1") != std::string::npos;
        // Blocks the handler of the Q1 request while the Q4 request is answered, so the replies
        // arrive in the opposite order of the questions.
        if (late) opened.wait();
        auto body = summaryJson(late ? 2025 : 2024, late ? 1 : 4);
        if (late) body["rubriek1a"]["label"] = "te laat";
        // The late reply is a failure on purpose: a model that still listened to it would show an
        // error over the good Q4 figures, which the last two checks would catch.
        return late ? StandInReply::json(500, body) : StandInReply::json(200, body);
    });
    model->load();
    // Paging away before the Q1 request has reached the server could leave it unsent, and then
    // there would be no late reply to drop.
    ASSERT_TRUE(server.waitForRequests("GET", kSummaryPath, 1));
    model->previousQuarter();
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    gate.set_value();
    ASSERT_TRUE(server.waitForReplies("GET", kSummaryPath, 2));
    // A reply that has been sent need not have been handled yet. Nothing is supposed to change, so
    // there is no condition to wait for; instead the event loop gets twenty turns of at most 5 ms
    // to deliver it.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(model->summary());
    EXPECT_EQ(model->summary()->quarter, 4);
    EXPECT_FALSE(model->loadError());
}

TEST_F(BtwModelTest, ARateChangeShowsTheEstimateThenSavesAndRefreshes) {
    loadShown();
    // The amount includes the VAT, so the share is amount * rate / (100 + rate): 12100 * 9 / 109 =
    // 999.08, which becomes 999, and 12100 * 21 / 121 = 2100. A negative amount gives the same
    // figure with a minus.
    EXPECT_EQ(BtwScreenModel::estimatedVat(12100, 9), 999);
    EXPECT_EQ(BtwScreenModel::estimatedVat(12100, 21), 2100);
    EXPECT_EQ(BtwScreenModel::estimatedVat(-12100, 9), -999);

    model->changeOverigeKostenRate("tx-1", 21);  // its own rate: nothing
    model->changeOverigeKostenRate("tx-9", 9);   // unknown: nothing
    EXPECT_FALSE(model->isSaving("tx-1"));

    // Holding the reply keeps the save in progress, so the estimate and the saving mark can be
    // checked before the server has spoken.
    server.hold("POST", ratePath("tx-1"));
    server.route("POST", ratePath("tx-1"), [](const RecordedRequest&) {
        // This answer still carries the old 21 % and 2100 cents. The new figures checked at the
        // end can therefore come only from the summary that is fetched afterwards.
        return StandInReply::json(200, summaryJson(2025, 1)["overigeKosten"][0]);
    });
    auto refreshed = summaryJson(2025, 1);
    refreshed["overigeKosten"][0]["vatRatePercent"] = 9;
    // 1000 differs by one cent from the estimate of 999, and 777 occurs nowhere else, so the
    // server's figures can be told from the model's own.
    refreshed["overigeKosten"][0]["btwCents"] = 1000;
    refreshed["perSaldo"] = 777;
    model->changeOverigeKostenRate("tx-1", 9);
    // The row takes the new rate and the estimate within the call itself, without waiting for the
    // server.
    EXPECT_EQ(kosten(0).vatRatePercent, 9);
    EXPECT_EQ(kosten(0).btwCents, 999);
    EXPECT_EQ(model->summary()->perSaldo, -12345) << "totals are not recomputed here";
    EXPECT_TRUE(model->isSaving("tx-1"));
    EXPECT_FALSE(model->isSaving("tx-2"));

    // Queued before the release, because the model fetches the summary again as soon as the save
    // succeeds. Any later and the route would answer with the old perSaldo.
    server.enqueue("GET", kSummaryPath, StandInReply::json(200, refreshed));
    server.release("POST", ratePath("tx-1"));
    // The condition reads the summary on every check, so it also relies on the old one staying in
    // place during the refresh.
    ASSERT_TRUE(waitUntil([&] { return model->summary()->perSaldo == 777; }));
    EXPECT_FALSE(model->isSaving("tx-1"));
    EXPECT_EQ(kosten(0).btwCents, 1000);
    EXPECT_EQ(server.requests("POST", ratePath("tx-1")).back().body, R"({"vatRatePercent":9})");
    EXPECT_FALSE(model->showsActionError());
}

TEST_F(BtwModelTest, ARefusedRateComesBackWithTheServersText) {
    loadShown();
    server.enqueue("POST", ratePath("tx-1"), StandInReply::json(409, {{"error", "Transactie is <al> afgeletterd."}}));
    // tx-2 is held while tx-1 is refused straight away, so one save ends while the other is still
    // running.
    server.hold("POST", ratePath("tx-2"));
    model->changeOverigeKostenRate("tx-1", 0);
    model->changeOverigeKostenRate("tx-2", 21);
    // Both marks are set by the calls themselves; nothing has waited for a reply yet.
    EXPECT_TRUE(model->isSaving("tx-1"));
    EXPECT_TRUE(model->isSaving("tx-2"));
    ASSERT_TRUE(waitUntil([&] { return !model->isSaving("tx-1"); }));
    EXPECT_TRUE(model->isSaving("tx-2")) << "each row has its own mark";
    // The refusal undoes the tried 0 % and puts back the rate and the VAT the row had before.
    EXPECT_EQ(kosten(0).vatRatePercent, 21);
    EXPECT_EQ(kosten(0).btwCents, 2100);
    EXPECT_TRUE(model->showsActionError());
    EXPECT_EQ(model->actionErrorAlertText(), QStringLiteral("Transactie is <al> afgeletterd."));
    model->dismissActionError();
    EXPECT_FALSE(model->showsActionError());
    // Dismissing only lowers the flag that shows the alert; the message itself stays in the model.
    EXPECT_TRUE(model->actionErrorMessage());
    // Let the held save finish before the test ends. Only its mark is checked here, not its
    // outcome.
    server.release("POST", ratePath("tx-2"));
    ASSERT_TRUE(waitUntil([&] { return !model->isSaving("tx-2"); }));
}

TEST_F(BtwModelTest, ARateFailureAfterPagingAwayIsDroppedSilently) {
    loadShown();
    server.hold("POST", ratePath("tx-1"));
    server.enqueue("POST", ratePath("tx-1"), StandInReply::json(500, {{"error", "x"}}));
    model->changeOverigeKostenRate("tx-1", 9);
    // The save must have reached the server before the quarter changes, otherwise this would not
    // test a failure that comes in late.
    ASSERT_TRUE(server.waitForRequests("POST", ratePath("tx-1"), 1));
    model->previousQuarter();
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    // Counted after the Q4 load has ended, so one more summary request after this could only be an
    // unwanted refresh.
    const std::size_t loads = server.count("GET", kSummaryPath);
    server.release("POST", ratePath("tx-1"));
    // The saving mark is cleared even though its quarter is no longer shown.
    ASSERT_TRUE(waitUntil([&] { return !model->isSaving("tx-1"); }));
    EXPECT_FALSE(model->showsActionError());
    EXPECT_EQ(model->summary()->quarter, 4);
    // The route gives each quarter a tx-1 of its own, so a rollback meant for Q1 would find a row
    // with the same id here.
    EXPECT_EQ(kosten(0).vatRatePercent, 21);
    EXPECT_EQ(server.count("GET", kSummaryPath), loads) << "no refresh for a quarter no longer shown";
}

TEST_F(BtwModelTest, TheExportSavesTheServersBytesUnderItsName) {
    QTemporaryDir dir;
    // The byte order mark, the CRLF and the bare LF must all reach the file as they are; a newline
    // conversion or re-encoding on the way would fail the comparison.
    const std::string bytes = "\xEF\xBB\xBFrubriek;omzet\r\n1a;\"10.000,00\"\n\x00z";
    struct Case {
        std::optional<std::string> disposition;
        const char* name;
    };
    // A quoted name is used. An unquoted one is not, and like a missing header it falls back to a
    // name built from the shown quarter. A slash becomes a dash, so "../x.csv" turns into
    // "..-x.csv" and cannot point to another folder.
    const std::vector<Case> cases{
        {"attachment; filename=\"aangifte Q1.csv\"", "aangifte Q1.csv"},
        {"attachment; filename=report.csv", "btw-aangifte-Q1-2025.csv"},
        {"attachment; filename=\"../x.csv\"", "..-x.csv"},
        {std::nullopt, "btw-aangifte-Q1-2025.csv"},
    };
    EXPECT_FALSE(model->canExport()) << "nothing loaded yet";
    loadShown();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto reply = StandInReply::text(200, bytes, "text/csv");
        if (row.disposition) reply.headers.emplace_back("Content-Disposition", *row.disposition);
        server.enqueue("POST", kExportPath, std::move(reply));
        chosenPath = dir.filePath(QString::fromUtf8(row.name));
        model->exportCsv();
        EXPECT_TRUE(model->isExporting());
        // While one export runs, a second one is not offered.
        EXPECT_FALSE(model->canExport());
        ASSERT_TRUE(waitUntil([&] { return !model->isExporting(); }));
        EXPECT_EQ(suggested, QString::fromUtf8(row.name));
        QFile saved(*chosenPath);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll().toStdString(), bytes);
        EXPECT_FALSE(model->showsActionError());
    }
    // The body is pinned as text: numbers without quotes, with quarter before year.
    EXPECT_EQ(server.requests("POST", kExportPath).back().body, R"({"quarter":1,"year":2025})");
    // Four exports leave three files, because two of them use the same fallback name and the
    // second replaces the first. Hidden is needed to count "..-x.csv", which starts with a dot; it
    // would also reveal a leftover temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // Cancelled: nothing written, nothing said.
    chosenPath.reset();
    server.enqueue("POST", kExportPath, StandInReply::text(200, bytes, "text/csv"));
    model->exportCsv();
    // A cancelled dialog must still end the exporting state, or the export would stay blocked.
    ASSERT_TRUE(waitUntil([&] { return !model->isExporting(); }));
    EXPECT_FALSE(model->showsActionError());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(BtwModelTest, AFailedExportOrWriteOpensTheAlert) {
    QTemporaryDir dir;
    loadShown();
    struct Case {
        const char* name;
        // Without a reply the server sends a good CSV, and the failure comes from writing to the
        // chosen path.
        std::optional<StandInReply> reply;
        QString path;
        QString text;
    };
    // A write that fails says which folder and why, as every saved file does.
    const auto refusedWrite = [](const QString& path) { return ui::writeUserFile(path, "a;b", 3).value_or(QString()); };
    // The server's own text wins where it sends one. A 422 without one gets the text about the
    // period, and a 500 the general one. For the two paths that cannot be written, the expected
    // text comes from making the same write fail here, since the reason depends on the system.
    const std::vector<Case> cases{
        {"422 with a text", StandInReply::json(422, {{"error", "Kwartaal nog niet afgesloten."}}), dir.filePath("a.csv"),
         "Kwartaal nog niet afgesloten."},
        {"422 without", StandInReply::text(422, "nee"), dir.filePath("a.csv"), "Ongeldige periode."},
        {"500", StandInReply::text(500, ""), dir.filePath("a.csv"), "Actie is niet gelukt. Controleer je verbinding."},
        {"folder missing", std::nullopt, dir.filePath("nergens/a.csv"), refusedWrite(dir.filePath("nergens/a.csv"))},
        {"a folder in the way", std::nullopt, dir.path(), refusedWrite(dir.path())},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Lowers the flag of the previous row, so that a raised flag below belongs to this row's
        // failure.
        model->dismissActionError();
        server.enqueue("POST", kExportPath, row.reply.value_or(StandInReply::text(200, "a;b", "text/csv")));
        chosenPath = row.path;
        model->exportCsv();
        ASSERT_TRUE(waitUntil([&] { return !model->isExporting(); }));
        EXPECT_TRUE(model->showsActionError());
        EXPECT_EQ(model->actionErrorAlertText(), row.text);
    }
    // The three refused exports had a path that could be written, and still no file may appear
    // there.
    EXPECT_FALSE(QFile::exists(dir.filePath("a.csv")));
}

}  // namespace
}  // namespace brevanto::testing
