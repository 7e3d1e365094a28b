#include "Monkey/Monkey.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QAbstractAnimation>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <unistd.h>

// The death callback exists only in a sanitizer's runtime; clang ships the
// header in every build, so ask for the sanitizer itself.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define BREVANTO_MONKEY_SANITIZER 1
#endif
#endif
#if !defined(BREVANTO_MONKEY_SANITIZER) && defined(__SANITIZE_ADDRESS__)
#define BREVANTO_MONKEY_SANITIZER 1
#endif
#ifdef BREVANTO_MONKEY_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

// Exported by QtCore for the tools that follow objects (declared in a header of its own only).
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace brevanto::testing::monkey {

namespace {

std::uint64_t theRunSeed = 1;
std::atomic<const EventMonkey*> runningMonkey{nullptr};

std::int64_t monotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::chrono::milliseconds stallLimit() {
    if (const char* text = std::getenv("BREVANTO_MONKEY_STALL_MS"); text && *text)
        return std::chrono::milliseconds(std::strtoll(text, nullptr, 10));
    return std::chrono::milliseconds(2000);
}

// What the stream never presses: quitting and signing out end the run, not a fault.
bool monkeyMustNotPress(const QString& text) {
    static const QStringList refused{QStringLiteral("Afsluiten"), QStringLiteral("Uitloggen"),
                                     QStringLiteral("quitAction"), QStringLiteral("signOut")};
    return std::any_of(refused.begin(), refused.end(),
                       [&](const QString& fragment) { return text.contains(fragment, Qt::CaseInsensitive); });
}

bool monkeyMustNotPress(const QWidget* widget) {
    if (monkeyMustNotPress(widget->objectName()) || monkeyMustNotPress(widget->accessibleName())) return true;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return monkeyMustNotPress(button->text());
    return false;
}

// "QPushButton saveButton "Opslaan"": what a replayed event aimed at.
QString describeWidget(const QWidget* widget) {
    if (widget == nullptr) return QStringLiteral("(none)");
    QString text = QString::fromUtf8(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) text += QLatin1Char(' ') + widget->objectName();
    QString label;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) label = button->text();
    if (label.isEmpty()) label = widget->accessibleName();
    if (!label.isEmpty()) text += QStringLiteral(" \"") + label.left(40) + QLatin1Char('"');
    return text;
}

QString describeText(const QString& text) {
    QString shown = text.left(40);
    shown.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    shown.replace(QChar(0), QStringLiteral("\\0"));
    return QStringLiteral("\"%1\"%2 (%3 chars)")
        .arg(shown, text.size() > 40 ? QStringLiteral("…") : QString())
        .arg(text.size());
}

QPoint pointIn(std::mt19937_64& random, const QRect& rect) {
    if (rect.width() <= 2 || rect.height() <= 2) return rect.center();
    std::uniform_int_distribution<int> x(rect.left() + 1, rect.right() - 1);
    std::uniform_int_distribution<int> y(rect.top() + 1, rect.bottom() - 1);
    return {x(random), y(random)};
}

bool roll(std::mt19937_64& random, int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; }

template <typename T>
const T& pickFrom(std::mt19937_64& random, const std::vector<T>& items) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random)];
}

// Press and release apart: a press that deletes the widget gets no release.
void pressAndRelease(QWidget* widget, QPoint at, bool twice) {
    QPointer<QWidget> alive(widget);
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    if (!alive) return;
    QTest::mouseRelease(alive, Qt::LeftButton, {}, at);
    if (!twice || !alive) return;
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(at), QPointF(alive->mapToGlobal(at)), Qt::LeftButton,
                            Qt::LeftButton, {});
    QApplication::sendEvent(alive, &doubleClick);
    if (alive) QTest::mouseRelease(alive, Qt::LeftButton, {}, at);
}

void pressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QPointer<QWidget> alive(widget);
    QTest::keyPress(widget, key, modifiers);
    if (alive) QTest::keyRelease(alive, key, modifiers);
}

}  // namespace

void setRunSeed(std::uint64_t seed) { theRunSeed = seed; }
std::uint64_t runSeed() { return theRunSeed; }

std::uint64_t areaSeed(const std::string& area) {
    std::uint64_t value = theRunSeed * 0x9E3779B97F4A7C15ull;
    for (const char c : area) value = (value ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return value;
}

std::uint64_t eventSeed(std::uint64_t areaStream, int event) {
    // SplitMix64 of the pair: neighbouring numbers give unrelated streams.
    std::uint64_t z = areaStream + 0x9E3779B97F4A7C15ull * (static_cast<std::uint64_t>(event) + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double runSeconds() {
    if (const char* text = std::getenv("BREVANTO_MONKEY_SECONDS"); text && *text) return std::strtod(text, nullptr);
    return 60.0;
}

namespace {
std::atomic<int> theReplayEvents{-1};
}

void setReplayEvents(int events) { theReplayEvents = std::max(events, 0); }

int replayEvents() {
    if (theReplayEvents.load() >= 0) return theReplayEvents.load();
    if (const char* text = std::getenv("BREVANTO_MONKEY_EVENTS"); text && *text)
        return std::max(0, static_cast<int>(std::strtol(text, nullptr, 10)));
    return 0;
}

namespace {

// Qt's hooks for tools that follow every object (the table Qt's own debugging
// tools fill in): the object made and the object going.
enum ObjectHook : std::size_t { addObjectHook = 3, removeObjectHook = 4 };

std::mutex objectsMutex;
// Each object of the main thread with the number of its making: the order of
// making is the same in a replay, an address is not.
std::unordered_map<QObject*, std::uint64_t>* mainObjects = nullptr;
std::uint64_t objectsMade = 0;
std::thread::id mainThread;

void objectMade(QObject* object) {
    if (std::this_thread::get_id() != mainThread) return;
    std::lock_guard lock(objectsMutex);
    mainObjects->insert_or_assign(object, ++objectsMade);
}

void objectGoing(QObject* object) {
    std::lock_guard lock(objectsMutex);
    mainObjects->erase(object);
}

bool isShortTimer(const QTimer* timer, std::chrono::milliseconds longest) {
    return timer->isActive() && timer->isSingleShot() && timer->intervalAsDuration() <= longest;
}

// An animation that ends on its own, running at the top of its group: a
// strip easing open, a press fading. One that loops for ever (a placeholder's
// shimmer) moves nothing but paint.
bool endsOnItsOwn(const QAbstractAnimation* animation) {
    return animation->state() == QAbstractAnimation::Running && animation->group() == nullptr &&
           animation->totalDuration() >= 0;
}

std::int64_t timeLeft(const QAbstractAnimation* animation) {
    return animation->direction() == QAbstractAnimation::Forward
               ? animation->totalDuration() - animation->currentTime()
               : animation->currentTime();
}

// The short timers and the animations that end which run on the main thread,
// each with its number of making, in the order they are due (then the order
// of making): the order in which they would have run out had the person waited.
struct Moving {
    template <typename T>
    struct One {
        QPointer<T> object;
        std::uint64_t made;
        std::int64_t due;
    };
    std::vector<One<QTimer>> timers;
    std::vector<One<QAbstractAnimation>> animations;
};

Moving movingNow(std::chrono::milliseconds longest) {
    Moving moving;
    if (mainObjects == nullptr) return moving;
    {
        std::lock_guard lock(objectsMutex);
        for (const auto& [object, made] : *mainObjects) {
            if (auto* timer = qobject_cast<QTimer*>(object); timer != nullptr && isShortTimer(timer, longest))
                moving.timers.push_back({timer, made, timer->remainingTime()});
            else if (auto* animation = qobject_cast<QAbstractAnimation*>(object);
                     animation != nullptr && endsOnItsOwn(animation))
                moving.animations.push_back({animation, made, timeLeft(animation)});
        }
    }
    const auto inOrder = [](const auto& a, const auto& b) { return a.due != b.due ? a.due < b.due : a.made < b.made; };
    std::sort(moving.timers.begin(), moving.timers.end(), inOrder);
    std::sort(moving.animations.begin(), moving.animations.end(), inOrder);
    return moving;
}

// Counts the events the main thread delivers that can change what the
// widgets are, where they are and whether they show or take input: queued
// calls, layout requests, deferred deletes, shows, hides, resizes, enabling,
// the window system's own. Timers (a short one is waited for by itself),
// painting and the pointer's moves are not counted.
class WidgetChanges final : public QObject {
public:
    explicit WidgetChanges(QObject* application) : QObject(application) { application->installEventFilter(this); }
    std::uint64_t count() const { return count_; }
    // The kind of the last one counted, for a report of a wait that did not end.
    QEvent::Type lastType() const { return lastType_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Timer:
            case QEvent::Paint:
            case QEvent::UpdateRequest:
            case QEvent::UpdateLater:
            case QEvent::Expose:
            case QEvent::HoverMove:
            case QEvent::MouseMove:
            case QEvent::ToolTip:
            case QEvent::StatusTip:
                break;
            default:
                ++count_;
                lastType_ = event->type();
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::uint64_t count_ = 0;
    QEvent::Type lastType_ = QEvent::None;
};

WidgetChanges& widgetChanges() {
    static WidgetChanges* const changes = new WidgetChanges(QCoreApplication::instance());
    return *changes;
}

}  // namespace

void watchMainThreadObjects() {
    mainThread = std::this_thread::get_id();
    mainObjects = new std::unordered_map<QObject*, std::uint64_t>;
    qtHookData[addObjectHook] = reinterpret_cast<quintptr>(&objectMade);
    qtHookData[removeObjectHook] = reinterpret_cast<quintptr>(&objectGoing);
}

std::uint64_t madeNumber(const QObject* object) {
    if (mainObjects == nullptr) return 0;
    std::lock_guard lock(objectsMutex);
    const auto found = mainObjects->find(const_cast<QObject*>(object));
    return found == mainObjects->end() ? 0 : found->second;
}

Settling::Settling(std::chrono::milliseconds within, std::chrono::milliseconds shortTimer, std::function<bool()> landed)
    : end_(std::chrono::steady_clock::now() + within),
      shortTimer_(shortTimer),
      landed_(std::move(landed)),
      changed_(widgetChanges().count()) {}

bool Settling::turn() {
    if (quiet_ >= 3 || timedOut_) return true;
    const Moving moving = movingNow(shortTimer_);
    // A timer let go before that has started again asks again each time it
    // runs out while what it waits for is under way (a poll): it does not
    // hold the wait, and is let go again below, so that the last time it
    // asks is after all else has landed.
    const bool aTimerRuns = std::any_of(moving.timers.begin(), moving.timers.end(), [&](const auto& timer) {
        return timer.object && (timer.object->interval() == 0 || !hurried_.contains(timer.made));
    });
    const bool still = landed_() && !aTimerRuns && moving.animations.empty();
    const std::uint64_t changes = widgetChanges().count();
    quiet_ = still && changes == changed_ ? quiet_ + 1 : 0;
    waiting_ = !still;
    if (quiet_ >= 3) return true;
    if (std::chrono::steady_clock::now() > end_) {
        timedOut_ = true;
        return true;
    }
    // What the timers and the animations let go here change counts at the next turn.
    changed_ = changes;
    for (const auto& timer : moving.timers) {
        if (!timer.object || !isShortTimer(timer.object, shortTimer_) || timer.object->interval() == 0) continue;
        hurried_.insert(timer.made);
        const int interval = timer.object->interval();
        // Its next start (by the program, in its own timeout or later) takes its own interval again.
        QObject::connect(timer.object.data(), &QTimer::timeout, timer.object.data(),
                         [timer = timer.object.data(), interval] { timer->setInterval(interval); },
                         Qt::SingleShotConnection);
        timer.object->start(0);
    }
    for (const auto& animation : moving.animations) {
        // Each once: one that starts itself again is then waited for.
        if (!animation.object || !endsOnItsOwn(animation.object) || !ended_.insert(animation.made).second) continue;
        // Its last step and its end, as the animation's own clock would have brought them.
        animation.object->setCurrentTime(
            animation.object->direction() == QAbstractAnimation::Forward ? animation.object->totalDuration() : 0);
    }
    return false;
}

QString Settling::stillMoving() const {
    QStringList moving;
    for (const auto& timer : movingNow(shortTimer_).timers) {
        if (!timer.object || hurried_.contains(timer.made)) continue;
        QString owner;
        for (const QObject* object = timer.object->parent(); object != nullptr; object = object->parent())
            owner += QStringLiteral(" in ") + QString::fromUtf8(object->metaObject()->className());
        moving << QStringLiteral("a timer of %1 ms%2").arg(timer.object->interval()).arg(owner);
    }
    for (const auto& animation : movingNow(shortTimer_).animations) {
        if (animation.object && animation.object->parent() != nullptr)
            moving << QStringLiteral("an animation of ") +
                          QString::fromUtf8(animation.object->parent()->metaObject()->className());
    }
    if (quiet_ == 0 && widgetChanges().lastType() != QEvent::None)
        moving << QStringLiteral("widgets changing (the last event of type %1)").arg(widgetChanges().lastType());
    return moving.join(QStringLiteral(", "));
}

RunQueueWait::RunQueueWait() : file_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}

RunQueueWait::~RunQueueWait() {
    if (file_ >= 0) ::close(file_);
}

std::optional<std::int64_t> RunQueueWait::milliseconds() const {
    if (file_ < 0) return std::nullopt;
    // "<ns on a processor> <ns waiting for one> <time slices>"
    char text[96] = {};
    const ssize_t read = ::pread(file_, text, sizeof text - 1, 0);
    if (read <= 0) return std::nullopt;
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return std::nullopt;
    return static_cast<std::int64_t>(waiting / 1000000ull);
}

void installSanitizerReport() {
#ifdef BREVANTO_MONKEY_SANITIZER
    __sanitizer_set_death_callback([] {
        if (const EventMonkey* monkey = runningMonkey.load()) {
            std::fprintf(stderr, "\n%s\n", monkey->replayText().c_str());
        } else {
            std::fprintf(stderr, "\nmonkey seed %llu\n", static_cast<unsigned long long>(theRunSeed));
        }
    });
#endif
}

EventMonkey::EventMonkey(MonkeyArea area, std::uint64_t seed, QStringList texts)
    : area_(std::move(area)), seed_(seed), texts_(std::move(texts)), random_(seed) {
    next_.setSingleShot(true);
    QObject::connect(&next_, &QTimer::timeout, [this] { step(); });
}

EventMonkey::~EventMonkey() {
    watching_ = false;
    if (watchdog_.joinable()) watchdog_.join();
    if (runningMonkey.load() == this) runningMonkey = nullptr;
}

std::string EventMonkey::replayText() const {
    std::lock_guard lock(lastMutex_);
    // The replay makes exactly as many events as this stream has made so far.
    std::string text = "monkey area " + area_.name + ", run seed " + std::to_string(theRunSeed) + ", " +
                       std::to_string(noted_.load()) + " events (replay: --seed " + std::to_string(theRunSeed) +
                       " --events " + std::to_string(noted_.load()) + " --gtest_filter=Monkey." + area_.name +
                       "), area stream " + std::to_string(seed_) + "; the last " + std::to_string(last_.size()) +
                       " events:";
    for (const auto& event : last_) text += "\n  " + event;
    return text;
}

// What the current event did (an event can say more than one thing: a window
// opened again, then the click in it); what the drain closes is no event.
void EventMonkey::note(const QString& event) {
    if (!draining_ && !result_.stream.isEmpty()) {
        QString& current = result_.stream.back();
        current += (current.isEmpty() ? QString() : QStringLiteral("; ")) + event;
    }
    static const bool trace = qEnvironmentVariableIsSet("BREVANTO_MONKEY_TRACE");
    if (trace)
        std::fprintf(stderr, "%s %d [%lld]: %s\n", area_.name.c_str(), events_,
                     static_cast<long long>(monotonicMilliseconds() % 1000000), event.toUtf8().constData());
    std::lock_guard lock(lastMutex_);
    last_.push_back(std::to_string(events_) + ": " + event.toStdString());
    while (last_.size() > 50) last_.pop_front();
}

MonkeyResult EventMonkey::run(double seconds, int maxEvents) {
    result_ = {};
    events_ = 0;
    noted_ = 0;
    maxEvents_ = maxEvents;
    stopping_ = false;
    draining_ = false;
    finished_ = false;
    seen_.clear();
    // The files a stream before saved are gone (its home is the run's own,
    // its settings and caches in the hidden folders): a save meets no
    // question whether to replace one, in a replay as in the first run.
    for (const QString& folder : {QDir::homePath(), QDir::home().filePath(QStringLiteral("Downloads"))}) {
        QDirIterator saved(folder, QDir::Files | QDir::NoSymLinks);
        while (saved.hasNext()) QFile::remove(saved.next());
    }
    end_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
    runningMonkey = this;

    // The main thread beats from a timer (nested loops run timers too); the
    // watchdog ends a stalled run. A loaded machine leaves the main thread
    // waiting for a processor for seconds at times: that wait is the
    // machine's, not the program's, and is left out of the gap. A main
    // thread that computes, or waits on a lock, a worker or the network,
    // holds its loop for all of the gap.
    runQueue_ = std::make_unique<RunQueueWait>();
    stall_ = std::make_unique<StallGauge>(&monotonicMilliseconds,
                                          [queue = runQueue_.get()] { return queue->milliseconds(); });
    const auto beat = [this] { stall_->beat(); };
    longest_ = 0;
    watching_ = true;
    const auto limit = stallLimit();
    watchdog_ = std::thread([this, limit] {
        while (watching_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::int64_t gap = stall_->held();
            if (gap > longest_) longest_ = gap;
            if (watching_ && gap > limit.count()) {
                std::fprintf(stderr, "\nthe event loop stalled for %lld ms, its waits for a processor left out\n%s\n",
                             static_cast<long long>(gap), replayText().c_str());
                std::fflush(stderr);
                std::abort();
            }
        }
    });
    QTimer heartbeat;
    heartbeat.setInterval(20);
    QObject::connect(&heartbeat, &QTimer::timeout, beat);
    heartbeat.start();

    QEventLoop loop;
    loop_ = &loop;
    next_.start(0);
    loop.exec();
    loop_ = nullptr;

    heartbeat.stop();
    watching_ = false;
    watchdog_.join();
    result_.events = events_;
    result_.longestStall = std::chrono::milliseconds(longest_.load());
    return result_;
}

void EventMonkey::step() {
    if (finished_) return;
    if (stall_) stall_->beat();
    // An event turns the event loop now and then (a page's click, a wait of
    // its own); the next event waits until it has ended, unless it opened a
    // dialog or a menu with a loop of its own, whose events come from in there.
    if (depth_ > 0 && !draining_ && QApplication::activePopupWidget() == nullptr &&
        QApplication::activeModalWidget() == nullptr) {
        next_.start(5);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!draining_ && (now > end_ || events_ >= maxEvents_ || stopping_)) {
        draining_ = true;
        drainEnd_ = now + std::chrono::seconds(20);
        if (area_.drainStarts) area_.drainStarts();
    }
    if (draining_) {
        drain();
        return;
    }
    // What the events before started lands first, the loop turning as it
    // does while the person waits, and this event draws from a generator of
    // its own number.
    if (area_.settle) {
        if (const auto again = area_.settle(events_)) {
            next_.start(*again);
            return;
        }
    }
    if (finished_) return;
    random_.seed(eventSeed(seed_, events_));
    const qsizetype mine = result_.stream.size();
    ++events_;
    noted_ = events_;
    result_.stream << QString();
    // The next step is on its way before this one acts: when this one opens a
    // dialog's own loop, the next steps run inside it.
    const int pause = std::uniform_int_distribution<int>(0, 25)(random_);
    next_.start(pause);
    ++depth_;
    act();
    --depth_;
    if (result_.stream[mine].isEmpty()) result_.stream[mine] = QStringLiteral("nothing to act on");
    if (area_.fault && !finished_ && !stopping_) {
        if (const QString fault = area_.fault(); !fault.isEmpty()) {
            result_.failures << fault + QStringLiteral("\n") + QString::fromStdString(replayText());
            stopping_ = true;  // drain from the next step on
        }
    }
}

void EventMonkey::drain() {
    const auto now = std::chrono::steady_clock::now();
    if (now > drainEnd_) {
        // A loop that does not end below this step is a hang: nothing returns to the test.
        std::fprintf(stderr, "\nwhat the stream opened did not close within 20 s\n%s\n", replayText().c_str());
        std::fflush(stderr);
        std::abort();
    }
    if (QWidget* popup = QApplication::activePopupWidget()) {
        note(QStringLiteral("drain: close popup ") + describeWidget(popup));
        popup->close();
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
        note(QStringLiteral("drain: close ") + describeWidget(modal));
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        else modal->close();
    } else if (depth_ == 0) {
        finished_ = true;
        if (loop_) loop_->quit();
        return;
    }
    next_.start(10);
}

QWidget* EventMonkey::target() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    QWidget* home = area_.home ? area_.home() : nullptr;
    if (home == nullptr || !home->isVisible()) {
        note(QStringLiteral("reopen ") + QString::fromStdString(area_.name));
        if (area_.reopen) area_.reopen();
        home = area_.home ? area_.home() : nullptr;
    }
    return home != nullptr && home->isVisible() ? home : nullptr;
}

void EventMonkey::act() {
    QWidget* root = target();
    if (root == nullptr) return;
    // A file chooser is the desktop's: the person picks a file in the run's own home or cancels.
    if (qobject_cast<QFileDialog*>(root)) {
        answerFileDialog(root);
        return;
    }
    const bool blocked = QApplication::activePopupWidget() != nullptr || QApplication::activeModalWidget() != nullptr;
    if (!blocked && area_.atHome && !area_.atHome() && roll(random_, 30)) {
        note(QStringLiteral("back to ") + QString::fromStdString(area_.name));
        if (area_.reopen) area_.reopen();
        return;
    }
    const int choice = std::uniform_int_distribution<int>(0, 99)(random_);
    if (choice < 45) click(root);
    else if (choice < 65) type(root);
    else if (choice < 87) key(root);
    else if (choice < 92) closeSomething(root);
    else if (choice < 95 && !blocked && area_.switchArea) note(area_.switchArea(random_));
    else if (choice < 97 && !area_.happenings.empty()) note(pickFrom(random_, area_.happenings)(random_));
    else key(root);
}

void EventMonkey::answerFileDialog(QWidget* dialogWidget) {
    auto* dialog = qobject_cast<QFileDialog*>(dialogWidget);
    if (dialog->acceptMode() == QFileDialog::AcceptSave && roll(random_, 60)) {
        const QString name = QDir::home().filePath(QStringLiteral("monkey-%1").arg(events_));
        // The home is the run's own: the event names the file within it.
        note(QStringLiteral("file dialog: save as ~/monkey-%1").arg(events_));
        dialog->selectFile(name);
        QMetaObject::invokeMethod(dialog, "accept");
    } else {
        note(QStringLiteral("file dialog: cancel"));
        dialog->reject();
    }
}

void EventMonkey::click(QWidget* root) {
    if (auto* menu = qobject_cast<QMenu*>(root)) {
        std::vector<QAction*> actions;
        for (QAction* action : menu->actions()) {
            if (action->isVisible() && action->isEnabled() && !action->isSeparator() &&
                !monkeyMustNotPress(action->text()) && !monkeyMustNotPress(action->objectName()) &&
                !menu->actionGeometry(action).isEmpty())
                actions.push_back(action);
        }
        if (actions.empty()) {
            note(QStringLiteral("Escape on an empty menu"));
            pressKey(menu, Qt::Key_Escape);
            return;
        }
        QAction* action = pickFrom(random_, actions);
        note(QStringLiteral("menu: ") + action->text());
        pressAndRelease(menu, menu->actionGeometry(action).center(), false);
        return;
    }

    std::vector<QWidget*> candidates;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* widget : all) {
        if (!widget->isVisible() || !widget->isEnabled() || widget->width() <= 1 || widget->height() <= 1) continue;
        if (widget->isWindow() && widget != root) continue;
        // What lets the pointer through (the focus ring round a control) is never what a click meets.
        if (widget->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
        if (monkeyMustNotPress(widget)) continue;
        int weight = 1;
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractItemView*>(widget) ||
            qobject_cast<QTabBar*>(widget) || qobject_cast<QMenuBar*>(widget))
            weight = 5;
        else if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                 widget->focusPolicy() & Qt::ClickFocus)
            weight = 3;
        else if (qobject_cast<QScrollBar*>(widget))
            weight = 1;
        // What the last events opened (a form, a popover, a sheet) is where a person goes next.
        if (!wasSeen(widget)) weight *= 4;
        if (isFavourite(widget)) weight *= 8;
        for (int i = 0; i < weight; ++i) candidates.push_back(widget);
    }
    remember(all);
    if (candidates.empty()) return;
    QWidget* widget = pickFrom(random_, candidates);
    // A right click: the context menu a row or a field offers.
    if (roll(random_, 7)) {
        QWidget* at = widget;
        // A right click on a scrolled field or list lands on what it shows, its viewport.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) at = area->viewport();
        const QPoint point = pointIn(random_, at->rect());
        note(QStringLiteral("right-click ") + describeWidget(at));
        QContextMenuEvent menu(QContextMenuEvent::Mouse, point, at->mapToGlobal(point));
        QApplication::sendEvent(at, &menu);
        return;
    }
    const bool twice = roll(random_, 8);
    const QString how = twice ? QStringLiteral("double-click ") : QStringLiteral("click ");

    if (auto* view = qobject_cast<QAbstractItemView*>(widget); view != nullptr && view->model() != nullptr) {
        QWidget* viewport = view->viewport();
        std::vector<QRect> rows;
        const int count = std::min(view->model()->rowCount(view->rootIndex()), 400);
        for (int row = 0; row < count; ++row) {
            const QRect rect = view->visualRect(view->model()->index(row, 0, view->rootIndex()));
            if (rect.isValid() && rect.intersects(viewport->rect())) rows.push_back(rect.intersected(viewport->rect()));
        }
        const QRect at = rows.empty() ? viewport->rect() : pickFrom(random_, rows);
        note(how + QStringLiteral("row of ") + describeWidget(view));
        pressAndRelease(viewport, pointIn(random_, at), twice);
        return;
    }
    if (auto* tabs = qobject_cast<QTabBar*>(widget); tabs != nullptr && tabs->count() > 0) {
        const int index = std::uniform_int_distribution<int>(0, tabs->count() - 1)(random_);
        note(how + QStringLiteral("tab %1 of ").arg(index) + describeWidget(tabs));
        pressAndRelease(tabs, tabs->tabRect(index).center(), twice);
        return;
    }
    if (auto* bar = qobject_cast<QMenuBar*>(widget); bar != nullptr && !bar->actions().isEmpty()) {
        QAction* action = bar->actions().at(std::uniform_int_distribution<qsizetype>(0, bar->actions().size() - 1)(random_));
        note(QStringLiteral("menu bar: ") + action->text());
        pressAndRelease(bar, bar->actionGeometry(action).center(), false);
        return;
    }
    const QPoint at = qobject_cast<QAbstractButton*>(widget) ? widget->rect().center() : pointIn(random_, widget->rect());
    note(how + describeWidget(widget));
    pressAndRelease(widget, at, twice);
}

bool EventMonkey::isFavourite(const QWidget* widget) const {
    for (const QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        for (const QString& name : area_.favourites) {
            if (!w->objectName().isEmpty() && w->objectName().startsWith(name)) return true;
        }
    }
    return false;
}

void EventMonkey::remember(const QList<QWidget*>& widgets) {
    seen_.clear();
    for (QWidget* widget : widgets) seen_.insert(widget, QPointer<QWidget>(widget));
}

bool EventMonkey::wasSeen(const QWidget* widget) const {
    const auto found = seen_.constFind(widget);
    return found != seen_.cend() && found.value().data() == widget;
}

void EventMonkey::type(QWidget* root) {
    std::vector<QWidget*> editors;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* widget : all) {
        if (!widget->isVisible() || !widget->isEnabled()) continue;
        if (auto* line = qobject_cast<QLineEdit*>(widget); line != nullptr && !line->isReadOnly()) editors.push_back(line);
        else if (auto* text = qobject_cast<QTextEdit*>(widget); text != nullptr && !text->isReadOnly())
            editors.push_back(text);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget); plain != nullptr && !plain->isReadOnly())
            editors.push_back(plain);
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget); spin != nullptr && !spin->isReadOnly())
            editors.push_back(spin);
    }
    if (editors.empty() || texts_.isEmpty()) {
        key(root);
        return;
    }
    std::vector<QWidget*> weighted;
    for (QWidget* candidate : editors) {
        const int weight = (wasSeen(candidate) ? 1 : 4) * (isFavourite(candidate) ? 8 : 1);
        for (int i = 0; i < weight; ++i) weighted.push_back(candidate);
    }
    remember(all);
    QPointer<QWidget> editor(pickFrom(random_, weighted));
    const QString text = texts_.at(std::uniform_int_distribution<qsizetype>(0, texts_.size() - 1)(random_));
    pressAndRelease(editor, editor->rect().center(), false);
    if (!editor) return;
    if (!editor->hasFocus()) editor->setFocus(Qt::MouseFocusReason);
    if (roll(random_, 40)) pressKey(editor, Qt::Key_A, Qt::ControlModifier);
    if (!editor) return;
    // Long texts, line breaks and NUL come in as a person pastes them; the rest key by key.
    if (text.size() > 40 || text.contains(QLatin1Char('\n')) || text.contains(QChar(0))) {
        note(QStringLiteral("paste ") + describeText(text) + QStringLiteral(" into ") + describeWidget(editor));
        QGuiApplication::clipboard()->setText(text);
        pressKey(editor, Qt::Key_V, Qt::ControlModifier);
    } else {
        note(QStringLiteral("type ") + describeText(text) + QStringLiteral(" into ") + describeWidget(editor));
        for (const char32_t codePoint : text.toUcs4()) {
            if (!editor) return;
            const QString one = QString::fromUcs4(&codePoint, 1);
            QTest::sendKeyEvent(QTest::Press, editor, Qt::Key_unknown, one, {});
            if (editor) QTest::sendKeyEvent(QTest::Release, editor, Qt::Key_unknown, one, {});
        }
    }
    if (editor && roll(random_, 45)) {
        const Qt::Key after = roll(random_, 50) ? Qt::Key_Return : Qt::Key_Tab;
        note(after == Qt::Key_Return ? QStringLiteral("Return") : QStringLiteral("Tab"));
        pressKey(editor, after);
    }
}

void EventMonkey::key(QWidget* root) {
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
    };
    static const std::vector<Press> presses{
        {Qt::Key_Tab, {}, "Tab"},           {Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"},
        {Qt::Key_Escape, {}, "Escape"},     {Qt::Key_Return, {}, "Return"},
        {Qt::Key_Enter, {}, "Enter"},       {Qt::Key_Space, {}, "Space"},
        {Qt::Key_Up, {}, "Up"},             {Qt::Key_Down, {}, "Down"},
        {Qt::Key_Left, {}, "Left"},         {Qt::Key_Right, {}, "Right"},
        {Qt::Key_PageDown, {}, "PageDown"}, {Qt::Key_Home, {}, "Home"},
        {Qt::Key_Backspace, {}, "Backspace"}, {Qt::Key_Delete, {}, "Delete"},
        {Qt::Key_Back, {}, "Back"},         {Qt::Key_Left, Qt::AltModifier, "Alt+Left (back)"},
    };
    Press press = pickFrom(random_, presses);
    QWidget* focus = QApplication::focusWidget();
    QWidget* to = focus != nullptr && focus->window() == root->window() ? focus : root;
    // A menu's marked entry that would quit or sign out is left with Escape.
    if (auto* menu = qobject_cast<QMenu*>(root); menu != nullptr && menu->activeAction() != nullptr &&
        (press.key == Qt::Key_Return || press.key == Qt::Key_Enter || press.key == Qt::Key_Space) &&
        (monkeyMustNotPress(menu->activeAction()->text()) || monkeyMustNotPress(menu->activeAction()->objectName())))
        press = {Qt::Key_Escape, {}, "Escape"};
    note(QString::fromLatin1(press.name) + QStringLiteral(" on ") + describeWidget(to));
    pressKey(to, press.key, press.modifiers);
}

void EventMonkey::closeSomething(QWidget* root) {
    if (QWidget* popup = QApplication::activePopupWidget()) {
        note(QStringLiteral("close popup ") + describeWidget(popup));
        popup->close();
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (roll(random_, 50)) {
            note(QStringLiteral("Escape on ") + describeWidget(modal));
            pressKey(modal, Qt::Key_Escape);
        } else {
            note(QStringLiteral("close ") + describeWidget(modal));
            modal->close();
        }
        return;
    }
    std::vector<QWidget*> windows;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || (area_.keepOpen && area_.keepOpen(top))) continue;
        if (top->windowType() == Qt::ToolTip || top->windowType() == Qt::Popup) continue;
        windows.push_back(top);
    }
    // The application keeps its windows in no order: they are taken in the order they were made.
    std::sort(windows.begin(), windows.end(),
              [](const QWidget* a, const QWidget* b) { return madeNumber(a) < madeNumber(b); });
    if (windows.empty()) {
        note(QStringLiteral("Escape on ") + describeWidget(root));
        pressKey(root, Qt::Key_Escape);
        return;
    }
    QWidget* window = pickFrom(random_, windows);
    note(QStringLiteral("close window ") + describeWidget(window));
    window->close();
}

}  // namespace brevanto::testing::monkey
