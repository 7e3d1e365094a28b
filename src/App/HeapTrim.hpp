#pragma once
// Gives the heap's freed memory back to the system once the program has
// settled: a few seconds after the last input, the last finished sync or the
// start, a worker lets the caches go (the database's page caches) and returns
// the allocator's free pages (malloc_trim). The number of
// allocator arenas is bounded before the first thread starts, so that the
// pool's workers share a few arenas instead of keeping one each, and large
// blocks always get mappings of their own (see boundArenas).
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

#include "App/BackgroundWork.hpp"

namespace brevanto {

class HeapTrim final : public QObject {
public:
    // Bounds the arenas and fixes the allocator's thresholds; call first thing
    // in main, before any thread exists.
    static void boundArenas();

    // What a worker lets go before the trim, made on the main thread at each
    // trim (so that it holds what it touches); may be empty.
    using ReleaseStep = std::function<std::function<void()>()>;

    // Trims `settle` after the last input event of the application, after
    // each call of `settleSoon()` and once after the start.
    explicit HeapTrim(std::chrono::milliseconds settle, ReleaseStep release = {}, QObject* parent = nullptr);
    void settleSoon();
    // How many trims ran (for tests).
    int trims() const { return trims_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void trim();

    QTimer timer_;
    ReleaseStep release_;
    BackgroundWork work_;
    int trims_ = 0;
};

}  // namespace brevanto
