#include "Screens/Shell/AppLockShield.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QToolTip>
#include <QAction>
#include <utility>
#include <algorithm>
#include <set>

#include "App/AppLock.hpp"
#include "Screens/Shell/AppLockGate.hpp"
#include "UI/Accessibility.hpp"
#include "UI/LockHold.hpp"

namespace brevanto::shell {

namespace {

// The shields alive, so that the accessibility tree can ask whether one is locked.
std::vector<AppLockShield*>& liveShields() {
    static std::vector<AppLockShield*> shields;
    return shields;
}

bool isInputEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::Gesture:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

int windowDepth(const QWidget* window) {
    int depth = 0;
    for (const QWidget* w = window->parentWidget(); w != nullptr; w = w->parentWidget()) ++depth;
    return depth;
}

// The application's node: while locked its children are the windows with a
// gate, and nothing of a window the lock hides.
class LockAwareApplicationAccessible final : public ui::ApplicationAccessible {
public:
    int childCount() const override { return static_cast<int>(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto list = children();
        return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto list = children();
        const auto found = std::find(list.begin(), list.end(), child);
        return found == list.end() ? -1 : static_cast<int>(found - list.begin());
    }

private:
    std::vector<QAccessibleInterface*> children() const {
        std::vector<QAccessibleInterface*> list;
        AppLockShield* shield = AppLockShield::engagedShield();
        if (shield == nullptr) {
            for (int i = 0; i < ApplicationAccessible::childCount(); ++i) list.push_back(ApplicationAccessible::child(i));
            return list;
        }
        for (AppLockGate* gate : shield->visibleGates()) {
            if (QAccessibleInterface* window = QAccessible::queryAccessibleInterface(gate->parentWidget()))
                list.push_back(window);
        }
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && shield->gateOf(top) == nullptr && shield->isCover(top)) {
                if (QAccessibleInterface* window = QAccessible::queryAccessibleInterface(top)) list.push_back(window);
            }
        }
        return list;
    }
};

// A window that may carry a gate: while locked its only child is the gate.
class LockAwareWindowAccessible final : public QAccessibleWidget {
public:
    explicit LockAwareWindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override {
        if (AppLockGate* gate = coveringGate()) return QAccessible::queryAccessibleInterface(gate) ? 1 : 0;
        return QAccessibleWidget::childCount();
    }
    QAccessibleInterface* child(int index) const override {
        if (AppLockGate* gate = coveringGate()) return index == 0 ? QAccessible::queryAccessibleInterface(gate) : nullptr;
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (AppLockGate* gate = coveringGate())
            return child != nullptr && child->object() == gate ? 0 : -1;
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (AppLockGate* gate = coveringGate()) {
            QAccessibleInterface* cover = QAccessible::queryAccessibleInterface(gate);
            return cover != nullptr && cover->rect().contains(x, y) ? cover : nullptr;
        }
        return QAccessibleWidget::childAt(x, y);
    }

private:
    AppLockGate* coveringGate() const {
        AppLockShield* shield = AppLockShield::engagedShield();
        return shield != nullptr ? shield->gateOf(widget()) : nullptr;
    }
};

// What an accessibility client finds at a covered widget or action while
// locked: an object that is not there. The desktop's bridge answers nothing
// for an interface that is not valid, and this one has no text, no children
// and no action besides.
class CoveredAccessible final : public QAccessibleInterface {
public:
    explicit CoveredAccessible(QObject* object) : object_(object) { live().insert(this); }
    ~CoveredAccessible() override { live().erase(this); }
    // The ones in the cache now, to drop on unlock.
    static std::set<CoveredAccessible*>& live() {
        static std::set<CoveredAccessible*> all;
        return all;
    }

    bool isValid() const override { return false; }
    QObject* object() const override { return object_; }
    QWindow* window() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::NoRole; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = true;
        state.disabled = true;
        return state;
    }

private:
    QPointer<QObject> object_;
};

QAccessibleInterface* lockAwareAccessible(const QString& key, QObject* object) {
    if (object == qApp && key == QLatin1String("QApplication")) return new LockAwareApplicationAccessible;
    if (AppLockShield* shield = AppLockShield::engagedShield(); shield != nullptr && shield->coversAccessible(object))
        return new CoveredAccessible(object);
    // A window with a gate (a window made before its gate gets its node anew in addGate).
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->isWindow() ||
        widget->findChild<AppLockGate*>(QString(), Qt::FindDirectChildrenOnly) == nullptr)
        return nullptr;
    return new LockAwareWindowAccessible(widget);
}

// Replaces an interface made before the factory was there.
void renewAccessible(QObject* object, bool (*isOurs)(QAccessibleInterface*)) {
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(object);
    if (existing == nullptr || isOurs(existing)) return;
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    (void)QAccessible::queryAccessibleInterface(object);
}

void installAccessibleFactory() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(&lockAwareAccessible);
    }
    // The factory installed last is asked first: the lock's answer comes
    // before any other factory's for the same widget.
    QAccessible::removeFactory(&lockAwareAccessible);
    QAccessible::installFactory(&lockAwareAccessible);
    if (qApp != nullptr)
        renewAccessible(qApp, [](QAccessibleInterface* i) { return dynamic_cast<LockAwareApplicationAccessible*>(i) != nullptr; });
}

}  // namespace

AppLockShield::AppLockShield(BiometricAppLock& lock) : QObject(&lock), lock_(&lock) {
    setObjectName(QStringLiteral("appLockShield"));
    installAccessibleFactory();
    liveShields().push_back(this);
    connect(&lock, &BiometricAppLock::isLockedChanged, this, &AppLockShield::lockChanged);
    connect(&lock, &BiometricAppLock::isObscuredChanged, this, &AppLockShield::obscuredChanged);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
    // A lock that closed before its shield was made (a signed-in start with
    // the lock on) is held from here on, as one that closes later.
    lockChanged();
    obscuredChanged();
}

AppLockShield::~AppLockShield() {
    auto& shields = liveShields();
    shields.erase(std::remove(shields.begin(), shields.end(), this), shields.end());
    if (filtering_ && qApp != nullptr) qApp->removeEventFilter(this);
    if (engaged_) uncoverAccessibleObjects();
    for (const QPointer<QWidget>& veil : veils_) delete veil.data();
}

void AppLockShield::updateFilter() {
    const bool wanted = engaged_ || (lock_ && lock_->isObscured());
    if (wanted == filtering_ || qApp == nullptr) return;
    filtering_ = wanted;
    if (wanted) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
}

void AppLockShield::obscuredChanged() {
    if (!lock_) return;
    if (lock_->isObscured()) {
        // Before the windows are looked at, so that one shown meanwhile is seen.
        updateFilter();
        QToolTip::hideText();
        for (QWidget* top : QApplication::topLevelWidgets()) veil(top);
        return;
    }
    for (const QPointer<QWidget>& veil : std::exchange(veils_, {})) {
        // Possibly inside the event that ended it: gone at the next turn.
        if (!veil) continue;
        veil->hide();
        veil->deleteLater();
    }
    updateFilter();
}

void AppLockShield::veil(QWidget* window) {
    if (window == nullptr || !window->isVisible() || gateOf(window) != nullptr || window->windowType() == Qt::Desktop ||
        qobject_cast<AppLockVeil*>(window) != nullptr)
        return;
    if (window->windowType() == Qt::ToolTip) {
        window->hide();
        return;
    }
    if (window->findChild<AppLockVeil*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) return;
    veils_.emplace_back(new AppLockVeil(window));
}

bool AppLockShield::coversAccessible(const QObject* object) const {
    if (!engaged_ || object == nullptr) return false;
    // Actions act without a widget (a menu item pressed by its path): none is the cover's.
    if (qobject_cast<const QAction*>(object) != nullptr) return true;
    if (!object->isWidgetType()) return false;
    const auto* widget = static_cast<const QWidget*>(object);
    // A window with a gate stays, its only child the gate.
    if (widget->isWindow() && gateOf(widget) != nullptr) return false;
    return !isCover(widget);
}

void AppLockShield::coverAccessibleObjects() {
    // An interface made before the lock answers by its path to whoever knew
    // it: each covered one is dropped and stands for nothing from now on.
    installAccessibleFactory();
    std::set<QObject*> objects;
    for (QWidget* widget : QApplication::allWidgets()) {
        objects.insert(widget);
        for (QAction* action : widget->actions()) objects.insert(action);
    }
    for (QObject* object : objects) {
        if (!coversAccessible(object)) continue;
        QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(object);
        if (existing == nullptr || dynamic_cast<CoveredAccessible*>(existing) != nullptr) continue;
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
        (void)QAccessible::queryAccessibleInterface(object);
    }
}

void AppLockShield::uncoverAccessibleObjects(const QWidget* within) {
    // The real interfaces come back as they are asked for.
    const std::set<CoveredAccessible*> covered = CoveredAccessible::live();
    for (CoveredAccessible* stand : covered) {
        if (!CoveredAccessible::live().contains(stand)) continue;
        if (within != nullptr) {
            const auto* widget = qobject_cast<const QWidget*>(stand->object());
            if (widget == nullptr || (widget != within && !within->isAncestorOf(widget))) continue;
        }
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(stand));
    }
}

AppLockShield& AppLockShield::of(BiometricAppLock& lock) {
    if (auto* existing = lock.findChild<AppLockShield*>(QString(), Qt::FindDirectChildrenOnly)) return *existing;
    return *new AppLockShield(lock);
}

AppLockShield* AppLockShield::engagedShield() {
    for (AppLockShield* shield : liveShields())
        if (shield->engaged_) return shield;
    return nullptr;
}

void AppLockShield::addGate(AppLockGate* gate) {
    gates_.erase(std::remove_if(gates_.begin(), gates_.end(), [](const QPointer<AppLockGate>& g) { return g.isNull(); }),
                 gates_.end());
    gates_.emplace_back(gate);
    // Its controls, asked for while it was being made, are the cover's.
    if (engaged_) uncoverAccessibleObjects(gate);
    // The window's accessible node is the lock-aware one, also when it was made before the gate.
    renewAccessible(gate->parentWidget(),
                    [](QAccessibleInterface* i) { return dynamic_cast<LockAwareWindowAccessible*>(i) != nullptr; });
    if (engaged_) {
        // A window the shield hid before it had a gate is shown again, under its cover.
        QWidget* window = gate->parentWidget();
        const auto held = std::find_if(held_.begin(), held_.end(), [window](const Held& h) { return h.window == window; });
        if (held != held_.end()) {
            window->setProperty(ui::kHeldByLockProperty, QVariant());
            if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->disconnect(this);
            held_.erase(held);
            window->QWidget::setVisible(true);
        }
        rememberFocus(window, window->focusWidget());
        gate->refresh();
        gate->focusCover();
    }
}

void AppLockShield::rememberFocus(QWidget* window, QWidget* focus) {
    // The first widget asked for under the cover is where the focus goes on
    // unlock (what the window had when the lock closed, for a window open then).
    if (window == nullptr || focus == nullptr || isCover(focus)) return;
    const bool known = std::any_of(gatedFocus_.begin(), gatedFocus_.end(),
                                   [window](const auto& entry) { return entry.first == window; });
    if (!known) gatedFocus_.emplace_back(window, focus);
}

AppLockGate* AppLockShield::gateOf(const QWidget* window) const {
    if (window == nullptr) return nullptr;
    for (const auto& gate : gates_)
        if (gate && gate->parentWidget() == window) return gate;
    return nullptr;
}

bool AppLockShield::isCover(const QObject* object) const {
    for (const QObject* o = object; o != nullptr; o = o->parent()) {
        for (const auto& gate : gates_)
            if (gate && gate.data() == o) return true;
        if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow()) {
            return std::any_of(admitted_.begin(), admitted_.end(),
                               [o](const QPointer<QWidget>& window) { return window.data() == o; });
        }
    }
    return false;
}

void AppLockShield::admitWindowsOf(const std::function<void()>& action) {
    const bool was = admitting_;
    admitting_ = true;
    action();
    admitting_ = was;
}

std::vector<AppLockGate*> AppLockShield::visibleGates() const {
    std::vector<AppLockGate*> list;
    for (const auto& gate : gates_)
        if (gate && gate->parentWidget()->isVisible()) list.push_back(gate);
    return list;
}

void AppLockShield::lockChanged() {
    if (!lock_) return;
    if (lock_->isLocked() && !engaged_) engage();
    else if (!lock_->isLocked() && engaged_) release();
}

void AppLockShield::engage() {
    engaged_ = true;
    // First, so that nothing that happens below reaches the content.
    updateFilter();
    coverAccessibleObjects();
    activeWindow_ = QApplication::activeWindow();
    focusWidget_ = QApplication::focusWidget();
    QToolTip::hideText();
    // Popups first (they hold the mouse and the keyboard), the innermost first.
    for (int guard = 0; guard < 32; ++guard) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) break;
        hold(popup);
    }
    std::vector<QWidget*> windows;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || gateOf(top) != nullptr || top->windowType() == Qt::Desktop) continue;
        windows.push_back(top);
    }
    // Children after their parents, so that they come back in the same order.
    std::stable_sort(windows.begin(), windows.end(),
                     [](QWidget* a, QWidget* b) { return windowDepth(a) < windowDepth(b); });
    for (QWidget* window : windows) hold(window);
    gatedFocus_.clear();
    for (AppLockGate* gate : visibleGates()) {
        rememberFocus(gate->parentWidget(), gate->parentWidget()->focusWidget());
        gate->refresh();
        gate->focusCover();
    }
    focusFront();
}

void AppLockShield::focusFront() {
    // The window in front shows the unlock button with the focus: the one
    // that was active, or the window of the hidden dialog that was.
    QWidget* front = nullptr;
    for (QWidget* w = activeWindow_; w != nullptr && front == nullptr; w = w->parentWidget()) {
        if (gateOf(w->window()) != nullptr) front = w->window();
    }
    if (front == nullptr) {
        const auto gates = visibleGates();
        if (!gates.empty()) front = gates.front()->parentWidget();
    }
    if (front != nullptr) {
        front->activateWindow();
        if (AppLockGate* gate = gateOf(front)) gate->focusCover();
    }
}

void AppLockShield::hold(QWidget* window) {
    if (window == nullptr) return;
    for (const Held& held : held_)
        if (held.window == window) return;
    Held held{window, window->geometry(), window->focusWidget(), window->windowType() == Qt::Popup};
    held_.push_back(held);
    window->setProperty(ui::kHeldByLockProperty, true);
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        // A dialog that code finishes while it is hidden does not come back.
        connect(dialog, &QDialog::finished, this, [this, dialog] { forget(dialog); });
    }
    // QWidget's own hiding: a dialog's exec() loop keeps running (QDialog's would end it).
    window->QWidget::setVisible(false);
}

void AppLockShield::forget(const QObject* window) {
    for (Held& held : held_) {
        if (held.window != window) continue;
        held.window->setProperty(ui::kHeldByLockProperty, QVariant());
        held.window = nullptr;
    }
}

void AppLockShield::release() {
    engaged_ = false;
    admitted_.clear();
    updateFilter();
    uncoverAccessibleObjects();
    std::vector<Held> held = std::move(held_);
    held_.clear();
    for (const Held& entry : held) {
        if (entry.window) {
            if (auto* dialog = qobject_cast<QDialog*>(entry.window.data())) dialog->disconnect(this);
        }
    }
    // Windows first, in the order they were hidden, then the focus, then the popups.
    for (const Held& entry : held) {
        if (!entry.window || entry.popup) continue;
        entry.window->setProperty(ui::kHeldByLockProperty, QVariant());
        entry.window->setGeometry(entry.geometry);
        // QWidget's own showing, as it was hidden: a dialog's showing would
        // select all of the text in its focused field.
        entry.window->QWidget::setVisible(true);
        if (entry.focus) entry.focus->setFocus(Qt::OtherFocusReason);
    }
    for (const auto& [window, focus] : gatedFocus_) {
        if (window && focus) focus->setFocus(Qt::OtherFocusReason);
    }
    gatedFocus_.clear();
    if (activeWindow_ && activeWindow_->isVisible()) activeWindow_->activateWindow();
    if (focusWidget_ && focusWidget_->isVisible()) focusWidget_->setFocus(Qt::OtherFocusReason);
    for (const Held& entry : held) {
        if (!entry.window || !entry.popup) continue;
        entry.window->setProperty(ui::kHeldByLockProperty, QVariant());
        if (auto* menu = qobject_cast<QMenu*>(entry.window.data())) {
            menu->popup(entry.geometry.topLeft());
        } else {
            entry.window->setGeometry(entry.geometry);
            entry.window->show();
        }
        if (entry.focus) entry.focus->setFocus(Qt::PopupFocusReason);
    }
}

void AppLockShield::focusChanged(QWidget* now) {
    if (!engaged_ || now == nullptr || isCover(now)) return;
    AppLockGate* gate = gateOf(now->window());
    if (gate == nullptr) return;
    rememberFocus(now->window(), now);
    QPointer<AppLockGate> guard(gate);
    // Back to the cover, once Qt has finished moving the focus.
    QTimer::singleShot(0, this, [this, guard] {
        if (engaged_ && guard) guard->focusCover();
    });
}

bool AppLockShield::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!engaged_) {
        // Obscured: a window that opens meanwhile is covered as it shows.
        if (type == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() && lock_ &&
            lock_->isObscured()) {
            QPointer<QWidget> shown(static_cast<QWidget*>(watched));
            // Once its showing is done (its own children laid out), still before its first paint.
            veil(shown);
            QTimer::singleShot(0, this, [this, shown] {
                if (shown && lock_ && lock_->isObscured()) veil(shown);
            });
        }
        return false;
    }
    if (type == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() && lock_ &&
        lock_->isObscured())
        veil(static_cast<QWidget*>(watched));
    if ((type == QEvent::Show || type == QEvent::WindowActivate) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
        if (AppLockGate* gate = gateOf(static_cast<QWidget*>(watched))) {
            // A covered window shown or brought to the front: the focus is on
            // its cover from its first frame, also where its content asks for
            // the focus while it is shown.
            gate->refresh();
            gate->focusCover();
            QPointer<AppLockGate> guard(gate);
            QTimer::singleShot(0, this, [this, guard] {
                if (engaged_ && guard && guard->parentWidget()->isVisible()) guard->focusCover();
            });
            return false;
        }
    }
    if (type == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (admitting_ && widget->isWindow()) {
            admitted_.emplace_back(widget);
            // Asked for while it was being made, before it was the cover's.
            uncoverAccessibleObjects(widget);
            return false;
        }
        if (widget->isWindow() && gateOf(widget) == nullptr && widget->windowType() != Qt::Desktop && !isCover(widget)) {
            // A window opened while locked: never put on the screen (its
            // showing goes on without the desktop's window), and hidden as
            // soon as that showing is done.
            const bool offScreen = !widget->testAttribute(Qt::WA_DontShowOnScreen);
            if (offScreen) widget->setAttribute(Qt::WA_DontShowOnScreen, true);
            QPointer<QWidget> opened(widget);
            QTimer::singleShot(0, this, [this, opened, offScreen] {
                if (!opened) return;
                if (engaged_ && opened->isVisible()) {
                    if (opened->windowType() == Qt::ToolTip) opened->hide();
                    else hold(opened);
                    focusFront();
                }
                if (!offScreen) return;
                opened->setAttribute(Qt::WA_DontShowOnScreen, false);
                // Unlocked meanwhile: shown for real now.
                if (opened->isVisible()) {
                    opened->QWidget::setVisible(false);
                    opened->QWidget::setVisible(true);
                }
            });
        }
        return false;
    }
    if (type == QEvent::Close && watched->isWidgetType()) {
        // Closed by code while hidden: it stays closed.
        forget(watched);
        return false;
    }
    if (!isInputEvent(type)) return false;
    // What the window system hands to a window goes on to one of its widgets,
    // where it is judged: the cover's own buttons take keys and clicks.
    if (watched->isWindowType()) return false;
    if (!isCover(watched)) {
        // A key meant for a covered widget (one that got the focus from a
        // click sent straight to it) takes the focus back to the cover. A key
        // the cover's button left to its parents (Shift, an arrow) passes
        // the window too: the focus stays where it is in the cover.
        if (type == QEvent::KeyPress && watched->isWidgetType()) {
            AppLockGate* gate = gateOf(static_cast<QWidget*>(watched)->window());
            if (gate != nullptr && !gate->isAncestorOf(QApplication::focusWidget())) gate->focusCover();
        }
        return true;
    }
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            for (const auto& gate : gates_) {
                if (gate && gate->isAncestorOf(static_cast<QWidget*>(watched))) {
                    gate->focusNextInCover(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
                }
            }
            return true;
        }
    }
    return false;
}

}  // namespace brevanto::shell
