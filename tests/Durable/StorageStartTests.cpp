// A start whose database file cannot be used as it is: a read-only folder, a
// full disk, a file cut short, a damaged page and a file of a newer version.
// The main window says so above the sign-in screen and above the signed-in
// shell, with the reason and what to do, while it lasts; the client writes
// nothing into a file it may not change, a sign-out deletes no such file, and
// a damaged file is set aside byte for byte with the count of changes it still
// held for the server.
#include <gtest/gtest.h>

#include <linux/fs.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>

#include <functional>
#include <future>
#include <string>

#include "App/BackgroundServices.hpp"
#include "App/EnvironmentFixture.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Screens/KeepingNavigator.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Shell/DatabaseNoticeBanner.hpp"
#include "Screens/Shell/MainWindow.hpp"
#include "UI/Card.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/StartFiles.hpp"

namespace brevanto::testing {
namespace {

namespace fs = std::filesystem;

// A folder nobody may write into, root included (file modes do not hold for
// root): the immutable flag. Cleared again when the guard goes.
class ImmutableFolder {
public:
    explicit ImmutableFolder(fs::path path) : path_(std::move(path)) { held_ = setFlag(true); }
    ~ImmutableFolder() {
        if (held_) setFlag(false);
    }
    bool held() const { return held_; }

private:
    bool setFlag(bool on) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    fs::path path_;
    bool held_ = false;
};

struct StorageStartTest : EnvironmentTest {
    StorageStartTest() {
        realRepositories = true;
        BackgroundServices::Dependencies d;
        d.authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
        d.openURL = [](const std::string&) { return false; };
        services = std::make_unique<BackgroundServices>(std::move(d));
        registry.sidebarScreens[SidebarItem::dashboard] = [](ScreenContext&, QWidget* parent) {
            return new QWidget(parent);
        };
    }
    ~StorageStartTest() override {
        window.reset();
        context.reset();
        services.reset();
    }

    fs::path databasePath() const { return folder.path() / "Brevanto" / "brevanto.sqlite"; }

    // The environment with the database as the program opens it at the start:
    // on a worker, before the environment is made.
    AppEnvironment& start(const DatabaseOpeningOptions& options = {}) {
        const AppLocations locations = AppLocations::under(folder.path());
        auto d = dependencies();
        d.databaseOpening = std::async(std::launch::async, [locations, options] {
            if (!options.maxPageCount && !options.freeSpace) return AppEnvironment::openDatabase(locations);
            return openApplicationDatabase(locations.databasePath, options);
        });
        environment = std::make_unique<AppEnvironment>(server.baseURL(), std::move(d));
        services->attach(*environment);
        context = std::make_unique<ScreenContext>(ScreenContext{*environment, *services, navigator});
        window = std::make_unique<shell::MainWindow>(*context, registry);
        window->show();
        return *environment;
    }

    void signIn() {
        storeSignedInPair();
        ASSERT_TRUE(await([&](auto done) { environment->bootstrap(done); }));
        ASSERT_TRUE(waitUntil([&] { return signedInAndSynced(); }));
        ASSERT_TRUE(waitUntil([&] { return window->rootName() == QStringLiteral("shell"); }));
    }

    // The notice's text as the window shows it (title and message), empty when hidden.
    QString shownNotice() const {
        auto* banner = window->databaseNotice();
        if (!banner || !banner->isVisibleTo(window.get()) || !banner->alert()) return {};
        QString text;
        for (auto* label : banner->alert()->findChildren<QLabel*>()) text += label->text() + QLatin1Char('\n');
        return text;
    }

    std::unique_ptr<BackgroundServices> services;
    KeepingNavigator navigator;
    std::unique_ptr<ScreenContext> context;
    ScreenRegistry registry;
    std::unique_ptr<shell::MainWindow> window;
};

struct StartCase {
    const char* name;
    // Makes the file bad; returns false when this machine cannot (the case is then left out).
    std::function<bool(StorageStartTest&, std::unique_ptr<ImmutableFolder>&)> prepare;
    std::vector<QString> says;  // fragments of the notice
    bool setAside = false;
    bool fullDisk = false;
    // The room left on the data folder's disk, as the start sees it (none: the real disk's).
    std::optional<std::uintmax_t> room;
    std::vector<QString> saysNot;  // fragments the notice must not have
};

// A first-in-first-out file in the shared memory's place: SQLite cannot give
// it its size, a real I/O error at open (as a full disk gives while the index
// of the log grows), with the disk's own errno not saying why.
bool sharedMemoryGivesAnIOError(StorageStartTest& t) {
    return ::mkfifo((t.databasePath().string() + "-shm").c_str(), 0600) == 0;
}

std::vector<StartCase> startCases() {
    return {
        {"a read-only folder",
         [](StorageStartTest& t, std::unique_ptr<ImmutableFolder>& guard) {
             guard = std::make_unique<ImmutableFolder>(t.databasePath().parent_path());
             if (guard->held()) return true;
             if (::geteuid() == 0) return false;
             // Without the flag: a data folder the user may not write, so
             // that the client's own folder cannot be made in it.
             fs::remove_all(t.databasePath().parent_path());
             fs::permissions(t.folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
             return true;
         },
         {"Brevanto werkt zonder opslag", "blijft niet bewaard na afsluiten", "alleen-lezen", "schrijfrechten"}},
        {"a full disk", [](StorageStartTest&, std::unique_ptr<ImmutableFolder>&) { return true; },
         {"Brevanto werkt zonder opslag", "De schijf is vol", "Maak ruimte vrij"}, false, true},
        {"an I/O error on a disk without room",
         [](StorageStartTest& t, std::unique_ptr<ImmutableFolder>&) { return sharedMemoryGivesAnIOError(t); },
         {"Brevanto werkt zonder opslag", "De schijf is vol", "Maak ruimte vrij"}, false, false,
         kRoomToOpenDatabase - 1, {"kan niet worden geopend", "gewoon bestand"}},
        {"an I/O error on a disk with room",
         [](StorageStartTest& t, std::unique_ptr<ImmutableFolder>&) { return sharedMemoryGivesAnIOError(t); },
         {"Brevanto werkt zonder opslag", "kan niet worden geopend of gelezen", "gewoon bestand"}, false, false,
         std::uintmax_t{50} * 1024 * 1024 * 1024, {"De schijf is vol"}},
        {"a newer version",
         [](StorageStartTest& t, std::unique_ptr<ImmutableFolder>&) {
             test::markAsNewerVersion(t.databasePath());
             return true;
         },
         {"Brevanto werkt zonder opslag", "nieuwere versie", "databaseversie 90", QStringLiteral("tot en met versie %1").arg(AppDatabase::migrations().size()),
          "Installeer de nieuwste versie"}},
        {"a file cut short",
         [](StorageStartTest& t, std::unique_ptr<ImmutableFolder>&) {
             test::truncateToHalf(t.databasePath());
             return true;
         },
         {"De lokale gegevens waren beschadigd", "apart gezet", ".damaged-"}, true},
        {"a damaged page",
         [](StorageStartTest& t, std::unique_ptr<ImmutableFolder>&) {
             test::damagePageOf(t.databasePath(), "customer");
             return true;
         },
         {"De lokale gegevens waren beschadigd", "apart gezet", ".damaged-",
          "Er stonden 3 wijzigingen in die de server nog niet had"},
         true},
    };
}

TEST_F(StorageStartTest, EveryUnusableFileIsSaidWhereTheUserIsAndNothingOnDiskIsLost) {
    for (const StartCase& c : startCases()) {
        SCOPED_TRACE(c.name);
        // A fresh folder and client for every case.
        window.reset();
        context.reset();
        environment.reset();
        instance.reset();
        fs::permissions(folder.path(), fs::perms::owner_all);
        fs::remove_all(folder.path() / "Brevanto");
        fs::create_directories(databasePath().parent_path());
        fs::permissions(databasePath().parent_path(), fs::perms::owner_all);
        test::writeDatabaseWithWaitingChanges(databasePath(), 3);
        DatabaseOpeningOptions options;
        if (c.fullDisk) {
            // A file of an older version: the migrations it lacks need pages the disk has not.
            fs::remove(databasePath());
            {
                auto writer = DatabaseWriter::openPool(databasePath());
                AppDatabase::migrator().migrate(*writer, "v10_pending_upload");
                writer->keepWriteAheadLogOnClose(false);
            }
            options.maxPageCount = test::sqliteValue(databasePath(), "PRAGMA page_count");
        }
        if (c.room) options.freeSpace = [room = *c.room](const fs::path&) { return std::optional(room); };
        std::unique_ptr<ImmutableFolder> guard;
        if (!c.prepare(*this, guard)) {
            std::fprintf(stderr, "left out: %s (no immutable folders here)\n", c.name);
            continue;
        }
        const std::string before = test::fileBytes(databasePath());
        const std::string log = databasePath().string() + "-wal", shared = databasePath().string() + "-shm";
        const bool hadLog = fs::exists(log), hadShared = fs::exists(shared);

        auto& env = start(options);
        EXPECT_EQ(env.databaseState().inMemory, !c.setAside);
        EXPECT_EQ(env.databaseState().setAsidePath.has_value(), c.setAside);
        // Above the sign-in screen.
        ASSERT_EQ(window->rootName(), QStringLiteral("login"));
        QString notice = shownNotice();
        for (const QString& fragment : c.says) EXPECT_TRUE(notice.contains(fragment)) << notice.toStdString();
        for (const QString& fragment : c.saysNot) EXPECT_FALSE(notice.contains(fragment)) << notice.toStdString();
        if (std::string(c.name) == "a damaged page")
            ui::test::ScreenTest::grab(*window, "database-notice-set-aside-login");
        if (std::string(c.name) == "a newer version")
            ui::test::ScreenTest::grab(*window, "database-notice-newer-login");

        // Above the shell once signed in, for as long as it lasts.
        signIn();
        notice = shownNotice();
        for (const QString& fragment : c.says) EXPECT_TRUE(notice.contains(fragment)) << notice.toStdString();
        if (std::string(c.name) == "a read-only folder")
            ui::test::ScreenTest::grab(*window, "database-notice-read-only-shell");

        // A sign-out rebuilds the local data: never by deleting a file this
        // session could not use.
        ASSERT_TRUE(await([&](auto done) { env.signOut(done); }));
        ASSERT_TRUE(waitUntil([&] { return window->rootName() == QStringLiteral("login"); }));
        if (!c.setAside) {
            EXPECT_TRUE(env.databaseState().inMemory);
            EXPECT_FALSE(shownNotice().isEmpty()) << "still said after the sign-out";
        }
        window.reset();
        context.reset();
        environment.reset();
        guard.reset();
        fs::permissions(folder.path(), fs::perms::owner_all);

        if (c.setAside) {
            fs::path setAside;
            for (const auto& entry : fs::directory_iterator(databasePath().parent_path()))
                if (entry.path().filename().string().find(".damaged-") != std::string::npos &&
                    entry.path().extension() != ".sqlite-wal" &&
                    entry.path().string().find("-wal") == std::string::npos &&
                    entry.path().string().find("-shm") == std::string::npos)
                    setAside = entry.path();
            ASSERT_FALSE(setAside.empty());
            EXPECT_EQ(test::fileBytes(setAside), before) << "set aside byte for byte";
        } else {
            EXPECT_EQ(test::fileBytes(databasePath()), before) << "not a byte written, nothing deleted";
            // Nor anything made beside it.
            EXPECT_EQ(fs::exists(log), hadLog) << "a log beside a file left untouched";
            EXPECT_EQ(fs::exists(shared), hadShared) << "shared memory beside a file left untouched";
        }
    }
}

TEST_F(StorageStartTest, ASetAsideNoticeCanBeClosedAndASoundFileShowsNone) {
    fs::create_directories(databasePath().parent_path());
    test::writeDatabaseWithWaitingChanges(databasePath(), 1);
    start();
    EXPECT_TRUE(shownNotice().isEmpty());
    window.reset();
    context.reset();
    environment.reset();
    instance.reset();

    test::damagePageOf(databasePath(), "customer");
    start();
    ASSERT_TRUE(shownNotice().contains(QStringLiteral("Er stond 1 wijziging in die de server nog niet had; die staat")));
    auto* close = window->databaseNotice()->alert()->dismissButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Melding sluiten"));
    close->click();
    EXPECT_TRUE(waitUntil([&] { return shownNotice().isEmpty(); }));
}

// Without storage (a read-only data folder) a change that waits lives only in
// memory: closing the main window (Ctrl+Q closes every window) asks first,
// says how many changes will be lost, and lets the user stay.
TEST_F(StorageStartTest, QuittingWithoutStorageSaysWhatWillBeLostAndMayStay) {
    fs::create_directories(databasePath().parent_path());
    ImmutableFolder guard(databasePath().parent_path());
    if (!guard.held()) GTEST_SKIP() << "no immutable folders here";
    auto& env = start();
    ASSERT_TRUE(env.databaseState().inMemory);
    signIn();
    // Nothing waits: the window closes at once.
    EXPECT_EQ(env.pendingChangeCount(), 0);
    server.hold("POST", "/api/sync/push");
    (void)env.invoices()->createDraft("org-1", std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return env.pendingChangeCount() == 1; }));

    EXPECT_FALSE(window->close());
    ASSERT_NE(window->quitQuestion(), nullptr);
    QMessageBox* question = window->quitQuestion();
    EXPECT_TRUE(question->informativeText().contains(QStringLiteral("1 wijziging")))
        << question->informativeText().toStdString();
    EXPECT_TRUE(question->text().contains(QStringLiteral("gaat verloren"))) << question->text().toStdString();
    ui::test::ScreenTest::grab(*question, "quit-without-storage");
    // Return and Escape choose to stay.
    ASSERT_NE(question->defaultButton(), nullptr);
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Annuleren"));
    question->defaultButton()->click();
    ASSERT_TRUE(waitUntil([&] { return window->quitQuestion() == nullptr; }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(env.pendingChangeCount(), 1);

    // Asked again, "Afsluiten" closes it.
    EXPECT_FALSE(window->close());
    ASSERT_NE(window->quitQuestion(), nullptr);
    QAbstractButton* quit = nullptr;
    for (auto* button : window->quitQuestion()->buttons())
        if (button->text() == QStringLiteral("Afsluiten")) quit = button;
    ASSERT_NE(quit, nullptr);
    quit->click();
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    server.release("POST", "/api/sync/push");
}

// A full disk during a sync: the details say so in Dutch with what to do, the
// technical text below it; once there is room the same changes come in.
TEST_F(StorageStartTest, AFullDiskDuringASyncIsSaidInWordsAndNothingIsLost) {
    auto& env = start();
    signIn();
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::synced; }));
    for (int i = 0; i < 40; ++i) {
        const std::string id = "cust-full-" + std::to_string(i);
        server.putEntity("org-1", "customer", id,
                         {{"id", id}, {"organizationId", "org-1"}, {"companyName", "Klant " + std::string(300, 'k')},
                          {"createdAt", "2026-12-01T10:00:00.000Z"}, {"updatedAt", "2026-12-01T10:00:00.000Z"}});
    }
    const auto limit = [&](std::int64_t pages) {
        env.database()->writer()->exclusively([&](DatabaseConnection& c) {
            c.execute("PRAGMA max_page_count = " + std::to_string(pages));
        });
    };
    limit(*env.database()->read([](DatabaseConnection& c) { return c.fetchValue<std::int64_t>("PRAGMA page_count"); }));
    ASSERT_TRUE(await([&](auto done) { env.syncNow(done); }));
    // Every pass fails while the disk is full (another trigger may run one too).
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().as<SyncDisplayStatus::Failed>() != nullptr; }));
    const auto* failed = env.syncStatus().as<SyncDisplayStatus::Failed>();
    EXPECT_EQ(failed->message.rfind("De schijf is vol", 0), 0u) << failed->message;
    EXPECT_NE(failed->message.find("Maak ruimte vrij"), std::string::npos) << failed->message;
    // The technical text stays, below the sentence, for the diagnostics.
    const auto technical = failed->message.find("\n\n");
    ASSERT_NE(technical, std::string::npos) << failed->message;
    EXPECT_NE(failed->message.find("database or disk is full", technical), std::string::npos) << failed->message;

    limit(1'000'000);
    ASSERT_TRUE(await([&](auto done) { env.syncNow(done); }));
    EXPECT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::synced; }));
    EXPECT_TRUE(env.customers()->fetchCustomer("cust-full-39").has_value());
}

}  // namespace
}  // namespace brevanto::testing
