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
#include <QProcess>
#include <QTest>

#include <functional>
#include <set>
#include <future>
#include <string>

#include "App/BackgroundServices.hpp"
#include "App/EnvironmentFixture.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseOwner.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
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
    // on a worker, before the environment is made; `untilOpen`: once that
    // opening has landed.
    AppEnvironment& start(const DatabaseOpeningOptions& options = {}, bool untilOpen = true) {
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
        if (untilOpen) EXPECT_TRUE(waitUntil([&] { return !environment->databaseState().waiting; }));
        return *environment;
    }

    void signIn(const std::string& organizationId = "org-1") {
        storeSignedInPair(organizationId);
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

// Another program holding the file so that it cannot be read: the sqlite3
// shell in a process of its own with an exclusive lock, until it lets go.
class HeldByAnotherProgram {
public:
    explicit HeldByAnotherProgram(const fs::path& path) {
        shell_.setProgram(QStringLiteral("sqlite3"));
        shell_.setArguments({QString::fromStdString(path.string())});
        shell_.start();
        held_ = shell_.waitForStarted();
        shell_.write("PRAGMA locking_mode = EXCLUSIVE;\nBEGIN EXCLUSIVE;\nSELECT COUNT(*) FROM sqlite_master;\n"
                     "SELECT 'held';\n");
        // The pragma answers first ("exclusive"); "held" comes only once the
        // read has taken the lock.
        QByteArray said;
        while (held_ && !said.contains("\nheld\n")) {
            if (!shell_.canReadLine()) held_ = shell_.waitForReadyRead(30000);
            while (shell_.canReadLine()) said += "\n" + shell_.readLine().trimmed() + "\n";
        }
    }
    ~HeldByAnotherProgram() { letGo(); }
    bool held() const { return held_; }
    void letGo() {
        if (shell_.state() == QProcess::NotRunning) return;
        shell_.closeWriteChannel();  // the shell ends, and its lock with it
        if (!shell_.waitForFinished(30000)) shell_.kill();
        shell_.waitForFinished();
    }

private:
    QProcess shell_;
    bool held_ = false;
};

// A start while another program holds the file: the window paints at once
// and says so, the session neither starts on a stand-in in memory nor waits
// on the main thread, and once the file is let go it is taken up, with its
// own records and waiting changes, without a restart.
TEST_F(StorageStartTest, AFileHeldByAnotherProgramIsWaitedForAndTakenWithoutARestart) {
    fs::create_directories(databasePath().parent_path());
    test::writeDatabaseWithWaitingChanges(databasePath(), 3);
    HeldByAnotherProgram holder(databasePath());
    ASSERT_TRUE(holder.held());

    auto& env = start({}, false);
    // The window's paints (of any of its widgets) while the file is held.
    struct PaintCount : QObject {
        QWidget* window;
        int count = 0;
        explicit PaintCount(QWidget* w) : window(w) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (event->type() == QEvent::Paint && widget && widget->window() == window) ++count;
            return false;
        }
    } paints(window.get());
    qApp->installEventFilter(&paints);
    // Said where the user is, while the file is still held.
    ASSERT_TRUE(waitUntil([&] { return shownNotice().contains(QStringLiteral("vergrendeld")); }))
        << shownNotice().toStdString();
    const QString notice = shownNotice();
    for (const char* fragment : {"De lokale gegevens zijn in gebruik", "Een ander programma", "wacht", "vanzelf verder",
                                 "opnieuw starten is niet nodig"})
        EXPECT_TRUE(notice.contains(QString::fromUtf8(fragment))) << fragment;
    EXPECT_FALSE(notice.contains(QStringLiteral("zonder opslag"))) << notice.toStdString();
    EXPECT_EQ(window->rootName(), QStringLiteral("opening"));
    EXPECT_TRUE(waitUntil([&] { return paints.count > 0; })) << "the window did not paint while the file was held";
    qApp->removeEventFilter(&paints);
    EXPECT_FALSE(env.database());
    EXPECT_FALSE(env.databaseState().inMemory);
    ui::test::ScreenTest::grab(*window, "database-held-opening");

    // The stored session waits for its file: nothing starts on a stand-in.
    storeSignedInPair();
    bool bootstrapped = false;
    env.bootstrap([&] { bootstrapped = true; });
    EXPECT_EQ(env.sessionState(), AppEnvironment::SessionState::signedOut);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(bootstrapped);
    EXPECT_TRUE(holder.held());

    holder.letGo();
    ASSERT_TRUE(waitUntil([&] { return bootstrapped; }));
    ASSERT_TRUE(waitUntil([&] { return signedInAndSynced(); }));
    ASSERT_TRUE(waitUntil([&] { return window->rootName() == QStringLiteral("shell"); }));
    // The keyboard, nowhere while the file was being waited for, is in the
    // screen that came.
    EXPECT_TRUE(window->focusWidget() != nullptr && window->isAncestorOf(window->focusWidget()))
        << "no control of the window has the keyboard";
    EXPECT_TRUE(shownNotice().isEmpty()) << shownNotice().toStdString();
    EXPECT_FALSE(env.databaseState().inMemory);
    EXPECT_FALSE(env.databaseState().waiting);
    // The file's own waiting changes went out, and the file keeps what the pass settled.
    ASSERT_TRUE(waitUntil([&] { return env.pendingChangeCount() == 0; }));
    for (const char* id : {"c-0", "c-1", "c-2"}) EXPECT_TRUE(server.entity("org-1", "customer", id)) << id;
    EXPECT_EQ(test::sqliteValue(databasePath(), "SELECT COUNT(*) FROM outbox_change"), 0);
    EXPECT_EQ(test::sqliteValue(databasePath(), "SELECT COUNT(*) FROM customer WHERE sync_state = 'synced'"), 3);
}

// A damaged file of this organisation and user, whose outbox can still be
// read: a create, an update, an update of a record a colleague changed on
// the server since, and a row that holds no change at all.
void writeDamagedFileWithOutbox(const fs::path& path, const std::optional<DatabaseOwner>& owner) {
    {
        auto db = AppDatabase::openOnDisk(path);
        db.write([&](DatabaseConnection& c) {
            if (owner) recordDatabaseOwner(c, *owner);
            for (const char* id : {"cust-upd", "cust-conf"})
                c.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at, revision, "
                          "sync_state) VALUES (?, 'org-1', 'Oud BV', 't', 't', 1, 'pendingUpload')",
                          {std::string(id)});
            const auto queue = [&](const char* key, const char* id, const char* operation,
                                   std::optional<std::int64_t> base, const char* payload, const char* at) {
                c.execute("INSERT INTO outbox_change (idempotency_key, entity_type, entity_id, operation, "
                          "client_revision, base_server_revision, payload, client_timestamp, created_at) "
                          "VALUES (?, 'customer', ?, ?, ?, ?, ?, ?, ?)",
                          {std::string(key), std::string(id), std::string(operation), base.value_or(0) + 1, base,
                           std::string(payload), std::string(at), std::string(at)});
            };
            // A long note: the create needs pages of its own.
            const std::string created = R"({"companyName":"Nieuw BV","city":"Zwolle","idealEnabled":true,"street":")" +
                                        std::string(6000, 's') + R"("})";
            queue("k-new", "cust-new", "create", std::nullopt, created.c_str(), "2026-12-01T10:00:00.000Z");
            queue("k-upd", "cust-upd", "update", 1, R"({"companyName":"Bijgewerkt BV"})", "2026-12-01T10:01:00.000Z");
            queue("k-conf", "cust-conf", "update", 1, R"({"companyName":"Mijn naam BV"})", "2026-12-01T10:02:00.000Z");
            queue("k-bad", "cust-bad", "update", 1, "{niet af", "2026-12-01T10:03:00.000Z");
        });
    }
    test::damagePageOf(path, "customer");
}

struct SetAsideResendTest : StorageStartTest {
    SetAsideResendTest() {
        for (const char* id : {"cust-upd", "cust-conf"})
            server.putEntity("org-1", "customer", id,
                             {{"id", id}, {"organizationId", "org-1"}, {"companyName", "Oud BV"},
                              {"createdAt", "2026-12-01T09:00:00.000Z"}, {"updatedAt", "2026-12-01T09:00:00.000Z"}});
        fs::create_directories(databasePath().parent_path());
    }

    shell::DatabaseNoticeBanner* banner() const { return window->databaseNotice(); }
    bool actionShown() const { return banner()->action() && banner()->action()->isVisibleTo(window.get()); }

    fs::path setAsideFile() const {
        for (const auto& entry : fs::directory_iterator(databasePath().parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".damaged-") != std::string::npos && name.find("-wal") == std::string::npos &&
                name.find("-shm") == std::string::npos)
                return entry.path();
        }
        return {};
    }

    std::int64_t queuedChanges() {
        return *environment->database()->read(
            [](DatabaseConnection& c) { return c.fetchValue<std::int64_t>("SELECT COUNT(*) FROM outbox_change"); });
    }
};

// The user's unsent changes come back from the damaged file: once signed in to
// the file's own organisation, the notice offers to send them again; they go
// as new changes, a record changed on the server meanwhile comes back as a
// conflict, a row that cannot be read is counted, and nothing is queued twice.
TEST_F(SetAsideResendTest, TheDamagedFilesChangesAreSentAgainOnceToItsOwnOrganisation) {
    writeDamagedFileWithOutbox(databasePath(), DatabaseOwner{"org-1", "user-1"});
    const std::string damaged = test::fileBytes(databasePath());
    const std::string damagedLog = test::fileBytes(databasePath().string() + "-wal");
    // A colleague changes one of the records after the file's last sync.
    server.putEntity("org-1", "customer", "cust-conf",
                     {{"id", "cust-conf"}, {"organizationId", "org-1"}, {"companyName", "Collega BV"},
                      {"createdAt", "2026-12-01T09:00:00.000Z"}, {"updatedAt", "2026-12-02T09:00:00.000Z"}});

    auto& env = start();
    ASSERT_TRUE(shownNotice().contains(QStringLiteral("Er stonden 4 wijzigingen in die de server nog niet had")))
        << shownNotice().toStdString();
    // Not before the session of its owner has synced.
    EXPECT_FALSE(actionShown());
    signIn();
    ASSERT_TRUE(waitUntil([&] { return actionShown(); })) << shownNotice().toStdString();
    EXPECT_TRUE(shownNotice().contains(QStringLiteral("gaan 3 wijzigingen als nieuwe wijzigingen naar de server")))
        << shownNotice().toStdString();
    EXPECT_TRUE(shownNotice().contains(QStringLiteral("1 kon niet worden gelezen"))) << shownNotice().toStdString();
    EXPECT_EQ(banner()->action()->text(), QStringLiteral("Wijzigingen opnieuw versturen"));
    EXPECT_EQ(banner()->action()->accessibleName(), QStringLiteral("Wijzigingen opnieuw versturen"));
    EXPECT_TRUE(banner()->action()->focusPolicy() & Qt::TabFocus);
    ui::test::ScreenTest::grab(*window, "database-notice-set-aside-resend");

    // A write that fails (a full disk) queues nothing and says why; the
    // action stays for another try.
    const auto limit = [&](std::int64_t pages) {
        env.database()->writer()->exclusively([&](DatabaseConnection& c) {
            c.execute("PRAGMA max_page_count = " + std::to_string(pages));
        });
    };
    limit(*env.database()->read([](DatabaseConnection& c) { return c.fetchValue<std::int64_t>("PRAGMA page_count"); }));
    banner()->action()->click();
    ASSERT_TRUE(waitUntil([&] { return shownNotice().contains(QStringLiteral("Opnieuw versturen is niet gelukt: de schijf is vol")); }))
        << shownNotice().toStdString();
    EXPECT_TRUE(actionShown());
    EXPECT_TRUE(banner()->action()->isEnabled());
    EXPECT_EQ(queuedChanges(), 0);
    limit(1'000'000);

    // By keyboard, as any button.
    banner()->action()->setFocus();
    QTest::keyClick(banner()->action(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] {
        return shownNotice().contains(QStringLiteral("3 wijzigingen opnieuw in de wachtrij gezet"));
    })) << shownNotice().toStdString();
    EXPECT_TRUE(shownNotice().contains(QStringLiteral("1 kon niet worden gelezen"))) << shownNotice().toStdString();
    EXPECT_FALSE(actionShown());
    ui::test::ScreenTest::grab(*window, "database-notice-set-aside-resent");

    // They reach the server: the create as a create, the update on the
    // revision it was made on.
    ASSERT_TRUE(waitUntil([&] {
        const auto created = server.entity("org-1", "customer", "cust-new");
        const auto updated = server.entity("org-1", "customer", "cust-upd");
        return created && updated && updated->payload.value("companyName", "") == "Bijgewerkt BV";
    }));
    EXPECT_EQ(server.entity("org-1", "customer", "cust-new")->payload.value("companyName", ""), "Nieuw BV");
    EXPECT_EQ(server.entity("org-1", "customer", "cust-new")->payload.value("city", ""), "Zwolle");
    // The colleague's change is not overwritten: the user's value comes back
    // as a conflict, kept beside the server's version.
    ASSERT_TRUE(waitUntil([&] {
        const auto customer = env.customers()->fetchCustomer("cust-conf");
        return customer && customer->syncState == "conflict" && customer->companyName == "Collega BV";
    }));
    EXPECT_EQ(server.entity("org-1", "customer", "cust-conf")->payload.value("companyName", ""), "Collega BV");
    const auto kept = RefusedChangeRepository(*env.database()).of(SyncEntityType::customer, "cust-conf");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().payload.find("companyName")->stringValue() != nullptr
                  ? *kept.front().payload.find("companyName")->stringValue()
                  : std::string(),
              "Mijn naam BV");
    ASSERT_TRUE(waitUntil([&] { return queuedChanges() == 0; }));

    // A second press queues nothing.
    const auto pushes = server.count("POST", "/api/sync/push");
    env.resendSetAsideChanges();
    QTest::qWait(200);
    EXPECT_EQ(queuedChanges(), 0);
    EXPECT_EQ(server.count("POST", "/api/sync/push"), pushes);

    // The file set aside is as it was, its log too.
    const fs::path setAside = setAsideFile();
    ASSERT_FALSE(setAside.empty());
    EXPECT_EQ(test::fileBytes(setAside), damaged);
    EXPECT_EQ(test::fileBytes(setAside.string() + "-wal"), damagedLog);

    // Nor after a restart.
    window.reset();
    context.reset();
    environment.reset();
    instance.reset();
    start();
    signIn();
    QTest::qWait(200);
    EXPECT_TRUE(shownNotice().isEmpty()) << shownNotice().toStdString();
    EXPECT_EQ(queuedChanges(), 0);
}

// A user who quit before signing in still gets the offer: at a later start
// (the database sound) once a session of the file's own organisation and user
// has synced, not in another organisation's session; once the changes are
// queued again, no later start offers them again.
TEST_F(SetAsideResendTest, TheOfferOutlivesTheStartThatSetTheFileAside) {
    writeDamagedFileWithOutbox(databasePath(), DatabaseOwner{"org-1", "user-1"});
    server.addOrganization({"org-2", "Andere Zaak"});
    const auto restart = [&]() -> AppEnvironment& {
        window.reset();
        context.reset();
        environment.reset();
        instance.reset();
        return start();
    };
    const auto signOut = [&] {
        ASSERT_TRUE(await([&](auto done) { environment->signOut(done); }));
        ASSERT_TRUE(waitUntil([&] { return window->rootName() == QStringLiteral("login"); }));
    };

    // Set aside, and quit before signing in.
    start();
    ASSERT_TRUE(shownNotice().contains(QStringLiteral("die staan alleen in dat bestand"))) << shownNotice().toStdString();
    const fs::path setAside = setAsideFile();
    ASSERT_FALSE(setAside.empty());
    const std::string damaged = test::fileBytes(setAside);
    const std::string damagedLog = test::fileBytes(setAside.string() + "-wal");
    const auto beside = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(setAside.parent_path()))
            if (entry.path().filename().string().starts_with(setAside.filename().string()))
                names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> besideBefore = beside();

    // A sound start says nothing before the sign-in; the session of the
    // file's owner is offered its changes once it has synced.
    auto& env = restart();
    ASSERT_FALSE(env.databaseState().setAsidePath);
    EXPECT_TRUE(shownNotice().isEmpty()) << shownNotice().toStdString();
    signIn();
    ASSERT_TRUE(waitUntil([&] { return actionShown(); })) << shownNotice().toStdString();
    EXPECT_TRUE(shownNotice().contains(QStringLiteral("Bij een eerdere start"))) << shownNotice().toStdString();
    EXPECT_TRUE(shownNotice().contains(QString::fromStdString(setAside.string()))) << shownNotice().toStdString();
    EXPECT_TRUE(shownNotice().contains(QStringLiteral("gaan 3 wijzigingen als nieuwe wijzigingen naar de server")))
        << shownNotice().toStdString();
    EXPECT_TRUE(shownNotice().contains(QStringLiteral("1 kon niet worden gelezen"))) << shownNotice().toStdString();

    // Another organisation's session after a sign-out: no offer, and a
    // direct call queues nothing.
    signOut();
    signIn("org-2");
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::synced; }));
    QTest::qWait(300);
    EXPECT_FALSE(actionShown());
    EXPECT_TRUE(shownNotice().isEmpty()) << shownNotice().toStdString();
    env.resendSetAsideChanges();
    QTest::qWait(100);
    EXPECT_EQ(queuedChanges(), 0);

    // Back in the file's own organisation: offered again, and the press
    // queues them; they reach the server.
    signOut();
    signIn();
    ASSERT_TRUE(waitUntil([&] { return actionShown(); })) << shownNotice().toStdString();
    banner()->action()->click();
    ASSERT_TRUE(waitUntil([&] {
        return shownNotice().contains(QStringLiteral("3 wijzigingen opnieuw in de wachtrij gezet"));
    })) << shownNotice().toStdString();
    ASSERT_TRUE(waitUntil([&] {
        const auto created = server.entity("org-1", "customer", "cust-new");
        const auto updated = server.entity("org-1", "customer", "cust-upd");
        return created && updated && updated->payload.value("companyName", "") == "Bijgewerkt BV";
    }));
    EXPECT_EQ(server.entity("org-1", "customer", "cust-new")->payload.value("city", ""), "Zwolle");
    ASSERT_TRUE(waitUntil([&] { return queuedChanges() == 0; }));
    EXPECT_TRUE(preferences->string(PreferenceKeys::setAsideChangesSent(setAside.filename().string())));

    // A third start offers nothing: the file is remembered as sent.
    const auto pushes = server.count("POST", "/api/sync/push");
    restart();
    signIn();
    QTest::qWait(300);
    EXPECT_FALSE(actionShown());
    EXPECT_TRUE(shownNotice().isEmpty()) << shownNotice().toStdString();
    EXPECT_EQ(queuedChanges(), 0);
    EXPECT_EQ(server.count("POST", "/api/sync/push"), pushes);

    // The file set aside is as it was, its log too, and nothing new lies beside it.
    EXPECT_EQ(test::fileBytes(setAside), damaged);
    EXPECT_EQ(test::fileBytes(setAside.string() + "-wal"), damagedLog);
    EXPECT_EQ(beside(), besideBefore);
}

// Another organisation's file, or one whose owner cannot be told, offers
// nothing: its changes are never pushed into this session's organisation.
TEST_F(SetAsideResendTest, AFileOfAnotherOwnerOffersNothing) {
    const struct {
        const char* name;
        std::optional<DatabaseOwner> owner;
    } cases[] = {{"another organisation", DatabaseOwner{"org-2", "user-1"}},
                 {"another user", DatabaseOwner{"org-1", "user-9"}},
                 {"no owner recorded", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        context.reset();
        environment.reset();
        instance.reset();
        fs::remove_all(databasePath().parent_path());
        fs::create_directories(databasePath().parent_path());
        writeDamagedFileWithOutbox(databasePath(), c.owner);
        auto& env = start();
        signIn();
        ASSERT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::synced; }));
        EXPECT_TRUE(waitUntil([&] { return shownNotice().contains(QStringLiteral("die staan alleen in dat bestand")); }))
            << shownNotice().toStdString();
        EXPECT_FALSE(actionShown());
        env.resendSetAsideChanges();
        QTest::qWait(100);
        EXPECT_EQ(queuedChanges(), 0);
        EXPECT_FALSE(env.customers()->fetchCustomer("cust-new").has_value());
    }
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
