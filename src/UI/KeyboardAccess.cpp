#include "UI/KeyboardAccess.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QMenu>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace brevanto::ui {

KeyboardAccess::KeyboardAccess() : QObject(qApp) {
    // X11 turns the menu key into a context menu event by itself.
    platformSendsMenuKey_ = QGuiApplication::platformName() == QLatin1String("xcb");
    qApp->installEventFilter(this);
}

namespace {
KeyboardAccess* installed = nullptr;
}

KeyboardAccess& KeyboardAccess::install() {
    static KeyboardAccess* access = new KeyboardAccess;
    installed = access;
    return *access;
}

bool KeyboardAccess::showsKeyboardFocus(const QWidget* widget) {
    if (installed == nullptr) return true;
    const QWidget* ringedNow = installed->ringed();
    return ringedNow != nullptr && (ringedNow == widget || ringedNow->isAncestorOf(widget));
}

QWidget* KeyboardAccess::ringed() const { return frame_ ? frame_->widget() : nullptr; }

void KeyboardAccess::ring(QWidget* widget) {
    if (widget == nullptr) {
        if (frame_) frame_->setWidget(nullptr);
        return;
    }
    // A scroll area's viewport takes the focus for its area: the ring goes round the area.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
        area != nullptr && area->viewport() == widget) {
        widget = area;
    }
    if (widget->isWindow() || widget->property("drawsOwnFocusRing").toBool()) {
        if (frame_) frame_->setWidget(nullptr);
        return;
    }
    // The frame lives beside the control (a child of its parent); made anew
    // when the one before went with its window.
    if (!frame_) {
        frame_ = new QFocusFrame;
        frame_->setObjectName(QStringLiteral("focusRing"));
    }
    frame_->setWidget(widget);
}

bool KeyboardAccess::openContextMenu(QWidget* focused) {
    if (focused == nullptr || focused->contextMenuPolicy() == Qt::NoContextMenu) return false;
    QPoint at = focused->rect().center();
    QWidget* target = focused;
    if (auto* view = qobject_cast<QAbstractItemView*>(focused); view != nullptr && view->currentIndex().isValid()) {
        at = view->viewport()->mapTo(view, view->visualRect(view->currentIndex()).center());
    }
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at), Qt::NoModifier);
    QApplication::sendEvent(target, &menu);
    return true;
}

bool KeyboardAccess::leavesByCtrlTab(const QWidget* widget) {
    return qobject_cast<const QPlainTextEdit*>(widget) != nullptr || qobject_cast<const QTextEdit*>(widget) != nullptr;
}

// A multi-line field that keeps Tab as text says how to leave it.
void KeyboardAccess::describeLeaving(QWidget* widget) {
    if (!leavesByCtrlTab(widget) || !widget->accessibleDescription().isEmpty()) return;
    const auto* plain = qobject_cast<const QPlainTextEdit*>(widget);
    const auto* rich = qobject_cast<const QTextEdit*>(widget);
    const bool keepsTab = plain != nullptr ? !plain->tabChangesFocus() && !plain->isReadOnly()
                                           : rich != nullptr && !rich->tabChangesFocus() && !rich->isReadOnly();
    if (keepsTab) widget->setAccessibleDescription(leaveByCtrlTabText);
}

// A popup menu nobody named is named by its title, else by the control it belongs to ("Filter").
void KeyboardAccess::nameMenu(QMenu* menu) {
    if (!menu->accessibleName().isEmpty()) return;
    if (!menu->title().isEmpty()) {
        menu->setAccessibleName(QString(menu->title()).remove(QLatin1Char('&')));
        return;
    }
    for (QWidget* owner = menu->parentWidget(); owner != nullptr; owner = owner->parentWidget()) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(owner);
        const QString name = face != nullptr ? face->text(QAccessible::Name).trimmed() : QString();
        if (!name.isEmpty()) {
            menu->setAccessibleName(name);
            return;
        }
    }
}

void KeyboardAccess::closeAfterChoice(QMenu* menu) {
    connect(menu, &QMenu::triggered, this, &KeyboardAccess::closeChosenMenu, Qt::UniqueConnection);
}

// A submenu's choice reaches every menu of the chain: each closes itself.
void KeyboardAccess::closeChosenMenu() {
    auto* menu = qobject_cast<QMenu*>(sender());
    if (menu != nullptr && menu->isVisible()) menu->close();
}

bool KeyboardAccess::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Polish:
        if (watched->isWidgetType()) describeLeaving(static_cast<QWidget*>(watched));
        break;
    case QEvent::Show:
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            nameMenu(menu);
            closeAfterChoice(menu);
        }
        break;
    case QEvent::FocusIn: {
        if (!watched->isWidgetType()) break;
        auto* widget = static_cast<QWidget*>(watched);
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason: ring(widget); break;
        case Qt::OtherFocusReason:
            // The program moved the focus: after a key the ring follows it,
            // after a click (a screen setting its focus as it opens) it stays hidden.
            if (!pointerLast_) ring(widget);
            else ring(nullptr);
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            // Back in the window: the ring returns where the keyboard left it.
            if (frame_ && frame_->widget() != nullptr) ring(widget);
            break;
        default: ring(nullptr); break;
        }
        break;
    }
    case QEvent::MouseButtonPress:
        pointerLast_ = true;
        if (frame_ && frame_->widget() != nullptr) ring(nullptr);
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        pointerLast_ = false;
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        const bool menuKey = key->key() == Qt::Key_Menu && !platformSendsMenuKey_;
        // The key comes to the focused widget first (and to nothing else).
        if ((shiftF10 || menuKey) && watched == QApplication::focusWidget()) {
            if (openContextMenu(QApplication::focusWidget())) return true;
        }
        // A multi-line text field keeps Tab as a character; Ctrl+Tab (and
        // Ctrl+Shift+Tab) leaves it, so the keyboard is never caught in one.
        const bool ctrlTab = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                             (key->modifiers() & Qt::ControlModifier);
        if (ctrlTab && watched == QApplication::focusWidget() && leavesByCtrlTab(static_cast<QWidget*>(watched))) {
            const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            QKeyEvent tab(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                          back ? Qt::ShiftModifier : Qt::NoModifier);
            QApplication::sendEvent(static_cast<QWidget*>(watched)->window(), &tab);
            return true;
        }
        break;
    }
    default: break;
    }
    return false;
}

}  // namespace brevanto::ui
