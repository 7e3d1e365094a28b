#include "App/HeapTrim.hpp"

#include <malloc.h>

#include <QCoreApplication>
#include <QEvent>

namespace brevanto {

void HeapTrim::boundArenas() {
#ifdef M_ARENA_MAX
    // The main thread's arena and a few for the bounded pool.
    mallopt(M_ARENA_MAX, 4);
#endif
    // Fixed thresholds in place of the allocator's moving ones. By itself it
    // raises its mapping threshold to the largest block freed so far (a query's
    // list of thousands of records), so that later lists of that size are
    // carved out of the arenas, where a few small blocks that stay pin their
    // pages; and malloc_trim does not give back the free top of a worker's
    // arena. Each visit of an area then left a little more resident. Blocks
    // from kMapped up get pages of their own, which go back whole when freed.
    constexpr int kMapped = 256 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMapped);
    mallopt(M_TRIM_THRESHOLD, 2 * kMapped);
}

HeapTrim::HeapTrim(std::chrono::milliseconds settle, ReleaseStep release, QObject* parent)
    : QObject(parent), release_(std::move(release)) {
    timer_.setSingleShot(true);
    timer_.setInterval(settle);
    connect(&timer_, &QTimer::timeout, this, &HeapTrim::trim);
    if (auto* application = QCoreApplication::instance()) application->installEventFilter(this);
    timer_.start();
}

void HeapTrim::settleSoon() { timer_.start(); }

bool HeapTrim::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyRelease:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
            if (!timer_.isActive() || timer_.remainingTime() < timer_.interval() / 2) timer_.start();
            break;
        default: break;
    }
    return false;
}

void HeapTrim::trim() {
    ++trims_;
    if (work_.runningCount() > 0) return;  // the previous trim is still going
    work_.start([step = release_ ? release_() : std::function<void()>()](std::stop_token) {
        if (step) step();
        malloc_trim(0);
    });
}

}  // namespace brevanto
