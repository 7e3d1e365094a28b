#pragma once
// The main of a benchmark of screens: the offscreen platform (unless the
// caller may choose one and did), a private home, the application prepared as
// the program prepares it (prepareApplication, which lives with every area's
// screens: fonts, theme and names), then the benchmarks; `beforeShutdown`
// runs after them while the application still runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "App/OrgFontSync.hpp"
#include "UI/BrevantoFonts.hpp"
#include "UI/Theme.hpp"
#include "support/PrivateHome.hpp"

namespace brevanto::bench {

inline int runScreenBenchmarks(int argc, char** argv, bool platformOfTheCaller,
                               const std::function<void()>& beforeShutdown = {}) {
    if (!platformOfTheCaller || !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/brevanto-bench-home-XXXXXX"));
    if (!testing::usePrivateHome(home)) return 1;
    QApplication application(argc, argv);
    ui::BrevantoFonts::registerAll();
    OrgFontSync::setMainThreadRegistration(
        [](const std::string& path) { QFontDatabase::addApplicationFont(QString::fromStdString(path)); });
    ui::Theme::instance().install(application);
    QCoreApplication::setOrganizationName(QStringLiteral("Brevanto"));
    QCoreApplication::setApplicationName(QStringLiteral("Brevanto"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (beforeShutdown) beforeShutdown();
    benchmark::Shutdown();
    return 0;
}

}  // namespace brevanto::bench
