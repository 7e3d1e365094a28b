/*
 * Turns clicks and keys on a row into opened() or into a move of the keyboard's focus. Two event
 * filters extend this to other widgets: OpensByKeys gives the opening keys to a row of another
 * type, and DownToRows leads from a field to the topmost visible row. Moves of focus made here
 * carry Qt::TabFocusReason, which is what makes focusInEvent() scroll the row into view.
 */
#include "UI/OpeningRow.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include "UI/Accessibility.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto::ui {

OpeningRow::OpeningRow(QWidget* content, QWidget* parent) : QWidget(parent) {
    layout::Column{content}.attachTo(this);
    // StrongFocus accepts both Tab and a click; keyPressEvent() depends on the row being able to
    // hold the focus.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    actAsButton(this);
}

void OpeningRow::mouseReleaseEvent(QMouseEvent* event) {
    // The position is in the row's own coordinates, so a press that is dragged off the row and
    // released there opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit opened();
        // Returning before the base class, which would ignore the event, keeps the click from
        // travelling on to the parent.
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void OpeningRow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && event->modifiers() == Qt::NoModifier) {
        emit opened();
        return;
    }
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && parentWidget() != nullptr) {
        // The next row of the same list, as they stand on screen.
        OpeningRow* next = nullptr;
        // Window coordinates give the rows one common scale for comparing their heights.
        const int y = mapTo(window(), QPoint(0, 0)).y();
        // findChildren() follows the object tree, not the screen, so the nearest row is found by
        // its y. From a row at 10 with others at 50 and 90, Down fits both and keeps 50, the
        // smaller.
        for (auto* row : parentWidget()->window()->findChildren<OpeningRow*>()) {
            // The search covers the whole window, so rows of other lists turn up too and are
            // dropped by their parent.
            if (row == this || !row->isVisible() || row->parentWidget() != parentWidget()) continue;
            const int at = row->mapTo(window(), QPoint(0, 0)).y();
            const bool fits = key == Qt::Key_Down ? at > y : at < y;
            const int nextAt = next != nullptr ? next->mapTo(window(), QPoint(0, 0)).y() : 0;
            if (fits && (next == nullptr || (key == Qt::Key_Down ? at < nextAt : at > nextAt))) next = row;
        }
        if (next != nullptr) next->setFocus(Qt::TabFocusReason);
        // The key is used up even at the end of the list, so it does not reach a surrounding
        // widget.
        return;
    }
    QWidget::keyPressEvent(event);
}

void OpeningRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Reached by the keyboard (Tab, Up, Down, Down from the search field):
    // the whole row comes into view, not half of it under the window's edge.
    if (event->reason() == Qt::MouseFocusReason) return;
    // Only the nearest enclosing scroll area is moved; without one the row stays where it is.
    for (QWidget* around = parentWidget(); around != nullptr; around = around->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(around)) {
            scroll->ensureWidgetVisible(this, 0, BrevantoTokens::Spacing::sm);
            return;
        }
    }
}

void OpeningRow::paintEvent(QPaintEvent*) {
    // The row's look is its content; the keyboard's focus is the program's ring.
}

namespace {
class OpensByKeys final : public QObject {
public:
    // The filter is a child of the row it watches, so it lives exactly as long as the row needs
    // it.
    OpensByKeys(QWidget* row, std::function<void()> open) : QObject(row), open_(std::move(open)) {
        row->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool opens = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
        // With an empty `open_` the key passes on to the row; calling an empty std::function would
        // throw.
        if (!opens || key->modifiers() != Qt::NoModifier || !open_) return false;
        open_();
        return true;
    }

private:
    std::function<void()> open_;
};

class DownToRows final : public QObject {
public:
    // The field owns the filter, while the rows may be destroyed earlier; the QPointer then turns
    // null and Down goes to the field as usual.
    DownToRows(QWidget* field, QWidget* rows) : QObject(field), rows_(rows) { field->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !rows_) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Down || key->modifiers() != Qt::NoModifier) return false;
        OpeningRow* first = nullptr;
        // The rows are looked up at each key press, so a list rebuilt in the meantime is still
        // found.
        for (auto* row : rows_->findChildren<OpeningRow*>()) {
            if (!row->isVisible()) continue;
            if (first == nullptr || row->mapTo(rows_, QPoint(0, 0)).y() < first->mapTo(rows_, QPoint(0, 0)).y()) first = row;
        }
        // With no visible row the field keeps the key.
        if (first == nullptr) return false;
        first->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    QPointer<QWidget> rows_;
};
}  // namespace

void downToRows(QWidget* field, QWidget* rows) { new DownToRows(field, rows); }

void opensByKeys(QWidget* row, std::function<void()> open) {
    actAsButton(row);
    new OpensByKeys(row, std::move(open));
}

}  // namespace brevanto::ui
