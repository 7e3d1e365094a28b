// The main thread during a first pull: the session's launch sync pulls an
// organisation of 50,000 or 150,000 customers from the stand-in server on
// loopback while the main window's contacts column (the customer list) and
// the invoice list are open, shown in turn every 400 ms as a user switching
// between Contacten and Facturen shows them. The figure is the longest run of
// the main thread without a turn of its event loop: a heartbeat timer every
// 5 ms, watched from another thread, as the monkey's watchdog watches it
// (less what the main thread waited for a processor).
//
//   ListsDuringPull_CustomerListOpen/<customers>  longest_run_ms with both
//                                                 lists open; pull_s the pass
//   ListsDuringPull_NoListOpen/<customers>        floor: the same pull with no
//                                                 list open
//
// bench/lists-during-pull-a11y runs it with an accessibility client on the
// bus (the AT-SPI registry and a listener of every object event, as a screen
// reader listens), on the xcb platform under Xvfb; alone it runs offscreen.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "APIClient/TokenStore.hpp"
#include "App/AppEnvironment.hpp"
#include "App/AppLocations.hpp"
#include "App/BackgroundServices.hpp"
#include "BenchSupport.hpp"
#include "ScreenBenchMain.hpp"
#include "Screens/Customers/CustomerScreens.hpp"
#include "Screens/Invoices/InvoiceListScreen.hpp"
#include "Screens/KeepingNavigator.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::bench {
namespace {

using namespace std::chrono_literals;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The longest gap between two beats of the main thread while it watches,
// less the time the main thread waited for a processor meanwhile (a loaded
// machine's, not the program's): made on the main thread.
class MainThreadWatch {
public:
    MainThreadWatch() : schedule_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {
        const auto beat = [this] {
            beatWaited_ = waitedMs();
            beat_ = nowMs();
        };
        beat();
        heartbeat_.setInterval(5);
        QObject::connect(&heartbeat_, &QTimer::timeout, beat);
        heartbeat_.start();
        watcher_ = std::thread([this] {
            while (watching_) {
                std::this_thread::sleep_for(2ms);
                const std::int64_t since = beat_.load();
                const std::int64_t waitedAtBeat = beatWaited_.load();
                const std::int64_t gap = nowMs() - since - std::max<std::int64_t>(0, waitedMs() - waitedAtBeat);
                if (gap > longest_) longest_ = gap;
            }
        });
    }
    ~MainThreadWatch() {
        watching_ = false;
        watcher_.join();
        if (schedule_ >= 0) ::close(schedule_);
    }
    std::int64_t longestMs() const { return longest_.load(); }

private:
    // The main thread's time waiting on a run queue so far ("<on a processor>
    // <waiting for one> <slices>", in ns); 0 where the kernel does not say.
    std::int64_t waitedMs() const {
        char text[96] = {};
        if (schedule_ < 0 || ::pread(schedule_, text, sizeof text - 1, 0) <= 0) return 0;
        unsigned long long running = 0, waiting = 0;
        if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return 0;
        return static_cast<std::int64_t>(waiting / 1'000'000ull);
    }

    int schedule_;
    QTimer heartbeat_;
    std::atomic<std::int64_t> beat_{0};
    std::atomic<std::int64_t> beatWaited_{0};
    std::atomic<std::int64_t> longest_{0};
    std::atomic<bool> watching_{true};
    std::thread watcher_;
};

// Customers whose names fall all over the alphabet in the order the server
// sends them, so that every page lands among the rows already listed.
void seedCustomers(testing::StandInServer& server, std::int64_t count) {
    static const char* const kWords[] = {"Atelier", "Bakkerij", "Collectief", "Drukkerij", "Electra", "Fietsen",
                                         "Groen", "Houtbouw", "Installatie", "Juwelier", "Kapsalon", "Loodgieter",
                                         "Molen", "Notaris", "Ontwerp", "Praktijk", "Quist", "Reclame", "Studio",
                                         "Techniek", "Uitgeverij", "Verhuur", "Werkplaats", "Xenia", "Yoga", "Zorg"};
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t spread = (i * 7919) % 1'000'003;
        const std::string id = "cus-" + std::to_string(i);
        server.putEntity("org-1", "customer", id,
                         {{"id", id},
                          {"organizationId", "org-1"},
                          {"companyName", std::string(kWords[spread % 26]) + " " + std::to_string(spread) + " B.V."},
                          {"city", "Utrecht"},
                          {"billingEmail", "factuur" + std::to_string(i) + "@klant.example"},
                          {"country", "NL"},
                          {"archived", false},
                          {"createdAt", "2026-03-13T09:15:00.120Z"},
                          {"updatedAt", "2026-03-14T09:15:00.120Z"}});
    }
}

// One first pull of `customers` customers into a fresh client; the longest
// main-thread run and the time of the pass.
void firstPull(benchmark::State& state, bool listsOpen) {
    const std::int64_t customers = state.range(0);
    testing::StandInServer server;
    seedCustomers(server, customers);
    for (auto _ : state) {
        BenchFolder folder;
        auto services = std::make_shared<BackgroundServices>();
        AppEnvironment::Dependencies dependencies;
        dependencies.locations = AppLocations::under(folder.file("data"));
        auto tokens = std::make_shared<InMemoryTokenStore>();
        dependencies.tokenStore = tokens;
        dependencies.openURL = [](const std::string&) { return false; };
        dependencies.hooks = services;
        auto environment = std::make_unique<AppEnvironment>(server.baseURL(), std::move(dependencies));
        services->attach(*environment);
        testing::KeepingNavigator navigator;
        ScreenContext context{*environment, *services, navigator};
        const auto issued = server.issueTokens("org-1", environment->deviceId());
        tokens->save(TokenPair{issued.accessToken, issued.refreshToken, issued.expiresIn});

        std::unique_ptr<QWidget> contacts;
        std::unique_ptr<QWidget> invoices;
        QTimer switcher;
        if (listsOpen) {
            contacts.reset(makeContactsListColumn(context, std::nullopt, {}, nullptr));
            invoices.reset(makeInvoiceListScreen(context, nullptr));
            contacts->resize(360, 760);
            invoices->resize(1000, 760);
            contacts->show();
            switcher.setInterval(400);
            QObject::connect(&switcher, &QTimer::timeout, [&] {
                const bool toInvoices = contacts->isVisible();
                contacts->setVisible(!toInvoices);
                invoices->setVisible(toInvoices);
            });
            switcher.start();
        }
        QElapsedTimer clock;
        clock.start();
        bool pulled = false;
        std::int64_t longest = 0;
        {
            MainThreadWatch watch;
            environment->bootstrap([&] { pulled = true; });
            while (!pulled) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            longest = watch.longestMs();
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        switcher.stop();
        const std::int64_t listed = *environment->database()->read(
            [](DatabaseConnection& db) { return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM customer"); });
        if (listed != customers) state.SkipWithError("the pull did not bring every customer");
        state.counters["longest_run_ms"] = double(longest);
        state.counters["pull_s"] = seconds;
        contacts.reset();
        invoices.reset();
        environment.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void ListsDuringPull_CustomerListOpen(benchmark::State& state) { firstPull(state, true); }
void ListsDuringPull_NoListOpen(benchmark::State& state) { firstPull(state, false); }

BENCHMARK(ListsDuringPull_CustomerListOpen)->Arg(50'000)->Arg(150'000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ListsDuringPull_NoListOpen)->Arg(150'000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace brevanto::bench

// Offscreen unless the caller chose a platform (the accessibility run: xcb).
int main(int argc, char** argv) { return brevanto::bench::runScreenBenchmarks(argc, argv, true); }
