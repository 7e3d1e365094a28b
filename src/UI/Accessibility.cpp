/*
 * Gives assistive technology its view of the program's widgets. installAccessibility registers
 * programAccessible with Qt, which calls it when a widget without a cached interface is first
 * queried, once per class name up the inheritance chain; a null answer lets Qt go on to its other
 * factories and then the base class. The interfaces hold little of their own: names, states and
 * rectangles are read from the live widget at each question, and a press is passed back to it.
 * Segments have no QObject, so their control's interface registers them with Qt and removes them
 * again. ApplicationAccessible sits at the root and rebuilds its window list for each call.
 */
#include "UI/Accessibility.hpp"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QWindow>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "UI/BrevantoListCard.hpp"
#include "UI/BrevantoSegmentedControl.hpp"

namespace brevanto::ui {
namespace {

// Dynamic property that links actAsButton, which sets it, to programAccessible, which reads it. A
// widget that never had it yields an invalid variant, which reads as false.
constexpr const char* kActsAsButton = "brevantoActsAsButton";

// One segment of a content-look segmented control.
class SegmentAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Made only by SegmentedControlAccessible::child(), which passes the position the segment
    // takes in its list.
    SegmentAccessible(BrevantoSegmentedControl* control, int index) : control_(control), index_(index) {}

    // Goes false when the control is destroyed, since the QPointer then reads null, and also when
    // the segments become fewer: index 2 is invalid once two segments are left. Methods that index
    // segments() check this first.
    bool isValid() const override { return control_ && index_ < int(control_->segments().size()); }
    // A segment is drawn by the control and is no object of its own, so Qt cannot find this
    // interface by querying an object; it is reachable only through the id it was registered
    // under.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(control_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return {};
        return control_->segments()[std::size_t(index_)].label;
    }
    void setText(QAccessible::Text, const QString&) override {}
    // Accessibility rectangles are in screen coordinates while segmentRect is in the control's, so
    // the corner is mapped and the size kept. childAt() of the control does the reverse mapping.
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = control_->segmentRect(index_);
        return QRect(control_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.checkable = true;
        s.checked = control_->isSegmentSelected(index_);
        // Either the whole control or this one segment can be switched off.
        s.disabled = !control_->isEnabled() || control_->segments()[std::size_t(index_)].disabled;
        s.focusable = true;
        // Keyboard focus belongs to the control as a whole, so the chosen segment stands for it.
        // focusChild() of the control follows the same rule; the two must agree, or a screen
        // reader gets conflicting answers about where the focus is.
        s.focused = control_->hasFocus() && s.checked;
        s.invisible = !control_->isVisible();
        return s;
    }
    // Qt reaches the action methods through this cast. The static_cast matters: with two base
    // classes the action part lies at another address than the object itself, and a void pointer
    // loses the type needed to correct that later.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // A client may hold on to a segment after things changed, so a press on a position that is
        // gone, or while the control is disabled, does nothing.
        if (name == pressAction() && isValid() && control_->isEnabled()) control_->select(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<BrevantoSegmentedControl> control_;
    int index_;
};

// The control: a group of its segments.
class SegmentedControlAccessible : public QAccessibleWidget {
public:
    explicit SegmentedControlAccessible(BrevantoSegmentedControl* control)
        : QAccessibleWidget(control, QAccessible::Grouping) {}
    // Registered interfaces belong to Qt's cache and would outlive this one, so they are removed
    // here, by id and without touching the control.
    ~SegmentedControlAccessible() override {
        for (QAccessible::Id id : children_) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(control()->segments().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // Fills the list in order up to the requested index, so that an entry's position always
        // equals its segment's index: asking for child 2 first registers 0, 1 and 2. Later calls
        // return the same interfaces, which gives clients stable identities. Entries stay when
        // segments disappear; the range check above keeps them from being handed out.
        while (int(children_.size()) <= index) {
            children_.push_back(QAccessible::registerAccessibleInterface(
                new SegmentAccessible(control(), int(children_.size()))));
        }
        return QAccessible::accessibleInterface(children_[std::size_t(index)]);
    }
    // Searching the registered entries is enough, because a segment's interface comes into being
    // only through child().
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < int(children_.size()); ++i) {
            if (QAccessible::accessibleInterface(children_[std::size_t(i)]) == child) return i;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = control()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i) {
            if (control()->segmentRect(i).contains(local)) return child(i);
        }
        return nullptr;
    }
    // Null when the control lacks focus or no segment is selected.
    QAccessibleInterface* focusChild() const override {
        if (!control()->hasFocus()) return nullptr;
        for (int i = 0; i < childCount(); ++i) {
            if (control()->isSegmentSelected(i)) return child(i);
        }
        return nullptr;
    }

private:
    BrevantoSegmentedControl* control() const { return static_cast<BrevantoSegmentedControl*>(widget()); }
    mutable std::vector<QAccessible::Id> children_;
};

// A scroll area a person can Tab to, to scroll it by keys: named, where
// nobody named it, after the screen it scrolls (the nearest title above it).
class ScrollAreaAccessible : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QWidget* area) : QAccessibleWidget(area, QAccessible::Pane) {}
    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        // Only an empty name is filled in; other kinds of text and a name that was set pass
        // through.
        if (t != QAccessible::Name || !text.isEmpty()) return text;
        // Climbs from the direct parent and stops at the first widget with a text. On one level
        // the accessible name goes before the window title, but a nearer title beats a farther
        // name. With neither anywhere, the name stays empty.
        for (QWidget* w = widget()->parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (!w->accessibleName().isEmpty()) return w->accessibleName();
            if (!w->windowTitle().isEmpty()) return w->windowTitle();
        }
        return text;
    }
};

// A row of a list card: a list item that says what it shows and opens by "press".
class ListRowAccessible : public QAccessibleWidget {
public:
    explicit ListRowAccessible(BrevantoListRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {
        // Lets Qt report the objects connected to the row's clicked() signal as the ones this row
        // controls.
        addControllingSignal(QStringLiteral("clicked()"));
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<BrevantoListRow*>(widget())->spokenName();
        return QAccessibleWidget::text(t);
    }
    // Press is put in front of the actions Qt offers for a plain widget, such as setting the
    // focus; doAction sends those back to the base class.
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        if (name == pressAction()) static_cast<BrevantoListRow*>(widget())->activate();
        else QAccessibleWidget::doAction(name);
    }
};

// A button without chrome whose label is a row of child widgets (a date, a
// time, "Instellingen ›"): a button a screen reader can press, named, where
// nobody named it, by the texts it shows.
class PlainButtonAccessible : public QAccessibleWidget {
public:
    explicit PlainButtonAccessible(QWidget* button) : QAccessibleWidget(button, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        // A name of nothing but spaces counts as missing.
        if (t != QAccessible::Name || !text.trimmed().isEmpty()) return text;
        QStringList shown;
        // Collects labels at any depth. isVisibleTo asks whether a label would show if the button
        // did, so the name is complete even while the window is hidden, and labels hidden on
        // purpose are left out. Labels "12", " mei " and a hidden "x" give "12 mei".
        for (QLabel* label : widget()->findChildren<QLabel*>()) {
            if (label->isVisibleTo(widget()) && !label->text().trimmed().isEmpty()) shown << label->text().trimmed();
        }
        return shown.join(QLatin1Char(' '));
    }
    QAccessible::State state() const override {
        // The base state knows the widget only as a QWidget, so what is particular to buttons is
        // added here.
        QAccessible::State state = QAccessibleWidget::state();
        if (button()->isCheckable()) {
            state.checkable = true;
            state.checked = button()->isChecked();
        }
        state.pressed = button()->isDown();
        return state;
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled()) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override {
        // Checked again although actionNames() offers press only while enabled, as a client may
        // act on a list it fetched earlier.
        if (action == pressAction() && widget()->isEnabled()) {
            button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    // The cast is unchecked and relies on programAccessible making this class for PlainButton
    // alone.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A widget that acts as a button (a row that opens what it shows): a button a
// screen reader can press, the press being the Return key the row handles.
class ActsAsButtonAccessible : public QAccessibleWidget {
public:
    explicit ActsAsButtonAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled()) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override {
        // Everything but a press on an enabled widget goes to the base class.
        if (action != pressAction() || !widget()->isEnabled()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Press and release together make a complete keystroke, handled by the widget's own key
        // code, so that keyboard and screen reader take the same path. sendEvent delivers before
        // it returns, which is why the events can live on the stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(widget(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(widget(), &release);
    }
};

// The names compared are those in the classes' meta objects, namespace included. Renaming or
// moving a class without changing its text here raises no error; the widget just falls back to
// Qt's own interface.
QAccessibleInterface* programAccessible(const QString& className, QObject* object) {
    // Has to come before the widget test, which would turn the application object away.
    if (object != nullptr && object == qApp && className == QLatin1String("QApplication")) return new ApplicationAccessible;
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("brevanto::ui::BrevantoSegmentedControl")) {
        auto* control = static_cast<BrevantoSegmentedControl*>(widget);
        // Without drawn segments the control keeps Qt's default interface.
        return control->drawsSegments() ? new SegmentedControlAccessible(control) : nullptr;
    }
    if (className == QLatin1String("QScrollArea")) return new ScrollAreaAccessible(widget);
    if (className == QLatin1String("brevanto::ui::BrevantoListRow"))
        return new ListRowAccessible(static_cast<BrevantoListRow*>(widget));
    if (className == QLatin1String("brevanto::ui::ListCardStack")) return new QAccessibleWidget(widget, QAccessible::List);
    if (className == QLatin1String("brevanto::ui::PlainButton")) return new PlainButtonAccessible(widget);
    // Comes after the named classes, so for those the specific interface wins over the property.
    if (widget->property(kActsAsButton).toBool()) return new ActsAsButtonAccessible(widget);
    // A plain widget made a window: a window, not a filler.
    if (className == QLatin1String("QWidget") && widget->isWindow() &&
        (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog)) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

// The list is built anew for each call, so an index holds only until a window or menu opens or
// closes; one out of range gives null.
QAccessibleInterface* ApplicationAccessible::child(int index) const {
    const QObjectList windows = topLevels();
    return index >= 0 && index < windows.size() ? QAccessible::queryAccessibleInterface(windows.at(index)) : nullptr;
}

int ApplicationAccessible::childCount() const { return int(topLevels().size()); }

int ApplicationAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Compares underlying objects rather than interfaces. One without an object gives -1, as
    // topLevels() contains no null.
    return child != nullptr ? int(topLevels().indexOf(child->object())) : -1;
}

QAccessibleInterface* ApplicationAccessible::focusChild() const {
    if (QWindow* focused = QGuiApplication::focusWindow()) return focused->accessibleRoot();
    return nullptr;
}

QString ApplicationAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) return QGuiApplication::applicationName();
    if (t == QAccessible::Description) return QGuiApplication::applicationFilePath();
    return {};
}

// Returns the objects behind the windows' accessible roots, not the windows themselves, since
// child() and indexOfChild() work with those. A window without a root, or whose root has no
// object, is left out.
QObjectList ApplicationAccessible::topLevels() {
    QObjectList list;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->type() == Qt::Desktop) continue;
        if (window->type() == Qt::Popup && !window->isVisible()) continue;  // a menu made but not open
        if (QAccessibleInterface* root = window->accessibleRoot(); root != nullptr && root->object() != nullptr)
            list.append(root->object());
    }
    return list;
}

void actAsButton(QWidget* widget) {
    // Set before the query below, so that an interface made by that very query is already the
    // button's.
    widget->setProperty(kActsAsButton, true);
    // An interface made before (a name set first) gives way to the button's.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    // Dropping the cached interface makes Qt run the factory again at the next query, this time
    // with the property set. One that is already the button's stays, so a second call changes
    // nothing.
    if (face != nullptr && dynamic_cast<ActsAsButtonAccessible*>(face) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
}

void installAccessibility() {
    // The static local runs its initialiser once, so repeated calls do not register the factory
    // twice.
    static const bool installed = [] {
        QAccessible::installFactory(programAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace brevanto::ui
