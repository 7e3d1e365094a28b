/*
 * Shows a widget built by the caller in a pop-up beside an anchor and keeps track of whether it is
 * open. setPresented(true) builds the content, has placement() choose a spot and shows the
 * popover. Whichever way it closes, the popover's hideEvent emits closed(), and onClosed() then
 * forgets it and reports the change; popover_ being null is the one record of not being open.
 * Hiding by the app lock is kept out of this path, so a popover survives a lock and unlock.
 */
#include "UI/AdaptivePresentation.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "UI/BrevantoTokens.hpp"
#include "UI/LockHold.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
namespace Spacing = BrevantoTokens::Spacing;

namespace {}

BrevantoPopover::BrevantoPopover(QWidget* content) : QWidget(nullptr, Qt::Popup), content_(content) {
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Spacing::all(Spacing::hairline));
    // The layout makes the popover the content's parent, so the content is destroyed with it.
    layout->addWidget(content);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void BrevantoPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Colors::bgSurface.color());
    p.setPen(Colors::borderStrong.color());
    // A one-pixel outline reaches one pixel past the rectangle's width and height. At a width of
    // 200 the right line would fall on x = 200, outside the widget; one less puts it on 199.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void BrevantoPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape ||
        (event->key() == Qt::Key_Period && event->modifiers().testFlag(Qt::ControlModifier))) {
        // Set before close(), which hides the popover and so emits closed() before it returns;
        // onClosed() reads the flag at that moment.
        closedByEscape_ = true;
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BrevantoPopover::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Content that took the focus itself while being shown keeps it.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) return;
    for (QWidget* child : findChildren<QWidget*>()) {
        // Looks for the first child that Tab could reach, passing over those that hand their focus
        // to another widget.
        if (child->isVisibleTo(this) && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus) &&
            !child->focusProxy()) {
            child->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
    // With no such child the popover takes the focus itself, so that Escape still arrives in
    // keyPressEvent.
    setFocus(Qt::PopupFocusReason);
}

void BrevantoPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden by the app lock, it comes back on unlock: still presented.
    if (isHeldByLock(this)) return;
    emit closed();
}

BrevantoAdaptivePresentation::BrevantoAdaptivePresentation(QWidget* anchor, ArrowEdge arrowEdge,
                                                           BrevantoPresentationDetents, ContentBuilder content)
    : QObject(anchor), anchor_(anchor), edge_(arrowEdge), content_(std::move(content)) {
    // The popover goes with its owner: a form that hides (a sheet that shows
    // its outcome, a pane that is left) takes its open picker with it.
    if (anchor) anchor->installEventFilter(this);
}

bool BrevantoAdaptivePresentation::eventFilter(QObject* watched, QEvent* event) {
    // A window hidden by the lock hides the anchor too, but that is no reason to close.
    if (watched == anchor_ && event->type() == QEvent::Hide && popover_ && !isHeldByLock(anchor_->window()))
        setPresented(false);
    return QObject::eventFilter(watched, event);
}

BrevantoAdaptivePresentation::~BrevantoAdaptivePresentation() {
    // The popover has no parent to delete it, so this does. Disconnecting first keeps closed()
    // from calling into an object that is being destroyed.
    if (popover_) {
        popover_->disconnect(this);
        delete popover_.data();
    }
}

// QRect::right() and bottom() name the last pixel inside, hence each + 1: an anchor at 100 and 50
// wide has right() 149, and the popover starts at 150 plus the gap. Each edge has a preferred side
// and switches to the opposite one when the screen lacks room. An empty screen rectangle turns off
// both the switching and the final shift.
QRect BrevantoAdaptivePresentation::placement(const QRect& anchor, const QSize& size, ArrowEdge edge,
                                              const QRect& screen) {
    QPoint topLeft;
    switch (edge) {
    case ArrowEdge::leading:  // arrow on the popover's left: it opens to the right
        topLeft = {anchor.right() + 1 + Spacing::xsm, anchor.center().y() - size.height() / 2};
        if (!screen.isEmpty() && topLeft.x() + size.width() > screen.right() + 1) {
            // No room on the trailing side: before the anchor, hanging down
            // from its top, so that it covers what follows the anchor rather
            // than the rows and the heading above it.
            topLeft = {anchor.left() - Spacing::xsm - size.width(), anchor.top()};
        }
        break;
    case ArrowEdge::trailing:
        topLeft = {anchor.left() - Spacing::xsm - size.width(), anchor.center().y() - size.height() / 2};
        if (!screen.isEmpty() && topLeft.x() < screen.left()) topLeft.setX(anchor.right() + 1 + Spacing::xsm);
        break;
    case ArrowEdge::top:  // arrow on top: the popover hangs below
        topLeft = {anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + Spacing::xsm};
        if (!screen.isEmpty() && topLeft.y() + size.height() > screen.bottom() + 1)
            topLeft.setY(anchor.top() - Spacing::xsm - size.height());
        break;
    case ArrowEdge::bottom:
        topLeft = {anchor.center().x() - size.width() / 2, anchor.top() - Spacing::xsm - size.height()};
        if (!screen.isEmpty() && topLeft.y() < screen.top()) topLeft.setY(anchor.bottom() + 1 + Spacing::xsm);
        break;
    }
    QRect r(topLeft, size);
    if (!screen.isEmpty()) {
        // Shifts the popover inside the screen. On a screen from 0 to 999, one 300 wide may start
        // at 700 at most. One 1200 wide would give -200, below the lower bound; qMax raises it to
        // 0, so the left side stays in view and the excess runs off the right. The vertical works
        // alike.
        r.moveLeft(qBound(screen.left(), r.left(), qMax(screen.left(), screen.right() + 1 - r.width())));
        r.moveTop(qBound(screen.top(), r.top(), qMax(screen.top(), screen.bottom() + 1 - r.height())));
    }
    return r;
}

void BrevantoAdaptivePresentation::setPresented(bool presented) {
    // Asking for the current state is a no-op, so presentedChanged is not emitted without a
    // change.
    if (presented == isPresented()) return;
    if (!presented) {
        popover_->close();  // closed() reports the change
        return;
    }
    if (!anchor_) return;
    popover_ = new BrevantoPopover(content_());
    // Connected before show(), so that no close can go unnoticed.
    connect(popover_, &BrevantoPopover::closed, this, &BrevantoAdaptivePresentation::onClosed);
    popover_->adjustSize();
    const QRect anchorRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    QScreen* screen = anchor_->screen() ? anchor_->screen() : QGuiApplication::primaryScreen();
    popover_->setGeometry(placement(anchorRect, popover_->sizeHint(), edge_,
                                    screen ? screen->availableGeometry() : QRect()));
    popover_->show();
    emit presentedChanged(true);
}

void BrevantoAdaptivePresentation::onClosed() {
    // Makes a second closed() for the same popover harmless.
    if (!popover_) return;
    BrevantoPopover* closing = popover_;
    // Cleared before the signal below, so that listeners find isPresented() false and can open a
    // new popover straight away.
    popover_ = nullptr;
    lastClosedByEscape_ = closing->closedByEscape();
    closing->disconnect(this);
    // Deferred, because this runs inside the popover's own hideEvent; deleting it here would
    // destroy an object whose method is still executing.
    closing->deleteLater();
    emit presentedChanged(false);
}

}  // namespace brevanto::ui
