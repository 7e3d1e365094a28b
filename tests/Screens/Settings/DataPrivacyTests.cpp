// The data, privacy and activity-log panes against the stand-in server: the
// statistics and their sizes, the bundle's export and import (with the file
// sent from disk), the typed confirmation of an organisation deletion, and
// the activity log's pages.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QMessageBox>
#include <QScrollBar>
#include <QScrollArea>
#include <QPointer>

#include <clocale>
#include <fstream>
#include <map>
#include <sys/stat.h>

#include "Screens/Settings/AuditLogScreen.hpp"
#include "Screens/Settings/AvgPrivacyScreen.hpp"
#include "Screens/Settings/DataSettingsScreen.hpp"
#include "Screens/Settings/DebugSettingsScreen.hpp"
#include "Support/Calendar.hpp"
#include "UI/ApiKeyField.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/support/ScriptedFileDialogs.hpp"
#include "SettingsFixture.hpp"

namespace brevanto::testing {
namespace {

const std::string kStats = "/api/native/v1/data-stats";
const std::string kExport = "/api/native/v1/data/export";
const std::string kImport = "/api/native/v1/data/import";
const std::string kAvg = "/api/native/v1/data/avg-export";
const std::string kDelete = "/api/native/v1/org/delete";
const std::string kAudit = "/api/native/v1/audit-log";

// The full shape of the statistics reply with every number at zero. Four prefixes and their total
// plus three record kinds and their total make the nine tiles the pane shows.
nlohmann::json zeroStats() {
    return {{"storage", {{"total", 0}, {"byPrefix", {{"mirabo", 0}, {"invoices", 0}, {"logos", 0}, {"fonts", 0}}}}},
            {"records", {{"invoices", 0}, {"contacts", 0}, {"transactions", 0}, {"total", 0}}}};
}

// Panes are built directly here, without the settings window. The environment points at the file
// dialogs and the clock in this fixture, so a pane has to be gone before the fixture is; the tests
// keep panes as local variables for that.
struct DataPaneTest : SettingsTest {
    brevanto::test::ScriptedFileDialogs dialogs;
    // A fixed moment, so that ages in the activity log do not depend on when the tests run.
    ManualClock clock{*parseMoment("2026-12-17T12:00:30Z")};
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("brevanto-data-" + std::to_string(::getpid()));

    void SetUp() override {
        SettingsTest::SetUp();
        std::filesystem::create_directories(scratch);
    }
    void TearDown() override {
        SettingsTest::TearDown();
        std::filesystem::remove_all(scratch);
    }
    // The data, AVG and activity panes' environment: the fixture's, with the
    // test's file panels and clock.
    SettingsEnvironment paneEnvironment() {
        SettingsEnvironment made = environment();
        // The environment takes addresses and not copies, so answers a test adds to dialogs later
        // still reach a pane that is already open.
        made.fileDialogs = &dialogs;
        made.clock = &clock;
        return made;
    }
    // Polls the condition and handles Qt events in between, at most 5 ms per round, because
    // replies and timers only get through while events are processed. The condition is tested
    // before the clock, so one that becomes true in the last round still counts; after 10 seconds
    // the result is false.
    template <typename P>
    bool waitFor(P done) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 10000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    // The widget is resized and shown, and the layout settles, before the picture is taken;
    // otherwise the grab could show an unfinished layout.
    void grabPane(QWidget& w, const std::string& name, QSize size = QSize(700, 640)) {
        w.resize(size);
        w.show();
        ScreenTest::settle();
        ScreenTest::grab(w, "settings-" + name);
    }
};

TEST_F(DataPaneTest, SizesUseAPointWhateverTheLocaleAndTheStepsAreTestedUnrounded) {
    // Qt sets the C locale from the environment; a comma locale must not leak in.
    std::setlocale(LC_ALL, "nl_NL.UTF-8") || std::setlocale(LC_ALL, "de_DE.UTF-8");
    // 1536 / 1024 is 1.5, written with a point although the locale set above uses a comma.
    EXPECT_EQ(DataTexts::formatBytes(1536), "1.5 KB");
    // One byte below 1 MB: 1048575 / 1024 is 1023.999, which rounds to 1024.0. The unit is chosen
    // from the unrounded size, so it stays KB.
    EXPECT_EQ(DataTexts::formatBytes(1048575), "1024.0 KB");
    // 1.5 * 1024 * 1024 * 1024 bytes. Gigabytes get two decimals where kilobytes get one.
    EXPECT_EQ(DataTexts::formatBytes(1610612736), "1.50 GB");
    // The locale holds for the whole process, so without this the tests that run later would also
    // get the comma.
    std::setlocale(LC_ALL, "C");
}

TEST_F(DataPaneTest, TheStatisticsLoadIntoNineTilesOrTheAlertAndTheActionsAlwaysStay) {
    // Holding the reply back keeps the pane in its loading state long enough to look at it;
    // release() below lets the reply go.
    server.hold("GET", kStats);
    server.enqueue("GET", kStats, StandInReply::json(200, zeroStats()));
    DataSettingsScreen pane(paneEnvironment());
    pane.resize(700, 640);
    pane.show();
    ASSERT_TRUE(server.waitForRequests("GET", kStats, 1));
    ScreenTest::settle();
    EXPECT_TRUE(pane.showsLoadingRow());
    // The actions do not depend on the statistics, so the export button is there while these are
    // still loading.
    EXPECT_TRUE(pane.exportButton()->isVisible());
    server.release("GET", kStats);
    ASSERT_TRUE(waitFor([&] { return pane.model().isLoaded(); }));
    ScreenTest::settle();
    // "Facturen" is in the list twice: first the storage used by invoices, then the number of
    // invoice records.
    EXPECT_EQ(pane.tileLabels(), (QStringList{"Mirabo", "Facturen", "Logos", "Lettertypen", "Totaal opslag", "Facturen",
                                              "Klanten", "Transacties", "Totaal records"}));
    grabPane(pane, "data");

    server.enqueue("GET", kStats, StandInReply::json(500, {}));
    DataSettingsScreen failed(paneEnvironment());
    failed.show();
    // isLoaded() also becomes true after a failed load, so the error message has to be checked
    // separately.
    ASSERT_TRUE(waitFor([&] { return failed.model().isLoaded(); }));
    ScreenTest::settle();
    EXPECT_EQ(failed.model().errorMessage(), DataSettingsModel::loadFailedText);
    EXPECT_FALSE(failed.showsLoadingRow());
    EXPECT_TRUE(failed.tileLabels().isEmpty());
}

TEST_F(DataPaneTest, TheExportIsSavedByteForByteAfterItsSheetClosedUnderTheServersName) {
    // The length is given because the bundle holds a zero byte, at which a plain C string would
    // end. It counts 4 letters, 3 control bytes and the 7 characters of " bundel", 14 in all.
    const std::string bundle("BVBS\0\x01\x02 bundel", 14);
    server.enqueue("GET", kStats, StandInReply::json(200, zeroStats()));
    // Replies are used in the order they are queued: the first export is refused with 429, the
    // second succeeds.
    server.enqueue("POST", kExport, StandInReply::json(429, {}));
    server.enqueue("POST", kExport,
                   StandInReply::text(200, bundle, "application/octet-stream")
                       .withHeader("Content-Disposition", "attachment; filename=\"studio-noord.bvbs\""));
    DataSettingsScreen pane(paneEnvironment());
    pane.show();
    pane.openExportSheet();
    ASSERT_NE(pane.exportSheet(), nullptr);
    auto* password = pane.exportSheet()->findChild<ui::ApiKeyField*>(QStringLiteral("export.password"));
    password->setText(QStringLiteral(" "));  // a single space is a password
    pane.model().exportBundle(password->text());
    ASSERT_TRUE(waitFor([&] { return pane.model().exportError().has_value(); }));
    EXPECT_EQ(*pane.model().exportError(), DataSettingsModel::tooManyRequestsText);
    ASSERT_NE(pane.exportSheet(), nullptr);  // a failure keeps the sheet
    grabPane(*pane.exportSheet(), "data-export-sheet", pane.exportSheet()->size());

    const QString target = QString::fromStdString((scratch / "bewaard.bvbs").string());
    // The answer is queued before the export starts, because the dialog is asked while the test is
    // waiting for the reply. Its file name differs from the server's, so the suggested name and
    // the chosen one cannot be mixed up.
    dialogs.answers.push_back(QStringList{target});
    pane.model().exportBundle(password->text());
    // Waits for both effects: the sheet has closed and the file dialog has been asked.
    ASSERT_TRUE(waitFor([&] { return pane.exportSheet() == nullptr && !dialogs.requests.empty(); }));
    // The dialog starts in the downloads folder, as the data export's does.
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Where the system has no downloads folder, the home folder takes its place.
    if (downloads.isEmpty()) downloads = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    EXPECT_EQ(dialogs.requests.back().suggestedPath, downloads + QStringLiteral("/studio-noord.bvbs"));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The comparison covers the zero and control bytes too, so any text conversion on the way to
    // disk would show.
    EXPECT_EQ(saved.readAll().toStdString(), bundle);
    // The single space arrives as it was typed; trimming it would give the bundle another password
    // than the user entered.
    EXPECT_EQ(server.requests("POST", kExport).back().json(), (nlohmann::json{{"password", " "}}));
}

TEST_F(DataPaneTest, AnExportToAReadOnlyFolderSaysWhichFolderAndWhyAndLeavesNoFile) {
    // A read-only folder; root writes anywhere it may, so for root the kernel's own folder.
    const bool root = ::geteuid() == 0;
    const std::filesystem::path locked = root ? std::filesystem::path("/proc") : scratch / "alleen-lezen";
    if (!root) {
        std::filesystem::create_directories(locked);
        // Read and execute without write: the folder can be entered and listed, which the check
        // for leftovers needs, but no file can be made in it.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    const auto reply = [](const char* name) {
        return StandInReply::text(200, std::string(50000, 'z'), "application/octet-stream")
            .withHeader("Content-Disposition", std::string("attachment; filename=\"") + name + "\"");
    };
    struct Kind {
        const char* kind;
        std::function<QWidget*()> exportNow;  // the pane, once its export is on its way
    };
    // Owns the pane of the current round. The export functions below put their pane here and
    // return a plain pointer to it.
    std::unique_ptr<QWidget> shown;
    const std::vector<Kind> kinds{
        {"back-up",
         [&]() -> QWidget* {
             server.enqueue("POST", kExport, reply("studio-noord.bvbs"));
             auto* pane = new DataSettingsScreen(paneEnvironment());
             shown.reset(pane);
             pane->show();
             pane->openExportSheet();
             pane->model().exportBundle(QStringLiteral("geheim"));
             return pane;
         }},
        {"AVG-export",
         [&]() -> QWidget* {
             server.enqueue("POST", kAvg, reply("studio-noord-avg.zip"));
             auto* pane = new AvgPrivacyScreen(paneEnvironment());
             shown.reset(pane);
             pane->show();
             pane->model().exportData();
             return pane;
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        const QString target = QString::fromStdString((locked / "brevanto-export").string());
        dialogs.answers.push_back(QStringList{target});
        QWidget* pane = kind.exportNow();
        QMessageBox* alert = nullptr;
        // The pointer is assigned inside the condition so that the alert found by the last poll
        // can be used after the wait.
        ASSERT_TRUE(waitFor([&] { return (alert = pane->findChild<QMessageBox*>(QStringLiteral("fileWriteFailedAlert"))) != nullptr; }))
            << "a refused write was not reported";
        EXPECT_TRUE(alert->text().contains(QString::fromStdString(locked.string()))) << alert->text().toStdString();
        if (std::string(kind.kind) == "back-up") ScreenTest::grab(*alert, "settings-export-refused");
        // The reason is checked only for the folder this test locked itself; for root the folder
        // is /proc, where missing permission need not be what refuses the write.
        if (!root) {
            EXPECT_TRUE(alert->text().contains(QStringLiteral("er mag in deze map niet geschreven worden")))
                << alert->text().toStdString();
        }
        // Hidden entries and a wildcard on both sides are included so that a temporary file, for
        // instance ".brevanto-export.tmp", would be found as well as the target itself.
        EXPECT_TRUE(QDir(QString::fromStdString(locked.string()))
                        .entryList({QStringLiteral("*brevanto-export*")}, QDir::AllEntries | QDir::Hidden)
                        .isEmpty())
            << "something was left behind";
        // The alert is a child of the pane, so it is closed first and then goes with the pane.
        alert->close();
        shown.reset();
    }
    // Gives the owner full access again so that TearDown() can remove the scratch folder.
    if (!root) std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// A back-up holds every record and the privacy export the person's data: the
// saved file is its owner's alone whatever the umask, also where it replaces
// a file that others could read.
TEST_F(DataPaneTest, BackUpsAndPrivacyExportsAreReadableByTheirOwnerOnly) {
    const auto reply = [](const char* name) {
        return StandInReply::text(200, std::string(5000, 'z'), "application/octet-stream")
            .withHeader("Content-Disposition", std::string("attachment; filename=\"") + name + "\"");
    };
    std::unique_ptr<QWidget> shown;
    struct Kind {
        const char* kind;
        std::function<void()> exportNow;
    };
    const std::vector<Kind> kinds{
        {"back-up",
         [&] {
             server.enqueue("POST", kExport, reply("studio-noord.bvbs"));
             auto* pane = new DataSettingsScreen(paneEnvironment());
             shown.reset(pane);
             pane->show();
             pane->openExportSheet();
             pane->model().exportBundle(QStringLiteral("geheim"));
         }},
        {"AVG-export",
         [&] {
             server.enqueue("POST", kAvg, reply("studio-noord-avg.zip"));
             auto* pane = new AvgPrivacyScreen(paneEnvironment());
             shown.reset(pane);
             pane->show();
             pane->model().exportData();
         }},
    };
    // An umask of 0 takes no permissions away, so a file made with the usual defaults would be
    // readable by others. The result below can then only come from the mode the export sets
    // itself.
    const mode_t previous = ::umask(0);
    for (const Kind& kind : kinds) {
        for (const bool over : {false, true}) {
            SCOPED_TRACE(std::string(kind.kind) + (over ? " over a file others can read" : ""));
            const auto path = scratch / (std::string(kind.kind) + (over ? "-over" : "-new"));
            if (over) {
                // The temporary stream closes at the end of the statement, so the old content is
                // on disk before the export. Its 3 bytes also cannot satisfy the wait for a size
                // of 5000.
                std::ofstream(path) << "oud";
                std::filesystem::permissions(path, std::filesystem::perms::all);
            }
            dialogs.answers.push_back(QStringList{QString::fromStdString(path.string())});
            // Remembers how many dialogs were asked before this round, because the list of
            // requests keeps growing over the four rounds.
            const std::size_t asked = dialogs.requests.size();
            kind.exportNow();
            ASSERT_TRUE(waitFor([&] {
                // With an error code, file_size() does not throw for a file that is not there yet
                // but returns the largest value, which is not 5000, so the wait goes on.
                std::error_code unknown;
                return dialogs.requests.size() > asked && std::filesystem::file_size(path, unknown) == 5000;
            }));
            // Exactly read and write for the owner, mode 0600. Masking with perms::all leaves the
            // nine permission bits and drops special bits such as the sticky bit.
            EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
            shown.reset();
        }
    }
    ::umask(previous);
}

TEST_F(DataPaneTest, TheImportSendsTheFileFromDiskAsksBeforeReplacingAndReportsWarnings) {
    const auto file = scratch / "backup.bvbs";
    std::ofstream(file, std::ios::binary) << "BUNDEL-INHOUD";
    dialogs.answers.push_back(QStringList{QString::fromStdString(file.string())});
    nlohmann::json warnings = nlohmann::json::array();
    // More warnings than the report lists: of these 25 it shows 20, under a line with the count.
    for (int i = 1; i <= 25; ++i) warnings.push_back("Rij " + std::to_string(i) + " overgeslagen");
    server.enqueue("POST", kImport, StandInReply::json(409, {{"error", "Bundle is versleuteld."}}));
    server.enqueue("POST", kImport,
                   StandInReply::json(200, {{"ok", true},
                                            {"manifest", {{"orgName", "Studio Noord"}}},
                                            {"result", {{"rowsInserted", 120}, {"assetsRestored", 4}, {"warnings", warnings}}}}));
    server.enqueue("GET", kStats, StandInReply::json(200, zeroStats()));
    DataSettingsScreen pane(paneEnvironment());
    pane.show();
    pane.openImport();
    ASSERT_NE(pane.importSheet(), nullptr);
    // "BUNDEL-INHOUD" is 13 bytes long, so the size is that of the file on disk.
    EXPECT_EQ(pane.model().selectedFileText(), QStringLiteral("Geselecteerd: backup.bvbs (13 B)"));
    EXPECT_EQ(dialogs.requests.back().nameFilters,
              (QStringList{"Brevanto-back-up (*.bvbs *.BVBS)", "Alle bestanden (*)"}));

    // "replace" always asks first; Annuleren sends nothing.
    pane.model().setImportMode("replace");
    ScreenTest::settle();
    auto* confirm = pane.importSheet()->findChild<ui::BrevantoButton*>(QStringLiteral("import.confirm"));
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    // The question can be found here because click() returns while it is open; a dialog that ran
    // its own event loop would hold the test at the click.
    auto* ask = pane.importSheet()->findChild<QMessageBox*>(QStringLiteral("import.replaceConfirm"));
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->text(), QStringLiteral("Alle data vervangen?"));
    ask->reject();
    EXPECT_EQ(server.count("POST", kImport), 0u);

    // Calling the model directly passes by the question, which belongs to the sheet. The null
    // string stands for no password given.
    pane.model().runImport(QString());
    ASSERT_TRUE(waitFor([&] { return pane.model().importError().has_value(); }));
    EXPECT_EQ(*pane.model().importError(), QStringLiteral("Bundle is versleuteld."));
    // The refused attempt keeps the chosen file and mode, so only the password has to be given for
    // the second one.
    pane.model().runImport(QStringLiteral("geheim"));
    ASSERT_TRUE(waitFor([&] { return pane.model().importResult().has_value(); }));
    ScreenTest::settle();
    const auto sent = server.requests("POST", kImport).back();
    // The parts arrive whole (their order is checked on the wire by the client's own tests).
    ASSERT_EQ(sent.formParts.size(), 3u);
    // Looked up by name because the order is not tested here. A missing part would turn into an
    // empty one, so the comparisons below fail instead of reading out of range.
    std::map<std::string, RecordedRequest::FormPart> parts;
    for (const auto& part : sent.formParts) parts[part.name] = part;
    EXPECT_EQ(parts["mode"].content, "replace");
    EXPECT_EQ(parts["password"].content, "geheim");
    EXPECT_EQ(parts["bundle"].filename, "backup.bvbs");
    EXPECT_EQ(parts["bundle"].content, "BUNDEL-INHOUD");
    auto* warningBox = pane.importSheet()->findChild<QWidget*>(QStringLiteral("import.warnings"));
    ASSERT_NE(warningBox, nullptr);
    EXPECT_EQ(warningBox->findChildren<ui::TokenLabel*>().size(), 21);  // the count line and 20 warnings
    grabPane(*pane.importSheet(), "data-import-report", pane.importSheet()->size());

    // Closing starts afresh; a file that cannot be opened is refused before sending.
    pane.importSheet()->reject();
    // The mode was "replace" up to here; a closed sheet must not leave that choice behind for the
    // next import.
    EXPECT_EQ(pane.model().importMode(), "new");
    pane.model().pickedFile(QString::fromStdString((scratch / "weg.bvbs").string()));
    pane.model().runImport(QString());
    // Read without waiting, since the file is opened before a request is made and the error is
    // there when runImport() returns.
    EXPECT_EQ(pane.model().importError(), DataSettingsModel::noAccessText);
}

TEST_F(DataPaneTest, DeletionNeedsTheExactNameUnderNFCAndSignsOutOnlyAfterSuccess) {
    int signOuts = 0;
    std::function<void(QString)> deliverName;
    SettingsEnvironment environment = paneEnvironment();
    // Stands in for signing out, so the test can count how often and when it happens.
    environment.endDeletedOrganization = [&] { ++signOuts; };
    // Keeps the pane's callback instead of watching a database, so the test decides when an
    // organisation name arrives. The callback is copied into the lambda because the parameter ends
    // with this call.
    environment.observeOrgSettings = [&](QObject*, std::function<void(std::optional<OrgSettingsRecord>)> deliver) {
        deliverName = [deliver](const QString& name) {
            OrgSettingsRecord row;
            row.orgName = name.toStdString();
            deliver(row);
        };
    };
    AvgPrivacyScreen pane(environment);
    pane.show();
    // Checks that the pane has subscribed; calling an empty std::function below would throw.
    ASSERT_TRUE(deliverName);
    auto& model = pane.model();
    deliverName(QString());
    model.setConfirmName(QStringLiteral("x"));
    EXPECT_FALSE(model.canDelete());  // no local name: nothing can match

    // The same name in two spellings: é as the one character U+00E9, and e followed by the
    // combining accent U+0301. They differ character by character and are equal only after
    // normalisation to NFC.
    const QString composed = QStringLiteral("Caf\u00e9 Noord");
    const QString decomposed = QStringLiteral("Cafe\u0301 Noord");
    deliverName(composed);
    // Only the Unicode form is levelled out. Other capitals and a trailing space still count as a
    // different name, and so does an empty field.
    const std::vector<std::pair<QString, bool>> cases{
        {QString(), false}, {QStringLiteral("café noord"), false}, {composed + QLatin1Char(' '), false},
        {decomposed, true}, {composed, true}};
    for (const auto& [typed, ok] : cases) {
        model.setConfirmName(typed);
        EXPECT_EQ(model.canDelete(), ok) << typed.toStdString();
    }
    model.openDeleteConfirmation();
    ScreenTest::settle();
    grabPane(pane, "avg-confirm");
    ASSERT_NE(pane.findChild<QWidget*>(QStringLiteral("avg.confirmName")), nullptr);

    server.enqueue("POST", kDelete, StandInReply::json(429, {}));
    model.deleteAccount();
    // This wait has a meaning only because deleteAccount() marks the model as deleting before it
    // returns; otherwise it would end before the reply.
    ASSERT_TRUE(waitFor([&] { return !model.isDeleting(); }));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Te veel verzoeken. Wacht even en probeer opnieuw."));
    EXPECT_EQ(signOuts, 0);
    // After a refusal the confirmation stays open, so the user can try again without starting
    // over.
    EXPECT_TRUE(model.showsDeleteConfirmation());
    server.enqueue("POST", kDelete, StandInReply::json(200, {{"ok", true}}));
    model.deleteAccount();
    ASSERT_TRUE(waitFor([&] { return signOuts == 1; }));
    // The pane stays disabled after a successful deletion, as there is no organisation left to act
    // on.
    EXPECT_TRUE(model.isDisabled());
    model.setConfirmName(QStringLiteral("iets anders"));
    // deleteAccount() compares the name again itself and does not rely on the button being
    // disabled, so a direct call with another name ends in an error.
    model.deleteAccount();
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Organisatienaam komt niet overeen"));
}

TEST_F(DataPaneTest, TheActivityLogPagesByFiftyOneRequestAtATimeAndNeverAsksOffline) {
    // Makes a page of entries numbered from the given index. Only entry 0 has the scheduled
    // action, and hasMore is given apart from the count so that a short page can still claim there
    // is more.
    auto page = [](int from, int count, bool more) {
        nlohmann::json entries = nlohmann::json::array();
        for (int i = from; i < from + count; ++i)
            entries.push_back({{"id", "a" + std::to_string(i)}, {"timestamp", "2026-12-17T09:00:00.123Z"},
                               {"userId", "u"}, {"userName", "Sanne"}, {"action", i == 0 ? "invoice.scheduled" : "invoice.sent"},
                               {"entityType", "invoice"}, {"entityId", "i"}});
        return StandInReply::json(200, {{"entries", entries}, {"hasMore", more}});
    };
    offline = true;
    {
        // The offline pane lives in its own block and is gone before the online one opens, so the
        // requests counted later belong to the second pane alone.
        AuditLogScreen pane(paneEnvironment());
        pane.show();
        ScreenTest::settle();
        EXPECT_EQ(server.count("GET", kAudit), 0u);
        grabPane(pane, "audit-offline");
    }
    offline = false;
    server.enqueue("GET", kAudit, page(0, 50, true));
    // Ten entries with hasMore still true: the pane has to follow the flag and may not take a
    // short page for the last one.
    server.enqueue("GET", kAudit, page(50, 10, true));
    server.enqueue("GET", kAudit, StandInReply::json(500, {}));
    AuditLogScreen pane(paneEnvironment());
    pane.show();
    ASSERT_TRUE(waitFor([&] { return pane.model().entries().size() == 50; }));
    pane.model().loadMore();
    pane.model().loadMore();  // one request at a time
    ASSERT_TRUE(waitFor([&] { return pane.model().entries().size() == 60; }));
    // The offset moves by the page size and not by what arrived: 0, 50, 100, although there are
    // just 60 entries.
    EXPECT_EQ(pane.model().offset(), 100);
    pane.model().loadMore();
    ASSERT_TRUE(waitFor([&] { return pane.model().errorMessage().has_value(); }));
    EXPECT_EQ(*pane.model().errorMessage(), QStringLiteral("Meer laden is niet gelukt."));
    // A failed next page leaves the entries already loaded in place.
    EXPECT_EQ(pane.model().entries().size(), 60u);
    std::vector<std::string> offsets;
    for (const auto& r : server.requests("GET", kAudit))
        for (const auto& [k, v] : r.queryItems())
            if (k == "offset") offsets.push_back(v);
    // Three requests for four times loading: the first page and three calls to loadMore(), of
    // which the second came while a request was still running and was dropped.
    EXPECT_EQ(offsets, (std::vector<std::string>{"0", "50", "100"}));
    ScreenTest::settle();
    grabPane(pane, "audit");
    // The ages count from the clock the pane is given.
    int aged = 0;
    for (auto* label : pane.findChildren<QLabel*>()) aged += label->text() == QStringLiteral("3 uur geleden") ? 1 : 0;
    // From 09:00:00.123 to the fixture's 12:00:30 is a little over 3 hours, so all 60 entries
    // carry the same age.
    EXPECT_EQ(aged, 60);

    EXPECT_EQ(AuditLogModel::actionLabel("invoice.scheduled"), QStringLiteral("Factuur ingepland"));
    // An action without a label of its own is made readable: the point and the underscore become
    // spaces.
    EXPECT_EQ(AuditLogModel::actionLabel("Quote.Sent_Twice"), QStringLiteral("Quote Sent Twice"));
    EXPECT_EQ(AuditLogModel::entityIcon("Invoice"), ui::BrevantoIcon::instellingen);
    const TimePoint now = *parseMoment("2026-12-17T10:00:00Z");
    EXPECT_EQ(AuditLogModel::relativeTime("2026-12-17T09:55:00Z", now), QStringLiteral("5 minuten geleden"));
    // From 07:00:00.500 to 10:00:00 is 2 hours, 59 minutes and 59.5 seconds. Ages are cut down to
    // whole units and not rounded, so this is 2 hours.
    EXPECT_EQ(AuditLogModel::relativeTime("2026-12-17T07:00:00.500Z", now), QStringLiteral("2 uur geleden"));
    // A text that is not a full moment is shown as it came, and an empty one stays empty.
    EXPECT_EQ(AuditLogModel::relativeTime("2026-12-17", now), QStringLiteral("2026-12-17"));
    EXPECT_EQ(AuditLogModel::relativeTime("", now), QString());
}

}  // namespace
}  // namespace brevanto::testing

namespace brevanto::testing {
namespace {

// The debug page's facts of a settings environment.
SettingsEnvironment debugSources() {
    // Static because the environment holds only its address and is returned by value; a plain
    // local clock would be gone by then.
    static ManualClock clock{*parseMoment("2026-12-17T08:05:00Z")};
    SettingsEnvironment s;
    s.baseURL = "https://app.brevanto.nl";
    s.deviceId = [] { return std::string("dev-1"); };
    s.syncStatus = [] { return SyncDisplayStatus::synced(); };
    s.clock = &clock;
    s.appVersion = QStringLiteral("— (—)");
    // The text has the form of an os-release file. The quotes are taken off and the name and
    // version are joined to "Debian GNU/Linux 12".
    s.platform = platformVersionString("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
    return s;
}

TEST_F(DataPaneTest, TheDebugReportHasItsFixedLinesWithNeutralValuesForFailingSources) {
    // A closing zero in a version of three parts is dropped, so 40.1.0 becomes 40.1 while 40.1.2
    // stays whole.
    EXPECT_EQ(platformVersionString("NAME=Fedora Linux\nVERSION_ID=40.1.0\n"), QStringLiteral("Fedora Linux 40.1"));
    EXPECT_EQ(platformVersionString("NAME=Fedora Linux\nVERSION_ID=40.1.2\n"), QStringLiteral("Fedora Linux 40.1.2"));
    auto sources = debugSources();
    // Every store fails: the report still comes, with neutral values.
    sources.storedOrganizationId = []() -> std::optional<std::string> { throw std::runtime_error("geen sleutelbos"); };
    sources.storedPendingCount = []() -> std::int64_t { throw std::runtime_error("db"); };
    sources.syncCursor = []() -> std::optional<std::string> { throw std::runtime_error("db"); };
    sources.pendingActions = []() -> std::vector<PendingAction> { throw std::runtime_error("db"); };
    // The start value cannot be confused with an organisation id, so being asked for the empty id
    // can be told from not being asked at all.
    std::string askedFonts = "<niet gevraagd>";
    sources.orgFontCounts = [&](const std::string& org) {
        askedFonts = org;
        return OrgFontSync::ManifestCounts{};
    };
    DebugReportModel model(sources, timers.factory());
    // Made before load(), so this is the report as it stands while nothing has been fetched.
    const QString initial = model.makeDebugReport();
    // The whole text is compared, so any change to a line, its indent or the order has to be made
    // here too. The clock's 08:05 UTC appears as 09:05, Dutch winter time.
    EXPECT_EQ(initial, QStringLiteral("Brevanto — debugrapport\n"
                                      "Gegenereerd: 17 dec 2026 om 09:05\n"
                                      "\n"
                                      "Build\n"
                                      "  Versie: — (—)\n"
                                      "  Type: Release\n"
                                      "  Build-tijd: onbekend\n"
                                      "  Platform: Debian GNU/Linux 12\n"
                                      "\n"
                                      "Server\n"
                                      "  Base-URL: https://app.brevanto.nl\n"
                                      "\n"
                                      "Synchronisatie\n"
                                      "  Status: Gesynchroniseerd\n"
                                      "  Laatste geslaagde sync: nog nooit\n"
                                      "  Wachtende wijzigingen: 0\n"
                                      "  Conflicten: 0\n"
                                      "  Cursor: geen\n"
                                      "\n"
                                      "Account\n"
                                      "  Organisatie-id: onbekend\n"
                                      "  Apparaat-id: dev-1\n"
                                      "\n"
                                      "Lettertypen\n"
                                      "  Bestanden op schijf: 0\n"
                                      "  Bekende varianten: 0\n"
                                      "  Laatste sync-fout: geen\n"
                                      "\n"
                                      "Laatste fouten\n"
                                      "  Geen bekende fouten."));
    // Loading goes on after the call returns, hence the wait until the font counts have been asked
    // for.
    model.load();
    ASSERT_TRUE(waitFor([&] { return askedFonts != "<niet gevraagd>"; }));
    EXPECT_EQ(askedFonts, "");  // an unknown organisation counts fonts for the empty id
}

TEST_F(DataPaneTest, TheDebugReportListsFailuresInOrderAndTheCopyButtonConfirmsForTwoSeconds) {
    auto sources = debugSources();
    sources.syncStatus = [] { return SyncDisplayStatus::failed("Server gaf 500", *parseMoment("2026-12-16T15:30:00Z")); };
    sources.loginErrorDetail = [] { return std::optional<std::string>("token verlopen"); };
    // The moment has fractions of a second, which must not keep it from being read; 14:00 UTC is
    // shown as 15:00 in the report.
    sources.lastSuccessfulSyncAt = [] { return std::optional<std::string>("2026-12-16T14:00:00.250Z"); };
    sources.storedOrganizationId = [] { return std::optional<std::string>("org-1"); };
    sources.pendingActions = [] {
        PendingAction action;
        action.invoiceId = "0123456789abcdef";
        action.attempts = 3;
        action.lastError = "409 al betaald";
        // This action has no error, so it must not appear among the failures.
        PendingAction quiet;
        quiet.invoiceId = "x";
        return std::vector<PendingAction>{action, quiet};
    };
    sources.pendingUploads = [] {
        PendingUploadRecord upload;
        upload.source = "share";
        upload.attempts = 2;
        upload.lastError = "te groot";
        return std::vector<PendingUploadRecord>{upload};
    };
    sources.clipboard = &clipboard;
    sources.timers = timers.factory();
    DebugSettingsScreen pane(sources);
    pane.resize(700, 900);
    pane.show();
    // The stores are read after the pane opens; a report made before that would lack the
    // organisation and the waiting actions.
    ASSERT_TRUE(waitFor([&] { return pane.model().loaded().orgId == "org-1"; }));
    const QString report = pane.model().makeDebugReport();
    EXPECT_FALSE(report.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(report.contains(QStringLiteral("  Laatste geslaagde sync: 16 dec 2026 om 15:00\n")));
    // The order is fixed: synchronisation, login, waiting actions, uploads. The invoice id is cut
    // to its first eight characters and an ellipsis, and markPaid is the kind an action has when
    // the test sets none.
    EXPECT_TRUE(report.endsWith(QStringLiteral("Laatste fouten\n"
                                               "  Synchronisatie — 16 dec 2026 om 16:30: Server gaf 500\n"
                                               "  Inloggen: token verlopen\n"
                                               "  Wachtende actie (markPaid, factuur 01234567…, 3×): 409 al betaald\n"
                                               "  Bon-upload (share, 2×): te groot")));
    ScreenTest::settle();
    grabPane(pane, "debug", QSize(700, 900));
    pane.copyButton()->click();
    pane.copyButton()->click();
    EXPECT_EQ(clipboard.text(), report);
    EXPECT_EQ(pane.copyButton()->text(), QStringLiteral("Gekopieerd"));
    // Both clicks started a timer of 2 seconds, and both are fired at once without waiting for
    // real.
    ASSERT_EQ(timers.fire(std::chrono::seconds(2)), 2);
    EXPECT_EQ(pane.copyButton()->text(), QStringLiteral("Kopieer bugmelding"));
}

TEST_F(DataPaneTest, ASyncStatusChangeGivesTheDebugRowsNewValuesAndKeepsTheScroll) {
    auto sources = debugSources();
    // Shared with the source below, so the test can change the status after the pane has taken its
    // copy of the environment.
    auto status = std::make_shared<SyncDisplayStatus>(SyncDisplayStatus::synced());
    sources.syncStatus = [status] { return *status; };
    std::function<void()> statusChanged;
    // Keeps the pane's callback so that the test can announce a change at the moment it chooses.
    sources.onSyncStatusChanged = [&](QObject*, std::function<void()> changed) { statusChanged = std::move(changed); };
    sources.clipboard = &clipboard;
    sources.timers = timers.factory();
    DebugSettingsScreen pane(sources);
    // Low enough for the page not to fit, since the test needs something to scroll; the check on
    // the bar's maximum guards this.
    pane.resize(700, 400);
    pane.show();
    ASSERT_TRUE(statusChanged);
    ScreenTest::settle();
    // Finds a visible label by its exact text and gives null when there is none. Visibility is
    // judged within the pane, so a label hidden inside it does not count.
    const auto valueOf = [&](const QString& text) -> QLabel* {
        for (auto* label : pane.findChildren<QLabel*>())
            if (label->text() == text && label->isVisibleTo(&pane)) return label;
        return nullptr;
    };
    // A QPointer becomes null when its label is destroyed, so a page that was rebuilt shows up as
    // a failed check and not as a dangling pointer.
    QPointer<QLabel> shown = valueOf(QStringLiteral("Gesynchroniseerd"));
    ASSERT_TRUE(shown);
    auto* scroll = pane.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Halfway, so that a jump to the top and a jump to the end would both be noticed.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    *status = SyncDisplayStatus::failed("Server gaf 500", *parseMoment("2026-12-16T15:30:00Z"));
    // Changing the value alone does nothing on screen; the pane reads the status again when it is
    // told of the change.
    statusChanged();
    ScreenTest::settle();
    EXPECT_TRUE(shown) << "the page was laid out anew for a new status";
    // The new text has to be in the very same label object, which shows that the row was updated
    // in place.
    ASSERT_EQ(valueOf(QStringLiteral("Synchronisatie mislukt")), shown.data());
    EXPECT_EQ(bar->value(), scrolled);
}

}  // namespace
}  // namespace brevanto::testing
