#pragma once
// Keeping the Tab order in the order a page shows when part of it is made
// again: widgets made later join the window's Tab chain at its end, so the
// new controls are put back right after the widget that holds them.
#include <QList>
#include <QWidget>

namespace brevanto::ui {

// The controls Tab stops at in `root` (itself included), in the order they were made.
inline QList<QWidget*> tabControlsOf(QWidget* root) {
    QList<QWidget*> controls;
    if ((root->focusPolicy() & Qt::TabFocus) != 0) controls << root;
    for (QWidget* widget : root->findChildren<QWidget*>())
        if ((widget->focusPolicy() & Qt::TabFocus) != 0) controls << widget;
    return controls;
}

// Puts `controls`, in their order, right after `holder` in the Tab chain:
// where the holder's children belong. The holder itself takes no focus; it
// is given a policy only for the moment the chain is set (Qt links widgets
// that take none).
inline void chainAfter(QWidget* holder, const QList<QWidget*>& controls) {
    if (controls.isEmpty() || holder->window() != controls.front()->window()) return;
    const Qt::FocusPolicy policy = holder->focusPolicy();
    if (policy == Qt::NoFocus) holder->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(holder, controls.front());
    for (qsizetype index = 1; index < controls.size(); ++index)
        QWidget::setTabOrder(controls[index - 1], controls[index]);
    if (policy == Qt::NoFocus) holder->setFocusPolicy(Qt::NoFocus);
}

// Puts `root` and everything in it right after `holder` in the Tab chain,
// also the widgets that take no focus now: a card that makes its rows later
// chains them after its own place, so that place has to be right as well.
inline void chainWholeAfter(QWidget* holder, QWidget* root) {
    QList<QWidget*> widgets{root};
    widgets += root->findChildren<QWidget*>();
    QList<QWidget*> lent;
    for (QWidget* widget : widgets) {
        if (widget->focusPolicy() != Qt::NoFocus) continue;
        widget->setFocusPolicy(Qt::TabFocus);
        lent << widget;
    }
    chainAfter(holder, widgets);
    for (QWidget* widget : lent) widget->setFocusPolicy(Qt::NoFocus);
}

}  // namespace brevanto::ui
