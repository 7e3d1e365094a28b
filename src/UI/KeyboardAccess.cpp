#include "UI/KeyboardAccess.hpp"

#include <QAbstractItemView>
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

KeyboardAccess& KeyboardAccess::install() {
    static KeyboardAccess* access = new KeyboardAccess;
    return *access;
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

bool KeyboardAccess::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn: {
        if (!watched->isWidgetType()) break;
        auto* widget = static_cast<QWidget*>(watched);
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason: ring(widget); break;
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
        if (frame_ && frame_->widget() != nullptr) ring(nullptr);
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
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
