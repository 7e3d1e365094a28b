// The monkey's main: the program's own application object (the guard on
// event dispatch included) in a home of its own, offscreen, and the seed
// from --seed N (or BREVANTO_MONKEY_SEED, which the suite sets; a fresh one otherwise);
// --events N replays each area with exactly N events.
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Monkey/Monkey.hpp"
#include "Program/ClientApplication.hpp"
#include "UI/GuardedApplication.hpp"
#include "support/PrivateHome.hpp"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    // Nothing the client writes (settings, caches, files a person saves) lands outside the run's own home.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/brevanto-monkey-XXXXXX"));
    if (!brevanto::testing::usePrivateHome(home)) {
        std::fprintf(stderr, "no private home for the monkey\n");
        return EXIT_FAILURE;
    }
    ::testing::InitGoogleTest(&argc, argv);

    std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) % 1000000007u;
    if (const char* fromEnvironment = std::getenv("BREVANTO_MONKEY_SEED"); fromEnvironment && *fromEnvironment)
        seed = std::strtoull(fromEnvironment, nullptr, 10);
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
        else if (argument.rfind("--seed=", 0) == 0) seed = std::strtoull(argument.c_str() + 7, nullptr, 10);
        else if (argument == "--events" && i + 1 < argc) brevanto::testing::monkey::setReplayEvents(std::atoi(argv[++i]));
        else if (argument.rfind("--events=", 0) == 0) brevanto::testing::monkey::setReplayEvents(std::atoi(argument.c_str() + 9));
    }
    brevanto::testing::monkey::setRunSeed(seed);
    std::fprintf(stderr, "monkey seed %llu (replay: --seed %llu)\n", static_cast<unsigned long long>(seed),
                 static_cast<unsigned long long>(seed));

    brevanto::testing::monkey::watchMainThreadObjects();
    brevanto::ui::GuardedApplication application(argc, argv);
    brevanto::prepareApplication(application);
    // The monkey closes windows; the main window's own close is the person quitting, which it never does.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    brevanto::testing::monkey::installSanitizerReport();
    return RUN_ALL_TESTS();
}
