// The bank transactions list on a temporary database: pages, counts and
// footers, stale results, reloads after a pass, the bank sync-now request and
// the statement import against the stand-in server.
#include <gtest/gtest.h>

#include <QFile>

#include "BankFixture.hpp"
#include "Screens/Bank/BankScreenModel.hpp"

namespace brevanto::testing {
namespace {

using Filter = BankRepository::TransactionFilter;
using State = ui::InlineStatusBar::State;

// Drives the model without a screen. Loads, imports and bank syncs finish later, so the helpers
// start one and then wait for its flag to clear; tests that check the state in between call the
// model themselves.
class BankScreenModelTest : public BankTest {
protected:
    std::unique_ptr<BankScreenModel> model;

    // Destroys the model while the environment its callbacks point into still exists.
    void TearDown() override { model.reset(); }

    BankScreenModel& open(Filter filter = Filter::alle) {
        model = std::make_unique<BankScreenModel>(bankEnvironment(), filter);
        model->loadFirstPage();
        // Rows and count are separate results, so both are awaited. The count is optional and a
        // present 0 passes, which lets an empty database get through.
        EXPECT_TRUE(waitUntil([&] { return !model->isLoading() && model->totalCount(); }));
        return *model;
    }
    void loadMore() {
        model->loadMore();
        ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    }
    // The content is on disk when the path is used, because the QFile closes as the function
    // returns. The default content is a placeholder: the server's replies are queued and do not
    // depend on it.
    QString file(const QString& name, const QByteArray& content = "940") {
        const QString path = folder.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path;
    }
    // Suits imports that start an upload. When a call is refused at once there is nothing to wait
    // for, and tests use handleImportResult directly.
    void import(const QStringList& paths) {
        model->handleImportResult(paths);
        ASSERT_TRUE(waitUntil([&] { return !model->isImporting(); }));
    }
    static StandInReply imported(int count) { return StandInReply::json(200, {{"imported", count}, {"skipped", 0}}); }
    static constexpr const char* kImport = "/api/native/v1/bank/import";
};

TEST_F(BankScreenModelTest, PagesOfTwoHundredWithTheirFooters) {
    struct Case {
        int rows;
        std::vector<std::string> footers;  // after the first page, then after each "Meer laden"
    };
    // Chosen around the page size of 200: the singular text, exactly one full page with nothing
    // left, one row over, and three pages. 450 rows give 200, then 400, then 450 shown.
    const std::vector<Case> cases{
        {1, {"Alle 1 transactie getoond"}},
        {200, {"Alle 200 transacties getoond"}},
        {201, {"200 van 201 getoond", "Alle 201 transacties getoond"}},
        {450, {"200 van 450 getoond", "400 van 450 getoond", "Alle 450 transacties getoond"}},
    };
    for (const Case& c : cases) {
        exec("DELETE FROM bank_transaction");
        insertMany(c.rows);
        open();
        for (std::size_t step = 0; step < c.footers.size(); ++step) {
            EXPECT_EQ(model->footerText(), QString::fromStdString(c.footers[step])) << c.rows << " step " << step;
            // More rows are expected exactly as long as another footer follows, so the list of
            // footers also fixes the number of pages.
            EXPECT_EQ(model->hasMore(), step + 1 < c.footers.size()) << c.rows;
            if (model->hasMore()) loadMore();
        }
        EXPECT_EQ(model->transactions().size(), static_cast<std::size_t>(c.rows));
        // The offset counts rows already read, so after the last page it equals the number of rows
        // in the table.
        EXPECT_EQ(model->offset(), c.rows);
        EXPECT_EQ(model->transactions().front().id, "t-" + std::to_string(c.rows - 1)) << "newest first";
    }
}

TEST_F(BankScreenModelTest, AnEmptyDatabaseCountsNothingAndAFailedReadSaysSo) {
    open();
    EXPECT_TRUE(model->transactions().empty());
    EXPECT_EQ(model->totalCount(), 0);
    EXPECT_FALSE(model->loadError());

    // With the table gone both the rows and the count fail to read, which is the simplest way to
    // force an error from a real database.
    exec("DROP TABLE bank_transaction");
    model->loadFirstPage();
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    EXPECT_EQ(model->loadError(), BankScreenModel::loadFailedText);
    EXPECT_EQ(model->totalCount(), 0) << "the failed count keeps the last one";
}

TEST_F(BankScreenModelTest, AFailedLoadMoreKeepsTheRowsAndOffersTheButtonAgain) {
    insertMany(201);
    open();
    // Renaming makes the next read fail without losing the rows, so the table can be put back and
    // the same page asked for again.
    exec("ALTER TABLE bank_transaction RENAME TO bank_transaction_away");
    loadMore();
    EXPECT_EQ(model->loadError(), BankScreenModel::loadMoreFailedText);
    EXPECT_EQ(model->transactions().size(), 200u);
    // 200 of 201 rows are loaded and the failure did not move the offset, so the button stays and
    // the retry below fetches the missing row.
    EXPECT_TRUE(model->hasMore());
    exec("ALTER TABLE bank_transaction_away RENAME TO bank_transaction");
    loadMore();
    EXPECT_FALSE(model->loadError());
    EXPECT_EQ(model->footerText(), QStringLiteral("Alle 201 transacties getoond"));
}

TEST_F(BankScreenModelTest, AResultForAFilterNoLongerShownIsDropped) {
    insertMany(201);
    // t-0 has the earliest date and is therefore alone on the second page of "alle". Being
    // matched, it falls outside "onbekend", so finding it later would mean that the old result got
    // in.
    exec("UPDATE bank_transaction SET matched_invoice_id = 'inv-1' WHERE id = 't-0'");
    open();
    model->loadMore();  // for "alle": would add t-0
    // Called while the second page is still being read, so that two results are under way for
    // different filters.
    model->setFilter(Filter::onbekend);
    EXPECT_EQ(model->transactions().size(), 200u) << "the old rows stay while the new ones are read";
    // The count goes from 201 to 200 with the new filter, which tells its result from the old one;
    // the number of rows is 200 in both cases.
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading() && model->totalCount() == 200; }));
    // Gives the outdated page time to arrive. If it were appended, the list would grow to 201.
    letTimePass();
    EXPECT_EQ(model->transactions().size(), 200u);
    EXPECT_FALSE(model->hasMore());
    for (const auto& row : model->transactions()) EXPECT_NE(row.id, "t-0");
    // The footer names the part of the transactions it counts.
    EXPECT_EQ(model->footerText(), QStringLiteral("Alle 200 transacties zonder gekoppelde factuur of bon getoond"));

    // Choosing the shown filter reads nothing.
    model->setFilter(Filter::onbekend);
    // Checked straight after the call, since a load would have set the flag by then.
    EXPECT_FALSE(model->isLoading());
}

TEST_F(BankScreenModelTest, APassEndingWhileRowsLoadStillReloadsTheList) {
    insertMany(201);
    open();
    model->loadMore();
    // Makes sure that the page is still loading, otherwise the held-off reload would not be
    // tested.
    ASSERT_TRUE(model->isLoading());
    // Adds t-1000 to t-1049, all later than the first 201 rows, so they belong at the top and the
    // total becomes 251.
    insertMany(50, 1000);
    // The step from syncing to synced is what marks the end of a pass; both statuses have to be
    // set to produce it.
    environment->setStatus(SyncDisplayStatus::syncing());
    environment->setStatus(SyncDisplayStatus::synced());
    // "Meer laden" reads no count: only the reload it held off finds the new rows.
    ASSERT_TRUE(waitUntil([&] { return model->totalCount() == 251; }));
    // As many rows as were shown, read again from the top.
    ASSERT_TRUE(waitUntil([&] { return model->transactions().front().id == "t-1049"; }));
    // The test does not fix whether the pending page is read before or after the 50 inserts, so it
    // compares the offset with the rows held instead of naming a number.
    EXPECT_EQ(model->offset(), static_cast<std::int64_t>(model->transactions().size()));

    // Other changes read nothing.
    insertMany(1, 2000);
    environment->setStatus(SyncDisplayStatus::offline(2));
    environment->setStatus(SyncDisplayStatus::syncing());
    letTimePass();
    EXPECT_EQ(model->totalCount(), 251);
}

TEST_F(BankScreenModelTest, BankSyncNowTexts) {
    open();
    // `syncs` is the number of app-wide sync requests expected after the reply. An empty optional
    // means that the text must be absent, not just different.
    struct Case {
        StandInReply reply;
        std::optional<QString> result;
        std::optional<QString> error;
        int syncs;
    };
    // One model runs through all cases, so each also checks that the previous outcome is gone. The
    // 409 shows the server's own text, while 429 and 500 ignore theirs; the wait named after a 429
    // is fixed text and does not follow the 30 in the header. A success asks for a sync even with
    // 0 imported, unlike a file import.
    const std::vector<Case> cases{
        {StandInReply::json(200, {{"imported", 0}, {"skipped", 4}}), QStringLiteral("Alles up-to-date."), {}, 1},
        {StandInReply::json(200, {{"imported", 1}, {"skipped", 0}}),
         QStringLiteral("1 nieuwe transactie geïmporteerd."), {}, 1},
        {StandInReply::json(200, {{"imported", 12}, {"skipped", 0}}),
         QStringLiteral("12 nieuwe transacties geïmporteerd."), {}, 1},
        {StandInReply::json(429, {{"error", "slow"}}).withHeader("Retry-After", "30"), {},
         QStringLiteral("Te veel synchronisaties. Probeer het over een minuut opnieuw."), 0},
        {StandInReply::json(409, {{"error", "Bunq-koppeling verlopen"}}), {},
         QStringLiteral("Bunq-koppeling verlopen"), 0},
        {StandInReply::json(500, {{"error", "kapot"}}), {},
         QStringLiteral("Synchronisatie mislukt. Controleer je verbinding."), 0},
    };
    for (const Case& c : cases) {
        environment->syncNowCount = 0;
        server.enqueue("POST", "/api/native/v1/bank/sync-now", c.reply);
        model->syncBank();
        // The loading state is set inside the call, before any reply can be handled.
        EXPECT_EQ(model->statusBarState(), State::loading(QStringLiteral("Synchroniseren…")));
        model->syncBank();  // one at a time
        ASSERT_TRUE(waitUntil([&] { return !model->isSyncing(); }));
        EXPECT_EQ(model->syncResult(), c.result);
        EXPECT_EQ(model->syncError(), c.error);
        EXPECT_EQ(environment->syncNowCount, c.syncs);
    }
    // Each case called syncBank twice; six requests for six cases show that the second call was
    // ignored.
    EXPECT_EQ(server.count("POST", "/api/native/v1/bank/sync-now"), cases.size());
    EXPECT_EQ(server.requests("POST", "/api/native/v1/bank/sync-now").back().body, "{}");
    model->dismissStatus();
    EXPECT_EQ(model->statusBarState(), State::idle());
}

TEST_F(BankScreenModelTest, ImportKeepsSupportedExtensionsInAnyCaseAndSendsTheirTypes) {
    open();
    // Two replies for three files: the .xlsx is filtered out before uploading and uses none. The
    // result adds both counts, 3 + 4 = 7.
    server.enqueue("POST", kImport, imported(3));
    server.enqueue("POST", kImport, imported(4));
    import({file("RABO.STA"), file("tabel.xlsx"), file("notities.txt")});
    EXPECT_EQ(model->syncResult(), QStringLiteral("7 transacties geïmporteerd."));
    EXPECT_FALSE(model->syncError());
    // One sync request for the whole run, not one per file.
    EXPECT_EQ(environment->syncNowCount, 1);
    const auto uploads = server.requests("POST", kImport);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].formParts.at(0).filename, "RABO.STA");
    EXPECT_EQ(uploads[0].formParts.at(0).contentType, "text/plain");
    EXPECT_EQ(uploads[1].formParts.at(0).filename, "notities.txt");
    EXPECT_EQ(uploads[1].formParts.at(0).contentType, "text/plain");

    // With no supported file left the error is there when the call returns, and nothing is
    // uploaded.
    model->handleImportResult({file("tabel.xlsx")});
    EXPECT_EQ(model->syncError(), BankScreenModel::unsupportedText);
    // The second argument reports that the file picker itself failed. Its message replaces the
    // previous error.
    model->handleImportResult({}, true);
    EXPECT_EQ(model->syncError(), BankScreenModel::pickerFailedText);

    server.enqueue("POST", kImport, imported(0));
    server.enqueue("POST", kImport, imported(0));
    environment->syncNowCount = 0;
    import({file("a.csv"), file("b.pdf")});
    EXPECT_EQ(model->syncResult(), QStringLiteral("Geen nieuwe transacties (alles al bekend)."));
    // Nothing new was stored on the server, so there is nothing to fetch and no sync is requested.
    EXPECT_EQ(environment->syncNowCount, 0);
    const auto later = server.requests("POST", kImport);
    // The recorded requests add up over the test; the first run took 0 and 1, so this one starts
    // at 2.
    EXPECT_EQ(later.at(2).formParts.at(0).contentType, "text/csv");
    EXPECT_EQ(later.at(3).formParts.at(0).contentType, "application/pdf");
}

TEST_F(BankScreenModelTest, AFailedFileStillReportsAndSyncsWhatImported) {
    open();
    // Replies are used in the order queued and the files go up one after another, so the first
    // reply belongs to een.sta and the last to drie.sta.
    server.enqueue("POST", kImport, imported(5));
    server.enqueue("POST", kImport, StandInReply::json(400, {{"error", "Onbekend formaat"}}));
    server.enqueue("POST", kImport, StandInReply::json(500, {{"error", "kapot"}}));
    import({file("een.sta"), file("twee.sta"), file("drie.sta")});
    // The success count comes first, then one message per failed file: the server's text for a
    // 400, a general one with the file name for a 500.
    EXPECT_EQ(model->syncError(),
              QStringLiteral("5 transacties geïmporteerd. Onbekend formaat Kan drie.sta niet importeren."));
    EXPECT_FALSE(model->syncResult());
    // A partly failed run still asks for a sync, because five transactions did reach the server.
    // The bar nevertheless shows a failure.
    EXPECT_EQ(environment->syncNowCount, 1);
    EXPECT_EQ(model->statusBarState().kind, State::Case::failure);
}

TEST_F(BankScreenModelTest, RateLimitingStopsTheRun) {
    open();
    server.enqueue("POST", kImport, imported(5));
    server.enqueue("POST", kImport, StandInReply::json(429, {{"error", "limiet"}}));
    import({file("een.sta"), file("twee.sta"), file("drie.sta")});
    // drie.sta is never sent: after a 429 the rest of the run is given up, while other failures
    // let it go on.
    EXPECT_EQ(server.count("POST", kImport), 2u);
    EXPECT_EQ(model->syncError(),
              QStringLiteral("5 transacties geïmporteerd. ") + BankScreenModel::rateLimitedImportText);
    EXPECT_EQ(environment->syncNowCount, 1);

    environment->syncNowCount = 0;
    server.enqueue("POST", kImport, StandInReply::json(429, {{"error", "limiet"}}));
    import({file("vier.sta")});
    // Nothing was imported before the limit, so the message has no count in front and no sync
    // follows.
    EXPECT_EQ(model->syncError(), BankScreenModel::rateLimitedImportText);
    EXPECT_EQ(environment->syncNowCount, 0);
}

TEST_F(BankScreenModelTest, UnreadableAndOversizedFilesAreRefusedAndTheNextGoesOn) {
    open();
    server.enqueue("POST", kImport, imported(2));
    // Exactly one byte over the limit. The inner scope closes the file before the import reads it,
    // and resizing avoids writing that many bytes by hand.
    const QString big = file("groot.csv");
    {
        QFile grow(big);
        ASSERT_TRUE(grow.open(QIODevice::ReadWrite));
        ASSERT_TRUE(grow.resize(BankScreenModel::maxStatementBytes + 1));
    }
    // A path in the folder that is never created, so opening it fails.
    const QString missing = folder.filePath(QStringLiteral("weg.sta"));
    import({big, missing, file("klein.sta")});
    // The messages follow the order in which the files were given, with the count in front
    // although the imported file came last.
    EXPECT_EQ(model->syncError(), QStringLiteral("2 transacties geïmporteerd. Kan groot.csv niet importeren. Kan "
                                                 "weg.sta niet importeren."));
    // Both refusals happen before uploading. This has to be an ASSERT, because the next line reads
    // the first request.
    ASSERT_EQ(server.count("POST", kImport), 1u);
    EXPECT_EQ(server.requests("POST", kImport)[0].formParts.at(0).filename, "klein.sta");
}

TEST_F(BankScreenModelTest, TheStatusBarShowsRunningWorkBeforeOutcomes) {
    open();
    // Holds the reply back, so the import stays running for as long as the test needs to look at
    // the bar.
    server.hold("POST", kImport);
    model->handleImportResult({file("een.sta")});
    EXPECT_EQ(model->statusBarState(), State::loading(QStringLiteral("Afschrift importeren…")));
    model->handleImportResult({file("twee.sta")});  // dropped while one runs
    server.hold("POST", "/api/native/v1/bank/sync-now");
    // A bank sync may start during an import. With both running the bar shows the sync.
    model->syncBank();
    EXPECT_EQ(model->statusBarState(), State::loading(QStringLiteral("Synchroniseren…")));
    // The replies are queued before the release, so each held request has an answer ready when it
    // is let go.
    server.enqueue("POST", kImport, imported(1));
    server.enqueue("POST", "/api/native/v1/bank/sync-now", StandInReply::json(200, {{"imported", 0}}));
    server.release("POST", kImport);
    server.release("POST", "/api/native/v1/bank/sync-now");
    ASSERT_TRUE(waitUntil([&] { return !model->isImporting() && !model->isSyncing(); }));
    // Shows that twee.sta was dropped and not kept for after the first import.
    EXPECT_EQ(server.count("POST", kImport), 1u);
    EXPECT_TRUE(model->syncResult());
}

}  // namespace
}  // namespace brevanto::testing
