#pragma once
// The commands of a window's menu bar that act on what the window shows, so
// that a mouse user finds what the keys do:
// - "Bewerken": "Ongedaan maken" (Ctrl+Z), "Opnieuw" (Ctrl+Shift+Z, Ctrl+Y),
//   "Knippen", "Kopiëren", "Plakken" and "Alles selecteren". They act on the
//   focused text field; undo and redo otherwise on the history of the view
//   the focus is in (an invoice: `offerHistory`), with the focus anywhere in
//   that view. Each item is enabled as the focused control and the history
//   allow.
// - "Vernieuwen" (F5, Ctrl+R) for the "Beeld" menu: runs the refresh of the
//   screen the window shows (`addRefreshAction`), enabled while it has one
//   that may run. Its keys work with the focus anywhere in the window (the
//   sidebar after a click included) and follow every navigation.
#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>

class QMenu;
class QMenuBar;
class QWidget;

namespace brevanto::ui {

// The refresh a screen offers: run by the window's "Vernieuwen" (and its F5
// and Ctrl+R) while `host` is shown. In a window without the commands (a
// sheet) it keeps F5 and Ctrl+R of its own within `host` (in `context`). The
// screen connects its `triggered` and enables it as its state allows.
QAction* addRefreshAction(QWidget* host, Qt::ShortcutContext context = Qt::WidgetWithChildrenShortcut);

// The undo and redo of a view's history, both actions of the view (their
// parent) that run it: the window's "Ongedaan maken" and "Opnieuw" run them
// while the focus is anywhere in the view. In a window with the menu the
// menu's keys reach them; elsewhere (a sheet) they keep Ctrl+Z, Ctrl+Shift+Z
// and Ctrl+Y of their own.
void offerHistory(QAction* undo, QAction* redo);

class WindowCommands final : public QObject {
    Q_OBJECT
public:
    // The commands of `window` (made once, owned by the window).
    static WindowCommands& of(QWidget* window);
    // Whether `window` has them (a sheet has not).
    static bool installedOn(const QWidget* window);

    // Adds the "Bewerken" menu with the commands to `bar`.
    QMenu* addEditMenu(QMenuBar* bar);
    // "Vernieuwen", for the window's "Beeld" menu.
    QAction* refreshAction() const { return refresh_; }
    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }
    QAction* cutAction() const { return cut_; }
    QAction* copyAction() const { return copy_; }
    QAction* pasteAction() const { return paste_; }
    QAction* selectAllAction() const { return selectAll_; }

    // Enables the items as the focus and the shown screen allow now.
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowCommands(QWidget* window);
    QWidget* focused() const;
    QAction* historyAction(const char* which) const;
    QAction* shownRefresh() const;
    void followSoon();
    void watch(QAction* undo, QAction* redo, QAction* refresh);
    void runUndo(bool redo);
    void runText(int command);

    QWidget* window_;
    QAction* undo_;
    QAction* redo_;
    QAction* cut_;
    QAction* copy_;
    QAction* paste_;
    QAction* selectAll_;
    QAction* refresh_;
    QList<QMetaObject::Connection> watching_;
    QPointer<QAction> watchedUndo_;
    QPointer<QAction> watchedRedo_;
    QPointer<QAction> watchedRefresh_;
    bool followQueued_ = false;
};

}  // namespace brevanto::ui
