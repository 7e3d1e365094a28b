// The monkey in every area of the real client: each sidebar area, the
// settings window and an invoice window get a seeded stream of random user
// events (see Monkey.hpp) while the stand-in server answers some requests
// a few events late. An area fails on an exception that escaped an event handler, on a
// dialog or loop that never ends, when the client signed out, or when the
// database is no longer whole; a sanitizer report or a stalled event loop
// ends the process with the seed and the last events.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <unordered_set>

#include <gtest/gtest.h>

#include "APIClient/CurlHTTPTransport.hpp"
#include "App/BackgroundWorkCount.hpp"
#include "Monkey/Monkey.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/DatabaseWriter.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Screens/Invoices/InvoiceCanvasScreen.hpp"
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"
#include "Screens/Shell/ShellTasks.hpp"
#include "Screens/Navigation/NavigationRoutes.hpp"
#include "Screens/Shell/RootShell.hpp"
#include "Support/Log.hpp"
#include "UI/support/HostileTexts.hpp"
#include "support/SignedInClient.hpp"

namespace brevanto::testing::monkey {
namespace {

// The first contact person of the seed's first customer.
constexpr const char* kFirstContactId = "5eed0021-0000-4000-8000-000000000001";

// The sidebar's eight, the settings window, and a draft's and a sent invoice's windows.
constexpr const char* kAreaNames[] = {"dashboard", "facturen", "autoFactuur", "offertes", "contacten", "bank",
                                      "mirabo", "btw", "settings", "invoiceWindow", "sentInvoiceWindow"};
constexpr double kAreas = std::size(kAreaNames);

// "ok" when SQLite finds the database whole, else what it found.
std::string databaseIntegrity(const std::filesystem::path& path) {
    try {
        DatabaseConnection connection(path.string(), DatabaseConnection::Role::reader);
        std::string found;
        for (const Row& row : connection.fetchAll("PRAGMA integrity_check")) {
            if (row.size() > 0 && row[0].text()) found += (found.empty() ? "" : "; ") + *row[0].text();
        }
        return found;
    } catch (const std::exception& error) {
        return std::string("the database did not open: ") + error.what();
    }
}

class Monkey : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        log = new ScopedLogCapture;
        probeFolder = std::make_unique<QTemporaryDir>();
    }

    static void TearDownTestSuite() {
        delete log;
        log = nullptr;
        probeFolder.reset();
    }

    // Each area starts on a client of its own, signed in on a server of its
    // own: what an area's stream meets does not depend on the areas before,
    // so a replay of one area alone is the stream it was.
    void SetUp() override { startClient(::testing::UnitTest::GetInstance()->current_test_info()->name()); }

    void TearDown() override { stopClient(); }

    // A client of its own for `area`'s stream, on a server of its own.
    static void startClient(const std::string& area) {
        client = new SignedInClient();
        started = client->start();
        ASSERT_TRUE(started) << "the client did not start signed in";
        ASSERT_NE(client->client, nullptr);
        eventsMade = 0;
        releasedThrough = 0;
        releaseParked = false;
        {
            std::lock_guard lock(parkedMutex);
            parkedDue.clear();
        }
        // What the start began (the organisation's fonts, the first loads)
        // ends before the stream: none of it is parked, on any machine.
        Settling started(std::chrono::seconds(10), kShortTimer, [] {
            return client->server.openRequests() == 0 && curlExchangesUnderWay() == 0 && busyBackgroundJobCount() == 0;
        });
        while (!started.turn()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (started.waiting()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        settling.reset();
        // Some replies come a few events late, so that the stream leaves
        // screens whose requests are in flight: which ones, and how many
        // events later, follows from the run's seed, the area, what the
        // request asks for (its method, path and query) and the event that
        // asked, never from the clock nor from how many requests came before
        // (a screen may ask once or twice for the same, as a status change
        // meets its load in flight or not).
        client->server.parkReplies([area](const RecordedRequest& request) -> std::function<bool()> {
            if (request.path.starts_with("/api/auth")) return {};
            const std::string asked = request.method + " " + request.target;
            const int event = eventsMade.load();
            const std::uint64_t n = eventSeed(areaSeed(area + " " + asked), event);
            if (qEnvironmentVariableIsSet("BREVANTO_MONKEY_TRACE"))
                std::fprintf(stderr, "request %s after event %d%s\n", asked.c_str(), event,
                             (n >> 60) >= 4 ? "" : ", parked");
            if ((n >> 60) >= 4) return {};
            const int due = event + 1 + static_cast<int>((n >> 20) % 4);
            {
                std::lock_guard lock(parkedMutex);
                parkedDue.insert(due);
            }
            // Called with the server's lock held; once it holds, the reply is on its way.
            return [due] {
                if (!releaseParked.load() && releasedThrough.load() < due) return false;
                std::lock_guard lock(parkedMutex);
                if (const auto found = parkedDue.find(due); found != parkedDue.end()) parkedDue.erase(found);
                return true;
            };
        });
    }

    static void stopClient() {
        if (client != nullptr) {
            releaseParked = true;
            client->server.parkReplies({});
        }
        delete client;
        client = nullptr;
    }

    // A single-shot timer of the client that runs out soon (the push after a
    // write, a debounced save, a screen's window for its first loads): the
    // next event comes after it, as after a short pause of the person, on a
    // fast machine as on a slow one. The pause is not waited out: the timer
    // is let go at once, as it would have gone had the person waited.
    static constexpr std::chrono::milliseconds kShortTimer{1500};

    // Before each event: the replies whose turn came are let go, and what is
    // not parked lands (answered, the client's own jobs on the pool ended,
    // what they bring on screen shown, no short timer or animation left).
    // What may still run is an exchange whose reply is parked, and the job
    // that waits on it. One turn of the loop at a time; nothing once it has landed.
    static std::optional<std::chrono::milliseconds> settle(int made) {
        if (!settling || settlingBefore != made) {
            settlingBefore = made;
            releasedThrough = made;
            client->server.nudge();
            settling.emplace(std::chrono::seconds(5), kShortTimer, [] {
                const std::size_t exchanges = curlExchangesUnderWay();
                return !aParkedReplyIsDue() && client->server.openRequests() == 0 &&
                       exchanges == exchangesOnParkedReplies() && busyBackgroundJobCount() <= exchanges;
            });
        }
        // A moment for the jobs and the server, none for the widgets' own next step.
        if (!settling->turn()) return std::chrono::milliseconds(settling->waiting() ? 1 : 0);
        if (settling->timedOut())
            std::fprintf(stderr, "before event %d the client was still busy after 5 s (%zu jobs, %zu exchanges, "
                                 "%zu requests open, %zu parked; %s)\n",
                         made + 1, busyBackgroundJobCount(), curlExchangesUnderWay(), client->server.openRequests(),
                         client->server.parkedRequests(), settling->stillMoving().toUtf8().constData());
        settling.reset();
        // From here on, what reaches the server came of the next event.
        eventsMade = made + 1;
        return std::nullopt;
    }

    // The client's exchanges whose request the server holds parked, matched
    // by the connection's port: a parked request whose sender gave up on it
    // (a pass cancelled, its connection closed) waits for nobody, and an
    // exchange still under way beside it is not one of them.
    static std::size_t exchangesOnParkedReplies() {
        std::vector<int> parked = client->server.parkedPorts();
        std::size_t matched = 0;
        for (const long port : curlExchangeLocalPorts()) {
            if (const auto found = std::find(parked.begin(), parked.end(), static_cast<int>(port)); found != parked.end()) {
                parked.erase(found);
                ++matched;
            }
        }
        return matched;
    }

    // A reply let go by the nudge counts as parked until the server's
    // thread has woken to it: it is waited for as one under way.
    static bool aParkedReplyIsDue() {
        std::lock_guard lock(parkedMutex);
        return !parkedDue.empty() && *parkedDue.begin() <= releasedThrough.load();
    }

    static shell::ShellApplication& shell() { return client->client->shell(); }
    static QWidget* mainWindow() { return client->window(); }
    static shell::RootShell* rootShell() { return client->window() ? client->window()->shell() : nullptr; }

    // The texts the stream types: numbers no field can hold, the Dutch forms
    // a person gets wrong, long, right-to-left, emoji, NUL and pasted blocks,
    // and the markup a hostile colleague puts in a synced field.
    // The probe image lies where every run of the monkey names it (a replay
    // in another process types the same texts, and a search meets the same
    // characters); each run puts its own copy there in one step.
    static QStringList typedTexts() {
        static const QStringList texts = [] {
            QString image = ui::test::writeHostileProbeImage(probeFolder->path());
            const QString shared = QDir::temp().filePath(QStringLiteral("brevanto-monkey-probe"));
            std::error_code failed;
            std::filesystem::create_directories(shared.toStdString(), failed);
            const QString there = QDir(shared).filePath(QStringLiteral("probe.png"));
            std::filesystem::rename(image.toStdString(), there.toStdString(), failed);
            if (!failed) image = there;
            QStringList all = ui::test::hostileTypedTexts();
            all << ui::test::hostileTexts(image);
            return all;
        }();
        return texts;
    }

    static void clickSidebar(SidebarItem item) {
        if (mainWindow() == nullptr) return;
        auto* list = mainWindow()->findChild<QListWidget*>(QStringLiteral("sidebarList"));
        if (list == nullptr || !list->isVisible()) return;
        const QString title = QString::fromUtf8(raw(item).data(), static_cast<qsizetype>(raw(item).size()));
        const auto rows = list->findItems(title, Qt::MatchStartsWith);
        if (rows.isEmpty()) return;
        list->scrollToItem(rows.front());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows.front()).center());
    }

    // The escaped exceptions the application's guard logged since `from` entries.
    static QString escapedSince(std::size_t from) {
        const auto entries = log->entries();
        for (std::size_t i = from; i < entries.size(); ++i) {
            if (entries[i].message.find("an exception escaped") != std::string::npos)
                return QStringLiteral("an exception escaped an event handler: ") +
                       QString::fromStdString(entries[i].message);
        }
        return {};
    }

    // The draft gets a project description (a colleague's, synced in; when
    // the draft holds an edit of its own by then, written on this device):
    // the page then has its intro, whose editor is a text editor that writes
    // its text as it closes. Whether the local draft holds one now (after
    // the streams before, the draft may be gone).
    // The seed's draft while it is one; once a stream before has sent or
    // deleted it, another draft of the device (none: empty).
    static std::string aDraftId() {
        const std::string seeded = client->seed.draftInvoiceId;
        return client->client->environment().database()->read([&](DatabaseConnection& db) {
            const auto rows = db.fetchAll(
                "SELECT id FROM draft_invoice WHERE status = 'draft' AND deleted_at IS NULL "
                "ORDER BY id = ? DESC, created_at LIMIT 1",
                {seeded});
            return rows.empty() || !rows.front()[0].text() ? std::string() : *rows.front()[0].text();
        });
    }

    static bool giveTheDraftAnIntro(const std::string& id) {
        if (id.empty()) return false;
        AppEnvironment& environment = client->client->environment();
        const auto described = [&] {
            const auto detail = environment.database()->read(
                [&](DatabaseConnection& db) { return InvoiceRepository::fetchInvoiceDetail(db, id); });
            return detail && !detail->invoice.projectDescription.value_or("").empty();
        };
        if (described()) return true;
        if (const auto stored = client->server.entity("org-1", "draftInvoice", id); stored && !stored->deleted) {
            nlohmann::json payload = stored->payload;
            payload["projectDescription"] = "Website en huisstijl";
            client->server.putEntity("org-1", "draftInvoice", id, std::move(payload));
            environment.syncNow();
            if (waitForCondition(described, std::chrono::seconds(3))) return true;
        }
        environment.database()->write([&](DatabaseConnection& db) {
            db.execute("UPDATE draft_invoice SET project_description = 'Website en huisstijl' WHERE id = ?", {id});
        });
        return described();
    }

    // Opens the page's own editor on a block of the invoice window's first
    // page (a double-click, as a person does: blocks in a random order until
    // one opens an editor with a text field) and types `text` into it; what
    // it did, or why it could not. The window is read before the first
    // click only: the clicks turn the event loop, and the window may go in there.
    static QString openPageEditor(QWidget* window, std::mt19937_64& random, const QString& text,
                                  bool textBlocksFirst = false) {
        auto* screen = window != nullptr ? window->findChild<InvoiceCanvasScreen*>() : nullptr;
        InvoicePreviewCanvas* canvas = screen != nullptr ? screen->canvas() : nullptr;
        CanvasPageView* page = canvas != nullptr ? canvas->pageView(0) : nullptr;
        if (page == nullptr || page->overlay() == nullptr || canvas->document().pages.empty())
            return QStringLiteral("no page to edit on");
        std::vector<LaidOutBlock> blocks = canvas->document().pages.front().blocks;
        std::shuffle(blocks.begin(), blocks.end(), random);
        if (textBlocksFirst)
            std::stable_partition(blocks.begin(), blocks.end(), [](const LaidOutBlock& block) {
                return block.type == BlockType::introBlock || block.type == BlockType::notesBlock;
            });
        QPointer<InteractionOverlay> overlay(page->overlay());
        const double scale = page->scale();
        for (const LaidOutBlock& block : blocks) {
            if (!overlay) return QStringLiteral("the page went while it was clicked");
            QTest::mouseDClick(overlay, Qt::LeftButton, {}, InteractionOverlay::blockRect(block, scale).center().toPoint());
            QCoreApplication::processEvents();
            if (!overlay) return QStringLiteral("the page went while it was clicked");
            QWidget* editor = overlay->editorFor(block.id);
            if (editor == nullptr) continue;
            // The editor's first field that takes text (the block's own, a line's, the customer's).
            QWidget* field = nullptr;
            for (QWidget* child : editor->findChildren<QWidget*>()) {
                if (!child->isEnabled()) continue;
                if (auto* line = qobject_cast<QLineEdit*>(child); line != nullptr && !line->isReadOnly()) field = line;
                else if (auto* plain = qobject_cast<QPlainTextEdit*>(child); plain != nullptr && !plain->isReadOnly())
                    field = plain;
                if (field != nullptr) break;
            }
            if (field == nullptr) continue;
            field->setFocus(Qt::MouseFocusReason);
            if (auto* line = qobject_cast<QLineEdit*>(field)) line->insert(text.left(200));
            else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) plain->insertPlainText(text.left(200));
            return QStringLiteral("open the page's editor (") + QString::fromLatin1(editor->metaObject()->className()) +
                   QStringLiteral("), type ") + text.left(40);
        }
        return QStringLiteral("no block of the page opens a text editor");
    }

    // The page's text editor left open, and now and then (always with
    // `close`) the window closed at once while it still is (the stream's own
    // closes come later). The page's clicks turn the event loop: the stream's
    // next steps run in there, and what was waiting lands, so the window may
    // have been closed and taken down by the time it is to be closed.
    static QString editOnThePage(const std::string& invoiceId, std::mt19937_64& random, bool close = false) {
        const QPointer<QWidget> window = shell().invoiceWindow(invoiceId);
        if (!window || !window->isVisible()) return QStringLiteral("no invoice window to edit on");
        const QStringList texts = typedTexts();
        QString did = openPageEditor(window, random,
                                     texts.at(std::uniform_int_distribution<qsizetype>(0, texts.size() - 1)(random)));
        if (std::uniform_int_distribution<int>(0, 2)(random) == 0 || close) {
            if (!window) return did + QStringLiteral(", and the window had gone meanwhile");
            window->close();
            did += QStringLiteral(", and close the window with it open");
        }
        return did;
    }

    // An invoice's own window as an area: `favourites` get more of the events.
    MonkeyResult runInvoiceWindowArea(std::string name, const std::string& invoiceId, QStringList favourites,
                                      int events) {
        MonkeyArea area;
        area.name = std::move(name);
        area.favourites = std::move(favourites);
        area.home = [invoiceId] { return shell().invoiceWindow(invoiceId); };
        area.reopen = [invoiceId] {
            shell().openInvoiceWindow(InvoiceWindowID{invoiceId});
            if (QWidget* window = shell().invoiceWindow(invoiceId)) {
                window->raise();
                window->activateWindow();
            }
        };
        area.atHome = [invoiceId] {
            return shell().invoiceWindow(invoiceId) != nullptr && shell().invoiceWindow(invoiceId)->isVisible();
        };
        area.happenings.push_back([invoiceId](std::mt19937_64& random) { return editOnThePage(invoiceId, random); });
        MonkeyResult result = runArea(std::move(area), events);
        if (QWidget* window = shell().invoiceWindow(invoiceId)) window->close();
        return result;
    }

    MonkeyResult runSettingsArea(std::string name, int events) {
        MonkeyArea area;
        area.name = std::move(name);
        area.home = [] { return shell().settingsWindow(); };
        area.reopen = [] {
            shell().openSettingsWindow(std::nullopt);
            if (QWidget* window = shell().settingsWindow()) {
                window->resize(900, 640);
                window->raise();
                window->activateWindow();
            }
        };
        area.atHome = [] { return shell().settingsWindow() != nullptr && shell().settingsWindow()->isVisible(); };
        MonkeyResult result = runArea(std::move(area), events);
        if (QWidget* window = shell().settingsWindow()) window->close();
        return result;
    }

    // One area's stream, by its name (one of kAreaNames): `events` events, else
    // a replay's count or the time budget.
    MonkeyResult runNamedArea(const std::string& name, int events = 0) {
        static const std::map<std::string, SidebarItem> sidebar{
            {"dashboard", SidebarItem::dashboard}, {"facturen", SidebarItem::facturen},
            {"autoFactuur", SidebarItem::autoFactuur}, {"offertes", SidebarItem::offertes},
            {"contacten", SidebarItem::contacten}, {"bank", SidebarItem::bank},
            {"mirabo", SidebarItem::mirabo}, {"btw", SidebarItem::btw}};
        if (const auto item = sidebar.find(name); item != sidebar.end()) return runSidebarArea(item->second, name, events);
        if (name == "settings") return runSettingsArea(name, events);
        // A draft: the lines, on the page and in the sidebar, where amounts, quantities and rates are typed.
        if (name == "invoiceWindow") {
            const std::string draft = aDraftId();
            if (!giveTheDraftAnIntro(draft))
                std::fprintf(stderr, "monkey invoiceWindow: no draft with an intro to edit\n");
            return runInvoiceWindowArea(name, draft.empty() ? client->seed.draftInvoiceId : draft,
                                        {QStringLiteral("lineRow"), QStringLiteral("lineEditorForm"),
                                         QStringLiteral("linesSection"), QStringLiteral("addLineButton"),
                                         QStringLiteral("lineSaveButton")},
                                        events);
        }
        // A sent invoice: its payment, credit note and reminder actions.
        if (name == "sentInvoiceWindow") return runInvoiceWindowArea(name, client->seed.partlyPaidInvoiceId, {}, events);
        ADD_FAILURE() << "no monkey area " << name;
        return {};
    }

    // Runs one area's stream and checks what it leaves behind; `events`
    // makes exactly that many (else a replay's count or the time budget).
    MonkeyResult runArea(MonkeyArea area, int events = 0) {
        const std::size_t logStart = log->entries().size();
        area.fault = [logStart] {
            if (mainWindow() == nullptr) return QStringLiteral("the main window is gone");
            return escapedSince(logStart);
        };
        area.keepOpen = [](QWidget* window) { return window == mainWindow(); };
        area.settle = [](int made) { return settle(made); };
        area.drainStarts = [] {
            releaseParked = true;
            client->server.nudge();
        };
        if (!area.switchArea) {
            area.switchArea = [](std::mt19937_64& random) {
                const auto item = kAllSidebarItems[std::uniform_int_distribution<std::size_t>(
                    0, std::size(kAllSidebarItems) - 1)(random)];
                clickSidebar(item);
                return QStringLiteral("switch to ") + QString::fromUtf8(raw(item).data(), qsizetype(raw(item).size()));
            };
        }
        area.happenings.push_back([](std::mt19937_64& random) {
            const std::vector<std::string> invoices{client->seed.openInvoiceId, client->seed.draftInvoiceId,
                                                    client->seed.partlyPaidInvoiceId};
            const std::string& id = invoices[std::uniform_int_distribution<std::size_t>(0, invoices.size() - 1)(random)];
            if (id.empty()) return QStringLiteral("no invoice to notify of");
            client->client->environment().setPendingInvoiceDeepLink(id);
            return QStringLiteral("tap the notification of invoice ") + QString::fromStdString(id);
        });
        // A colleague renames the first customer or its first contact (in a hostile text), and it syncs in.
        area.happenings.push_back([](std::mt19937_64& random) {
            const bool contact = std::uniform_int_distribution<int>(0, 1)(random) == 1;
            const std::string type = contact ? "contact" : "customer";
            const std::string id = contact ? kFirstContactId : client->seed.firstCustomerId;
            const auto stored = client->server.entity("org-1", type, id);
            if (!stored || stored->deleted) return QStringLiteral("a colleague finds no ") + QString::fromStdString(type);
            const QStringList texts = typedTexts();
            const QString text = texts.at(std::uniform_int_distribution<qsizetype>(0, texts.size() - 1)(random));
            nlohmann::json payload = stored->payload;
            payload[contact ? "name" : "companyName"] = (QStringLiteral("Collega ") + text.left(200)).toStdString();
            client->server.putEntity("org-1", type, id, std::move(payload));
            client->client->environment().syncNow();
            return QStringLiteral("a colleague renames the ") + QString::fromStdString(type) + QStringLiteral(" and it syncs");
        });
        if (area.reopen) area.reopen();
        QTest::qWait(50);
        // The areas share the run's budget; a slow machine gets as far as the
        // time allows. A replay makes exactly the events it is told, however long.
        const int replay = events > 0 ? events : replayEvents();
        const double seconds = replay > 0 ? 24.0 * 3600 : runSeconds() / kAreas;
        const int maxEvents = replay > 0 ? replay : std::max(20, static_cast<int>(seconds * 60));
        // A new draft's number is random; in a replay it follows the seed, so
        // that a search typed later matches the same drafts in both runs.
        auto draftDigits = std::make_shared<std::mt19937_64>(areaSeed(area.name + " drafts"));
        InvoiceRepository::setDraftNumberDigits([draftDigits] {
            char digits[5];
            std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>((*draftDigits)() & 0xFFFF));
            return std::string(digits);
        });
        EventMonkey monkey(area, areaSeed(area.name), typedTexts());
        const auto began = std::chrono::steady_clock::now();
        const MonkeyResult result = monkey.run(seconds, maxEvents);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        // What is parked comes now: the checks below see the client settled.
        releaseParked = true;
        client->server.nudge();
        std::fprintf(stderr,
                     "monkey %s: %d events in %.1f s (%.1f a second), longest gap of the event loop %lld ms (replay: "
                     "--seed %llu --events %d --gtest_filter=Monkey.%s)\n",
                     area.name.c_str(), result.events, took, took > 0 ? result.events / took : 0.0,
                     static_cast<long long>(result.longestStall.count()), static_cast<unsigned long long>(runSeed()),
                     result.events, area.name.c_str());
        for (const QString& failure : result.failures) ADD_FAILURE() << failure.toStdString();
        // A replay's comparison reads the stream from here.
        if (const QString file = qEnvironmentVariable("BREVANTO_MONKEY_STREAM_FILE"); !file.isEmpty()) {
            QFile out(file);
            QStringList lines = result.stream;
            for (QString& line : lines) line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        }
        // What the stream left in flight lands before the checks.
        QTest::qWait(200);
        EXPECT_EQ(client->client->environment().sessionState(), AppEnvironment::SessionState::signedIn)
            << monkey.replayText();
        EXPECT_EQ(databaseIntegrity(client->locations.databasePath), "ok") << monkey.replayText();
        EXPECT_TRUE(escapedSince(logStart).isEmpty()) << escapedSince(logStart).toStdString() << "\n"
                                                      << monkey.replayText();
        return result;
    }

    MonkeyResult runSidebarArea(SidebarItem item, std::string name, int events) {
        MonkeyArea area;
        area.name = std::move(name);
        area.home = [] { return mainWindow(); };
        area.reopen = [item] {
            if (mainWindow() == nullptr) return;
            mainWindow()->show();
            mainWindow()->raise();
            mainWindow()->activateWindow();
            clickSidebar(item);
        };
        area.atHome = [item] { return rootShell() != nullptr && rootShell()->selection() == item; };
        return runArea(std::move(area), events);
    }

    static inline ScopedLogCapture* log = nullptr;
    static inline SignedInClient* client = nullptr;
    static inline bool started = false;
    // The event whose doing a request is (the one that began last), and the
    // events whose parked replies may go (changed only as an event begins,
    // when nothing else is under way).
    static inline std::atomic<int> eventsMade{0};
    static inline std::atomic<int> releasedThrough{0};
    static inline std::atomic<bool> releaseParked{false};
    // The events after which the parked replies may go, one for each reply still parked.
    static inline std::mutex parkedMutex;
    static inline std::multiset<int> parkedDue;
    static inline std::unique_ptr<QTemporaryDir> probeFolder;
    // The wait before the next event, while it lasts, and the event it comes before.
    static inline std::optional<Settling> settling;
    static inline int settlingBefore = -1;
};

TEST_F(Monkey, dashboard) { runNamedArea("dashboard"); }
TEST_F(Monkey, facturen) { runNamedArea("facturen"); }
TEST_F(Monkey, autoFactuur) { runNamedArea("autoFactuur"); }
TEST_F(Monkey, offertes) { runNamedArea("offertes"); }
TEST_F(Monkey, contacten) { runNamedArea("contacten"); }
TEST_F(Monkey, bank) { runNamedArea("bank"); }
TEST_F(Monkey, mirabo) { runNamedArea("mirabo"); }
TEST_F(Monkey, btw) { runNamedArea("btw"); }
TEST_F(Monkey, settings) { runNamedArea("settings"); }
TEST_F(Monkey, invoiceWindow) { runNamedArea("invoiceWindow"); }
TEST_F(Monkey, sentInvoiceWindow) { runNamedArea("sentInvoiceWindow"); }

// The page's clicks turn the event loop, where the stream's own next steps
// run as well: when one of them takes the window down, the happening that
// was to close it finds it gone rather than closing what is no longer there.
TEST_F(Monkey, aWindowTakenDownWhileItsPageIsClickedIsNotClosedAgain) {
    const std::string id = client->seed.partlyPaidInvoiceId;
    shell().openInvoiceWindow(InvoiceWindowID{id});
    const QPointer<QWidget> window = shell().invoiceWindow(id);
    ASSERT_TRUE(window);
    // Its page laid out, with blocks to click one after the other.
    ASSERT_TRUE(waitForCondition(
        [&] {
            auto* screen = window ? window->findChild<InvoiceCanvasScreen*>() : nullptr;
            InvoicePreviewCanvas* canvas = screen != nullptr ? screen->canvas() : nullptr;
            return canvas != nullptr && canvas->pageView(0) != nullptr && window->isVisible() &&
                   canvas->document().pages.front().blocks.size() >= 2;
        },
        std::chrono::seconds(20)));
    // The stream's next step, due at the first click: it closes the window, which then goes.
    QTimer::singleShot(0, window, [window] {
        window->close();
        QCoreApplication::sendPostedEvents(window, QEvent::DeferredDelete);
    });
    std::mt19937_64 random(runSeed());
    const QString did = editOnThePage(id, random, true);
    EXPECT_FALSE(window) << did.toStdString();
    EXPECT_TRUE(did.endsWith(QStringLiteral("the window had gone meanwhile"))) << did.toStdString();
    EXPECT_EQ(shell().invoiceWindow(id), nullptr);
}

// A seed and a count name one stream of events: each area's stream, run
// twice at once with the same count, each in a program of its own (its own
// home, client and server, as a replay by hand is), makes the same events one
// by one: what the events before started has landed before each event,
// however the machine shares itself between the two. Each area is a test of
// its own, which CTest runs beside the others.
class MonkeyReplay : public ::testing::TestWithParam<const char*> {};

TEST_P(MonkeyReplay, aSeedAndACountMakeOneStream) {
    constexpr int kEvents = 300;
    const QString area = QString::fromUtf8(GetParam());
    QTemporaryDir streams;
    ASSERT_TRUE(streams.isValid());
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int run = 0; run < 2; ++run) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BREVANTO_MONKEY_STREAM_FILE"), streams.filePath(QString::number(run)));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--seed"), QString::number(runSeed()), QStringLiteral("--events"),
                        QString::number(kEvents), QStringLiteral("--gtest_brief=1"),
                        QStringLiteral("--gtest_filter=Monkey.") + area});
        ASSERT_TRUE(process->waitForStarted(60'000)) << process->errorString().toStdString();
        runs.push_back(std::move(process));
    }
    std::vector<QStringList> stream;
    for (std::size_t run = 0; run < runs.size(); ++run) {
        QProcess& process = *runs[run];
        // Within the suite's own time for the test; the output is read as it comes, so no pipe fills.
        QByteArray output;
        while (process.state() != QProcess::NotRunning) {
            process.waitForFinished(1000);
            output += process.readAll();
        }
        output += process.readAll();
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << output.right(6000).toStdString();
        ASSERT_EQ(process.exitCode(), 0) << output.right(6000).toStdString();
        QFile file(streams.filePath(QString::number(run)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "run " << run << " wrote no stream";
        QStringList events = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!events.isEmpty() && events.back().isEmpty()) events.removeLast();
        ASSERT_EQ(events.size(), kEvents) << "run " << run;
        stream.push_back(std::move(events));
    }
    // What the screens say of the clock ("om 12:05") moves on between the two.
    const auto withoutTime = [](QString event) {
        static const QRegularExpression time(QStringLiteral("\\b\\d{1,2}:\\d{2}\\b"));
        return event.replace(time, QStringLiteral("hh:mm")).toStdString();
    };
    for (qsizetype event = 0; event < kEvents; ++event) {
        std::string before;
        for (qsizetype earlier = std::max<qsizetype>(0, event - 5); earlier < event; ++earlier)
            before += "\n  " + std::to_string(earlier + 1) + ": " + stream[0][earlier].toStdString();
        ASSERT_EQ(withoutTime(stream[0][event]), withoutTime(stream[1][event]))
            << "the replay of " << area.toStdString() << " differs from event " << event + 1 << " on (seed "
            << runSeed() << "); the events before:" << before;
    }
}

INSTANTIATE_TEST_SUITE_P(Areas, MonkeyReplay, ::testing::ValuesIn(kAreaNames),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The stall check counts what the main thread held its loop for: all of a
// wait on something of its own, and not the time it stood ready while the
// machine ran others on its processor. The thread's clocks are driven here,
// so that what is counted is the same on a quiet machine and a loaded one.
TEST(MonkeyWatch, aStallCountsWhatTheMainThreadHeldNotItsWaitForAProcessor) {
    ASSERT_TRUE(RunQueueWait().milliseconds().has_value()) << "the system does not say how long a thread waited";
    std::int64_t elapsed = 5'000;
    std::optional<std::int64_t> waited = 70;
    StallGauge gauge([&] { return elapsed; }, [&] { return waited; });
    EXPECT_EQ(gauge.held(), 0);
    // Blocked (as on a worker's result) for 400 ms, never ready to run: all of it.
    elapsed += 400;
    EXPECT_EQ(gauge.held(), 400);
    // A beat starts the count again.
    gauge.beat();
    EXPECT_EQ(gauge.held(), 0);
    // 600 ms spinning on a processor others share, 450 of them waiting for it: the own 150.
    elapsed += 600;
    waited = *waited + 450;
    EXPECT_EQ(gauge.held(), 150) << "the wait for the processor counted as the program's";
    // Waited for all of it: nothing held.
    gauge.beat();
    elapsed += 2'500;
    waited = *waited + 2'500;
    EXPECT_EQ(gauge.held(), 0);
    // Where the system stops saying how long the thread waited, all of the time counts.
    gauge.beat();
    waited.reset();
    elapsed += 300;
    EXPECT_EQ(gauge.held(), 300);
}

// Last: the client closes with what the streams left, and the database is whole.
TEST_F(Monkey, theDatabaseIsWholeAfterTheClientCloses) {
    const auto path = client->locations.databasePath;
    // A screen's load still running when the client goes (as a stream leaves
    // them): the database it holds must go with the client, not after it.
    auto store = client->client->environment().syncStore();
    ASSERT_NE(store, nullptr);
    const std::weak_ptr<DatabaseWriter> writer = store->database().writer();
    std::atomic<bool> loading{false};
    shell::runInBackground(
        mainWindow(),
        [store = std::move(store), &loading](std::stop_token) {
            loading = true;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            return store->pendingChangeCount();
        },
        [](std::optional<std::int64_t>, std::exception_ptr) {});
    store.reset();
    ASSERT_TRUE(waitForCondition([&] { return loading.load(); }, std::chrono::seconds(10)));
    // The program quits ("Afsluiten") with a draft's page editor open.
    const std::string draft = aDraftId();
    if (!giveTheDraftAnIntro(draft)) std::fprintf(stderr, "monkey quit: no draft with an intro to edit\n");
    if (!draft.empty()) shell().openInvoiceWindow(InvoiceWindowID{draft});
    // Held as a pointer that knows when the window has gone: each wait turns the event loop.
    if (const QPointer<QWidget> window = draft.empty() ? nullptr : shell().invoiceWindow(draft)) {
        std::mt19937_64 random(runSeed());
        QString opened;
        for (int attempt = 0; attempt < 40 && window && !opened.startsWith(QStringLiteral("open")); ++attempt) {
            QTest::qWait(100);
            if (window) opened = openPageEditor(window, random, QStringLiteral("Getypt vlak voor het afsluiten"), true);
        }
        std::fprintf(stderr, "monkey quit: %s\n", opened.toUtf8().constData());
    }
    if (auto* quit = shell().findChild<QAction*>(QStringLiteral("quitAction")))
        quit->trigger();
    else
        QApplication::closeAllWindows();
    QTest::qWait(100);
    client->stop();
    started = false;
    EXPECT_TRUE(writer.expired()) << "the database is still held after the client went";
    EXPECT_EQ(databaseIntegrity(path), "ok");
}

}  // namespace
}  // namespace brevanto::testing::monkey
