// The client as a person starts it, built as the program builds it
// (ClientApplication), over a database of about 50,000 entities pulled from
// the stand-in server's realistic organisation:
//   ClientStartup_FirstPaintedMainWindow  from building the client to the
//                                         first paint of the signed-in shell
//   ClientStartup_BareMainWindow          baseline: an empty QMainWindow shown
//                                         until its first paint
//   ClientStartup_WalkPeakMemory          peak resident memory after going
//                                         through every sidebar area and the
//                                         settings panes, beside the resident
//                                         memory of the bare window
// Runs on the offscreen platform, so that no display is needed.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <fstream>
#include <functional>

#include "APIClient/TokenStore.hpp"
#include "App/AppLocations.hpp"
#include "App/SingleInstance.hpp"
#include "BenchSupport.hpp"
#include "Program/ClientApplication.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "Screens/Shell/ShellApplication.hpp"
#include "support/StandInSeed.hpp"
#include "support/StandInServer.hpp"
#include "support/PrivateHome.hpp"

namespace brevanto::bench {
namespace {

using namespace std::chrono_literals;

// Runs the event loop in slices of at most 5 ms until the condition holds. The condition is tested
// before the deadline, so one that already holds succeeds whatever the timeout; with no events
// pending the loop spins rather than sleeps.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The label "VmRSS:" is six characters long; stod skips the blanks after it and stops at
        // the unit, so "VmRSS:   20480 kB" gives 20480. This is the present size, which can fall
        // again, unlike peakResidentKiB().
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
    }
    return 0;
}

// Notes the first paint of a widget below one of the given name.
class FirstPaint : public QObject {
public:
    // Needs a live QApplication, and must be made before the window is shown, or the first paint
    // can pass unseen.
    explicit FirstPaint(QString ancestorName) : ancestorName_(std::move(ancestorName)) {
        qApp->installEventFilter(this);
    }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    bool painted() const { return painted_; }

protected:
    // The application-wide filter sees the event before the widget does and returns false, so
    // painting goes on as usual. waitUntil() looks at the flag only after processEvents() has
    // returned, so a paint handled there falls within the measured time.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || painted_) return false;
        // The walk starts at the painted object itself, so a paint of the named widget counts as
        // well as one of its descendants.
        for (QObject* at = object; at != nullptr; at = at->parent()) {
            if (at->objectName() == ancestorName_) {
                painted_ = true;
                break;
            }
        }
        return false;
    }

private:
    QString ancestorName_;
    bool painted_ = false;
};

// The organisation, its server and a data folder the client has synced once.
struct Organisation {
    testing::StandInServer server;
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/brevanto-bench-client-XXXXXX")};
    AppLocations locations = AppLocations::under(std::filesystem::path(folder.path().toStdString()));
    std::shared_ptr<InMemoryTokenStore> tokens = std::make_shared<InMemoryTokenStore>();
    int entities = 0;
    std::string error;

    Organisation() {
        // About 50,000 entities: lines make up most of them.
        const auto seed = testing::seedRealisticOrganization(server, "org-1", 20261216,
                                                             {2000, 3500, 3000, 200, 150, 40, 60});
        entities = seed.entities;
        {
            // This first client is never started: it is made for its device id, for which the
            // server issues the tokens. The block ends it before the next make(), which listens on
            // the same socket path.
            auto client = make();
            const auto issued = server.issueTokens("org-1", client.second->environment().deviceId());
            tokens->save({issued.accessToken, issued.refreshToken, issued.expiresIn});
        }
        auto client = make();
        client.second->start();
        if (!waitUntil([&] { return client.second->environment().syncStatus().kind() == SyncDisplayStatus::Case::synced; },
                       600s)) {
            // The failure is kept as text instead of thrown, so that the benchmarks using this
            // organisation can report it and skip.
            error = "the first sync did not finish: " + client.second->environment().syncStatus().title();
        }
    }

    // The client is given a reference to the instance, which therefore lives on the heap and keeps
    // its address when the pair is moved. A pair destroys its second member first, so the client
    // goes before the instance.
    std::pair<std::unique_ptr<SingleInstance>, std::unique_ptr<ClientApplication>> make() {
        auto instance = std::make_unique<SingleInstance>(locations.instanceSocketPath);
        (void)instance->listen();
        ClientSetup setup;
        setup.baseURL = server.baseURL();
        setup.dependencies.locations = locations;
        setup.dependencies.tokenStore = tokens;
        setup.dependencies.openURL = [](const std::string&) { return false; };
        setup.desktopIntegration = false;
        auto client = std::make_unique<ClientApplication>(std::move(setup), *instance);
        return {std::move(instance), std::move(client)};
    }
};

// Built on first use and then shared, so the seeding and the first sync are paid once, outside the
// timed span.
Organisation& organisation() {
    static Organisation made;
    return made;
}

void ClientStartup_FirstPaintedMainWindow(benchmark::State& state) {
    auto& org = organisation();
    if (!org.error.empty()) {
        state.SkipWithError(org.error.c_str());
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The filter is in place before the client is built, and the timer already runs, so
        // building and starting the client both count.
        FirstPaint paint(QStringLiteral("rootShell"));
        auto client = org.make();
        client.second->start();
        // SkipWithError does not leave the loop body, so the clean-up below still runs after a
        // timeout.
        if (!waitUntil([&] { return paint.painted(); }, 30s)) state.SkipWithError("the main window was not painted");
        // Manual time is given in seconds: 250,000,000 ns becomes 0.25. The clean-up after this
        // line is not part of it.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        // The client goes before the instance it refers to, and both must be gone before the next
        // round listens on the same socket path.
        client.second.reset();
        client.first.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["entities"] = org.entities;
}

void ClientStartup_BareMainWindow(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Here the named widget is the central widget itself, which the window owns and deletes
        // with itself. The timed span is cut as in the client's benchmark, so that the two figures
        // compare.
        FirstPaint paint(QStringLiteral("bareCentral"));
        auto window = std::make_unique<QMainWindow>();
        auto* central = new QWidget;
        central->setObjectName(QStringLiteral("bareCentral"));
        window->setCentralWidget(central);
        window->resize(1280, 800);
        window->show();
        if (!waitUntil([&] { return paint.painted(); }, 30s)) state.SkipWithError("the bare window was not painted");
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void ClientStartup_WalkPeakMemory(benchmark::State& state) {
    auto& org = organisation();
    if (!org.error.empty()) {
        state.SkipWithError(org.error.c_str());
        return;
    }
    for (auto _ : state) {
        auto client = org.make();
        client.second->start();
        auto& shell = client.second->shell();
        waitUntil([&] { return shell.mainWindow() != nullptr && shell.mainWindow()->findChild<QWidget*>("rootShell"); }, 30s);
        auto* list = shell.mainWindow()->findChild<QListWidget*>(QStringLiteral("sidebarList"));
        for (int row = 0; list != nullptr && row < list->count(); ++row) {
            // Rows without any flags cannot be selected and are passed over.
            if (list->item(row)->flags() == Qt::NoItemFlags) continue;
            list->setCurrentRow(row);
            // Selecting a row is not enough: the event loop has to run for the area to be laid out
            // and painted, and so to count in the peak.
            QTest::qWait(200);
        }
        shell.openSettingsWindow();
        if (auto* settings = shell.settingsWindow()) {
            if (auto* root = settings->findChild<SettingsRootView*>()) {
                for (auto* pane : root->sidebarRows()) {
                    pane->click();
                    QTest::qWait(100);
                }
            }
            settings->close();
        }
        QTest::qWait(200);
    }
    // The peak belongs to the whole process since its start, so the first sync and any benchmark
    // run earlier are part of it.
    state.counters["peak_rss_MiB"] = double(peakResidentKiB()) / 1024.0;
}

void ClientStartup_BareWindowMemory(benchmark::State& state) {
    for (auto _ : state) {
        QMainWindow window;
        window.resize(1280, 800);
        window.show();
        QTest::qWait(100);
        // Read while the window is still alive, since it is destroyed at the end of the loop body.
        state.counters["peak_rss_MiB"] = residentKiB() / 1024.0;
    }
}

// Benchmarks run in the order of registration. The bare window ones come first, before
// organisation() is built, so its memory does not weigh on their figures.
BENCHMARK(ClientStartup_BareMainWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(ClientStartup_BareWindowMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ClientStartup_FirstPaintedMainWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(ClientStartup_WalkPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace brevanto::bench

int main(int argc, char** argv) {
    // Qt picks its platform plugin when QApplication is constructed, so this has to be set before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application, so the folder is removed only after the application is
    // destroyed.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/brevanto-bench-home-XXXXXX"));
    if (!brevanto::testing::usePrivateHome(home)) return 1;
    QApplication application(argc, argv);
    brevanto::prepareApplication(application);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
