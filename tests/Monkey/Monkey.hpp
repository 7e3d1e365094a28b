#pragma once
// A seeded stream of random but valid user events: clicks on visible enabled
// widgets, hostile texts typed or pasted, Tab, Escape, Return and Back,
// windows and sheets closed at random moments. It runs from a timer, so a
// dialog one of its clicks opens with exec() gets its own events (and its
// close) from the steps that run inside that dialog's loop. The last 50
// events are kept: a failure, a sanitizer report or a stalled event loop
// prints them with the seed.
#include <QPointer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "StallGauge.hpp"

namespace brevanto::testing::monkey {

// The seed of the whole run (--seed N); each area's stream is drawn from it
// and the area's name, and each event of the stream from that and its
// number: a count names the same draws, however the events before went.
void setRunSeed(std::uint64_t seed);
std::uint64_t runSeed();
std::uint64_t areaSeed(const std::string& area);
std::uint64_t eventSeed(std::uint64_t areaStream, int event);
// On a sanitizer report: the seed and the last events, before the process ends.
void installSanitizerReport();
// From the start of the run on, every object made on the main thread is known,
// so that a single-shot timer of the client (wherever it hangs, a model of no
// parent included) can be waited for between two events.
void watchMainThreadObjects();
// The number of an object of the main thread in the order of making (0 when
// it is not known): an order of windows the same in every replay, where
// their addresses are not.
std::uint64_t madeNumber(const QObject* object);
// The wait before an event, one turn of the event loop at a time, as the
// person waits: until `landed` (what the test waits for beside the client's
// own moves: its replies, its jobs) holds, no single-shot timer of at most
// `shortTimer` and no animation that ends (a strip easing open, a press
// fading) runs on the main thread, and three turns in a row changed no widget
// (no queued call, layout, show, enabling or deletion was still to come), or
// until `within` has passed. Each short timer is let go at once and each such
// animation brought to its end, in the order they were due, as they would
// have gone had the person waited; a timer started again each time it runs
// out (a poll) is let go again at each turn and does not hold the wait. An
// animation that loops for ever (a placeholder's shimmer) moves nothing but
// paint and is not waited for.
class Settling {
public:
    Settling(std::chrono::milliseconds within, std::chrono::milliseconds shortTimer, std::function<bool()> landed);
    // One turn: whether the wait is over; if not, call again at the loop's next turn.
    bool turn();
    bool timedOut() const { return timedOut_; }
    // Whether the last turn still waited for something other than the widgets (a job, a reply).
    bool waiting() const { return waiting_; }
    // What still moved, for the report of a wait that timed out.
    QString stillMoving() const;

private:
    std::chrono::steady_clock::time_point end_;
    std::chrono::milliseconds shortTimer_;
    std::function<bool()> landed_;
    std::uint64_t changed_;
    int quiet_ = 0;
    bool timedOut_ = false;
    bool waiting_ = false;
    std::unordered_set<std::uint64_t> hurried_;  // the numbers of the timers let go
    std::unordered_set<std::uint64_t> ended_;    // and of the animations ended
};

// How long the main thread has waited for a processor (runnable, not running)
// since it started, in milliseconds; nothing where the system does not say.
// A gap of the event loop less this wait is what the program held it:
// busy, or blocked on something of its own.
class RunQueueWait {
public:
    RunQueueWait();  // on the thread to be measured
    ~RunQueueWait();
    RunQueueWait(const RunQueueWait&) = delete;
    RunQueueWait& operator=(const RunQueueWait&) = delete;
    // Safe from any thread.
    std::optional<std::int64_t> milliseconds() const;

private:
    int file_ = -1;
};

// The whole run's budget of events, in seconds (BREVANTO_MONKEY_SECONDS, 60 by default).
double runSeconds();
// A replay's exact number of events per area (--events N, or
// BREVANTO_MONKEY_EVENTS); 0 when the areas run on the time budget. A run on
// the time budget prints each area's count, so that a replay on a faster or
// slower machine makes the same stream.
void setReplayEvents(int events);
int replayEvents();

// What one area's stream may do beyond the common events.
struct MonkeyArea {
    std::string name;
    // The window the stream works in, opened again when the stream closed it.
    std::function<QWidget*()> home;
    // Brings the area back in front (the sidebar row, the window shown).
    std::function<void()> reopen;
    // Sidebar rows to switch to and back from while requests are in flight.
    std::function<QString(std::mt19937_64&)> switchArea;  // what it did, for the event list
    // What happens beside the person's own events, each saying what it did:
    // a notification tapped, a colleague's change arriving with a sync.
    std::vector<std::function<QString(std::mt19937_64&)>> happenings;
    // Whether the area is in front; away from it the stream comes back now and then.
    std::function<bool()> atHome;
    // Windows the stream never closes (the main window: closing it is quitting).
    std::function<bool(QWidget*)> keepOpen;
    // Object names (their beginnings) the stream presses more often: where
    // the area's typed numbers go in (an invoice's line rows and their form).
    QStringList favourites;
    // A fault seen since the stream began (an escaped exception), or nothing.
    std::function<QString()> fault;
    // Before each event (`made` so far), one turn of the event loop at a time:
    // lets what the events before started land (the replies due by now, the
    // client's own jobs, what they bring on screen), so that the event meets
    // the same screen on a fast machine and a slow one. Nothing once it has;
    // else how long the stream lets the loop run before it asks again.
    std::function<std::optional<std::chrono::milliseconds>(int made)> settle;
    // Once the stream's events are made, before what they opened is closed:
    // what still waits (a reply held back) comes now, so that a sheet that
    // stays open while its request runs can close.
    std::function<void()> drainStarts;
};

struct MonkeyResult {
    int events = 0;
    // What each event did, in order: a replay of the seed and the count makes the same list.
    QStringList stream;
    std::chrono::milliseconds longestStall{0};
    bool drained = true;       // every dialog and nested loop it opened ended
    QStringList failures;      // what went wrong, with the events before it
};

class EventMonkey {
public:
    EventMonkey(MonkeyArea area, std::uint64_t seed, QStringList texts);
    ~EventMonkey();

    // Runs the stream for `seconds` or `maxEvents`, whichever ends first,
    // then closes what it left open and lets every nested loop end.
    MonkeyResult run(double seconds, int maxEvents);

    // The seed and the last events, as a failure prints them.
    std::string replayText() const;

private:
    void step();
    void act();
    void drain();
    QWidget* target();
    void note(const QString& event);

    void click(QWidget* root);
    void type(QWidget* root);
    void key(QWidget* root);
    void closeSomething(QWidget* root);
    // The widgets the last click or typing saw; those not among them are new.
    void remember(const QList<QWidget*>& widgets);
    bool wasSeen(const QWidget* widget) const;
    bool isFavourite(const QWidget* widget) const;
    // Held as pointers that know when their widget went: a new widget made
    // where a gone one was is new, whatever the allocator does.
    QHash<const QWidget*, QPointer<QWidget>> seen_;
    void answerFileDialog(QWidget* dialog);
    QEventLoop* loop_ = nullptr;
    // The stream's next step: one timer, so that scheduling it posts nothing
    // a wait would take for a widget's change.
    QTimer next_;

    MonkeyArea area_;
    std::uint64_t seed_;
    QStringList texts_;
    std::mt19937_64 random_;
    mutable std::mutex lastMutex_;
    std::deque<std::string> last_;
    int events_ = 0;             // the events made so far; each step of the stream is one
    std::atomic<int> noted_{0};  // events_, for the watchdog's report
    int maxEvents_ = 0;
    int depth_ = 0;
    bool stopping_ = false;      // a fault was seen: the stream ends at the next step
    bool draining_ = false;
    bool finished_ = false;
    std::chrono::steady_clock::time_point end_;
    std::chrono::steady_clock::time_point drainEnd_;
    MonkeyResult result_;

    // The watchdog: the main thread beats; a gap over the limit, less the
    // time the main thread waited for a processor meanwhile, is a stalled loop.
    std::unique_ptr<RunQueueWait> runQueue_;
    std::unique_ptr<StallGauge> stall_;
    std::atomic<bool> watching_{false};
    std::atomic<std::int64_t> longest_{0};
    std::thread watchdog_;
};

}  // namespace brevanto::testing::monkey
