#pragma once
// Waiting in tests, the one way: on the main thread's event loop, for a
// condition where there is one (waitUntil), or for a span of time where the
// point is that nothing more happens (letTimePass). Both turn the loop, so
// work that hops through the main thread goes on while the test waits.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <thread>

namespace brevanto::testing {

// The Qt application the tests run in: a widget test's own QApplication, or
// a core application made on first use.
inline QCoreApplication& qtApplication() {
    static int argc = 1;
    static char name[] = "brevanto-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = [] {
        if (QCoreApplication* existing = QCoreApplication::instance()) return existing;
        auto* app = new QCoreApplication(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("BrevantoTests"));
        QCoreApplication::setApplicationName(QStringLiteral("BrevantoTests"));
        return app;
    }();
    return *application;
}

// Turns the event loop until `condition` holds; false once `timeout` has
// passed without it. The timeout only bounds a failing test, so it is long
// enough for a busy two-core machine.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    qtApplication();
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Turns the event loop for `span`: for checks that something does NOT
// happen (no request sent, no second delivery).
inline void letTimePass(std::chrono::milliseconds span = std::chrono::milliseconds(200)) {
    qtApplication();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < span.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace brevanto::testing
