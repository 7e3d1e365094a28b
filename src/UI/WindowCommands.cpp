#include "UI/WindowCommands.hpp"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <vector>

namespace brevanto::ui {

namespace {

constexpr const char* kRefreshMark = "brevantoRefresh";
constexpr const char* kHistoryMark = "brevantoHistory";

const QList<QKeySequence>& undoKeys() {
    static const QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_Z)};
    return keys;
}
const QList<QKeySequence>& redoKeys() {
    static const QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
    return keys;
}

// The focused text control, whichever kind it is (a spin box or an editable
// combo box edits in a line of its own).
struct TextTarget {
    QLineEdit* line = nullptr;
    QTextEdit* rich = nullptr;
    QPlainTextEdit* plain = nullptr;

    explicit TextTarget(QWidget* focused) {
        if (focused == nullptr) return;
        line = qobject_cast<QLineEdit*>(focused);
        rich = qobject_cast<QTextEdit*>(focused);
        plain = qobject_cast<QPlainTextEdit*>(focused);
        if (auto* combo = qobject_cast<QComboBox*>(focused); combo != nullptr && combo->isEditable()) line = combo->lineEdit();
        if (qobject_cast<QAbstractSpinBox*>(focused) != nullptr) line = focused->findChild<QLineEdit*>();
    }
    bool any() const { return line != nullptr || rich != nullptr || plain != nullptr; }
    bool readOnly() const {
        return line != nullptr ? line->isReadOnly() : rich != nullptr ? rich->isReadOnly() : plain != nullptr && plain->isReadOnly();
    }
    // A password's characters are never copied out of its field.
    bool hidesText() const { return line != nullptr && line->echoMode() != QLineEdit::Normal; }
    bool canUndo() const {
        if (readOnly()) return false;
        return line != nullptr ? line->isUndoAvailable()
               : rich != nullptr ? rich->document()->isUndoAvailable()
                                 : plain != nullptr && plain->document()->isUndoAvailable();
    }
    bool canRedo() const {
        if (readOnly()) return false;
        return line != nullptr ? line->isRedoAvailable()
               : rich != nullptr ? rich->document()->isRedoAvailable()
                                 : plain != nullptr && plain->document()->isRedoAvailable();
    }
    bool hasSelection() const {
        return line != nullptr ? line->hasSelectedText()
               : rich != nullptr ? rich->textCursor().hasSelection()
                                 : plain != nullptr && plain->textCursor().hasSelection();
    }
    bool isEmpty() const {
        return line != nullptr ? line->text().isEmpty()
               : rich != nullptr ? rich->document()->isEmpty()
                                 : plain == nullptr || plain->document()->isEmpty();
    }
    bool canPaste() const {
        if (!any() || readOnly()) return false;
        if (rich != nullptr) return rich->canPaste();
        if (plain != nullptr) return plain->canPaste();
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data != nullptr && data->hasText();
    }
};

enum TextCommand { cutText, copyText, pasteText, selectAllText };

// A menu item that shows its keys without taking them: the control the item
// acts on handles them itself.
void showKeys(QAction* action, const QList<QKeySequence>& keys) {
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
}

const QList<QKeySequence>& refreshKeys() {
    static const QList<QKeySequence> keys{QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)};
    return keys;
}

// Gives a screen's actions their own keys only where no window menu has them:
// in a window with the commands the window's item holds the keys for the
// whole window (two actions on one key would block each other).
class OwnKeys final : public QObject {
public:
    struct Entry {
        QPointer<QAction> action;
        QList<QKeySequence> keys;
    };
    OwnKeys(QWidget* host, std::vector<Entry> entries) : QObject(host), host_(host), entries_(std::move(entries)) {
        host->installEventFilter(this);
        apply();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == host_ && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) apply();
        return false;
    }

private:
    void apply() {
        const bool own = !WindowCommands::installedOn(host_->window());
        for (const Entry& entry : entries_)
            if (entry.action) entry.action->setShortcuts(own ? entry.keys : QList<QKeySequence>{});
    }
    QWidget* host_;
    std::vector<Entry> entries_;
};

bool isRefreshKey(const QKeyEvent* key) {
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_F5 && modifiers == Qt::NoModifier) ||
           (key->key() == Qt::Key_R && modifiers == Qt::ControlModifier);
}

}  // namespace

QAction* addRefreshAction(QWidget* host, Qt::ShortcutContext context) {
    auto* action = new QAction(QStringLiteral("Vernieuwen"), host);
    action->setObjectName(QStringLiteral("refreshAction"));
    action->setShortcutContext(context);
    action->setProperty(kRefreshMark, true);
    host->addAction(action);
    new OwnKeys(host, {{action, refreshKeys()}});
    return action;
}

void offerHistory(QAction* undo, QAction* redo) {
    auto* host = qobject_cast<QWidget*>(undo->parent());
    if (host == nullptr) return;
    undo->setProperty(kHistoryMark, QStringLiteral("undo"));
    redo->setProperty(kHistoryMark, QStringLiteral("redo"));
    new OwnKeys(host, {{undo, undoKeys()}, {redo, redoKeys()}});
}

WindowCommands& WindowCommands::of(QWidget* window) {
    if (auto* made = window->findChild<WindowCommands*>(QString(), Qt::FindDirectChildrenOnly)) return *made;
    return *new WindowCommands(window);
}

bool WindowCommands::installedOn(const QWidget* window) {
    return window != nullptr && window->findChild<WindowCommands*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

WindowCommands::WindowCommands(QWidget* window)
    : QObject(window), window_(window), undo_(new QAction(QStringLiteral("Ongedaan maken"), this)),
      redo_(new QAction(QStringLiteral("Opnieuw"), this)), cut_(new QAction(QStringLiteral("Knippen"), this)),
      copy_(new QAction(QStringLiteral("Kopiëren"), this)), paste_(new QAction(QStringLiteral("Plakken"), this)),
      selectAll_(new QAction(QStringLiteral("Alles selecteren"), this)),
      refresh_(new QAction(QStringLiteral("Vernieuwen"), this)) {
    undo_->setObjectName(QStringLiteral("editUndo"));
    redo_->setObjectName(QStringLiteral("editRedo"));
    cut_->setObjectName(QStringLiteral("editCut"));
    copy_->setObjectName(QStringLiteral("editCopy"));
    paste_->setObjectName(QStringLiteral("editPaste"));
    selectAll_->setObjectName(QStringLiteral("editSelectAll"));
    refresh_->setObjectName(QStringLiteral("viewRefresh"));
    // Undo and redo take their keys in the whole window, so that they reach
    // the invoice's history with the focus anywhere in its view; a focused
    // text field takes them first for its own text.
    undo_->setShortcuts(undoKeys());
    redo_->setShortcuts(redoKeys());
    for (QAction* action : {undo_, redo_}) {
        action->setShortcutContext(Qt::WindowShortcut);
        window_->addAction(action);
    }
    showKeys(cut_, QKeySequence::keyBindings(QKeySequence::Cut));
    showKeys(copy_, QKeySequence::keyBindings(QKeySequence::Copy));
    showKeys(paste_, QKeySequence::keyBindings(QKeySequence::Paste));
    showKeys(selectAll_, QKeySequence::keyBindings(QKeySequence::SelectAll));
    // F5 and Ctrl+R refresh the shown screen with the focus anywhere in the
    // window (on the sidebar after a click too); the item is enabled as that
    // screen allows at the moment of the key.
    refresh_->setShortcuts(refreshKeys());
    refresh_->setShortcutContext(Qt::WindowShortcut);
    window_->addAction(refresh_);

    connect(undo_, &QAction::triggered, this, [this] { runUndo(false); });
    connect(redo_, &QAction::triggered, this, [this] { runUndo(true); });
    connect(cut_, &QAction::triggered, this, [this] { runText(cutText); });
    connect(copy_, &QAction::triggered, this, [this] { runText(copyText); });
    connect(paste_, &QAction::triggered, this, [this] { runText(pasteText); });
    connect(selectAll_, &QAction::triggered, this, [this] { runText(selectAllText); });
    connect(refresh_, &QAction::triggered, this, [this] {
        if (QAction* shown = shownRefresh(); shown != nullptr && shown->isEnabled()) shown->trigger();
    });
    // After the focus moved, once the event is done: a focus moves also while
    // a part of the window is being destroyed, when its tree may not be walked.
    connect(qApp, &QApplication::focusChanged, this, &WindowCommands::followSoon);
    // The views and screens already in the window leave their keys to these.
    for (QAction* action : window_->findChildren<QAction*>())
        if (action->property(kHistoryMark).isValid() || action->property(kRefreshMark).toBool()) action->setShortcuts({});
    // The keys of undo and redo meet the items as the history stands at that moment.
    qApp->installEventFilter(this);
    follow();
}

QMenu* WindowCommands::addEditMenu(QMenuBar* bar) {
    QMenu* menu = bar->addMenu(QStringLiteral("Be&werken"));
    menu->setObjectName(QStringLiteral("editMenu"));
    menu->addAction(undo_);
    menu->addAction(redo_);
    menu->addSeparator();
    menu->addAction(cut_);
    menu->addAction(copy_);
    menu->addAction(paste_);
    menu->addSeparator();
    menu->addAction(selectAll_);
    connect(menu, &QMenu::aboutToShow, this, &WindowCommands::follow);
    return menu;
}

bool WindowCommands::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (((key->modifiers() & Qt::ControlModifier) && (key->key() == Qt::Key_Z || key->key() == Qt::Key_Y)) ||
            isRefreshKey(key))
            follow();
    } else if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType() &&
               !static_cast<QWidget*>(watched)->isWindow() && static_cast<QWidget*>(watched)->window() == window_) {
        // Another screen shown (a navigation, by mouse too): the items follow it.
        followSoon();
    }
    return false;
}

QWidget* WindowCommands::focused() const {
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && focus->window() == window_) return focus;
    return window_->focusWidget();
}

// The history of the innermost shown view around the focus (with no focus in
// the window: any shown view's).
QAction* WindowCommands::historyAction(const char* which) const {
    std::vector<QAction*> offered;
    for (QAction* action : window_->findChildren<QAction*>()) {
        if (action->property(kHistoryMark).toString() != QLatin1String(which)) continue;
        auto* host = qobject_cast<QWidget*>(action->parent());
        if (host != nullptr && host->isVisible() && host->window() == window_) offered.push_back(action);
    }
    if (offered.empty()) return nullptr;
    for (QWidget* around = focused(); around != nullptr; around = around->parentWidget()) {
        for (QAction* action : offered) {
            auto* host = static_cast<QWidget*>(action->parent());
            if (host == around || around->isAncestorOf(host)) return action;
        }
        if (around == window_) break;
    }
    return offered.front();
}

// The refresh of the screen shown around the focus, or else of any shown screen.
QAction* WindowCommands::shownRefresh() const {
    QAction* shown = nullptr;
    QWidget* focus = focused();
    for (QAction* action : window_->findChildren<QAction*>()) {
        if (!action->property(kRefreshMark).toBool()) continue;
        auto* host = qobject_cast<QWidget*>(action->parent());
        if (host == nullptr || !host->isVisible() || host->window() != window_) continue;
        if (focus != nullptr && (host == focus || host->isAncestorOf(focus))) return action;
        if (shown == nullptr) shown = action;
    }
    return shown;
}

void WindowCommands::watch(QAction* undo, QAction* redo, QAction* refresh) {
    if (undo == watchedUndo_ && redo == watchedRedo_ && refresh == watchedRefresh_) return;
    for (const auto& connection : watching_) disconnect(connection);
    watching_.clear();
    watchedUndo_ = undo;
    watchedRedo_ = redo;
    watchedRefresh_ = refresh;
    for (QAction* action : {undo, redo, refresh}) {
        if (action == nullptr) continue;
        watching_.push_back(connect(action, &QAction::changed, this, &WindowCommands::follow));
        // A view that goes without being hidden first takes its actions with
        // it: the items then follow what is shown instead.
        watching_.push_back(connect(action, &QObject::destroyed, this, &WindowCommands::followSoon));
    }
}

void WindowCommands::followSoon() {
    if (followQueued_) return;
    followQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        followQueued_ = false;
        follow();
    });
}

void WindowCommands::follow() {
    const TextTarget text(focused());
    QAction* historyUndo = historyAction("undo");
    QAction* historyRedo = historyAction("redo");
    QAction* shown = shownRefresh();
    watch(historyUndo, historyRedo, shown);
    undo_->setEnabled(text.canUndo() || (historyUndo != nullptr && historyUndo->isEnabled()));
    redo_->setEnabled(text.canRedo() || (historyRedo != nullptr && historyRedo->isEnabled()));
    cut_->setEnabled(text.any() && text.hasSelection() && !text.readOnly() && !text.hidesText());
    copy_->setEnabled(text.any() && text.hasSelection() && !text.hidesText());
    paste_->setEnabled(text.canPaste());
    selectAll_->setEnabled(text.any() && !text.isEmpty());
    refresh_->setEnabled(shown != nullptr && shown->isEnabled());
}

void WindowCommands::runUndo(bool redo) {
    const TextTarget text(focused());
    if (redo ? text.canRedo() : text.canUndo()) {
        if (text.line != nullptr) redo ? text.line->redo() : text.line->undo();
        if (text.rich != nullptr) redo ? text.rich->redo() : text.rich->undo();
        if (text.plain != nullptr) redo ? text.plain->redo() : text.plain->undo();
    } else if (QAction* history = historyAction(redo ? "redo" : "undo"); history != nullptr && history->isEnabled()) {
        history->trigger();
    }
    follow();
}

void WindowCommands::runText(int command) {
    const TextTarget text(focused());
    if (!text.any()) return;
    const auto run = [command](auto* field) {
        switch (command) {
        case cutText: field->cut(); break;
        case copyText: field->copy(); break;
        case pasteText: field->paste(); break;
        default: field->selectAll(); break;
        }
    };
    if ((command == cutText || command == copyText) && text.hidesText()) return;
    if (text.line != nullptr) run(text.line);
    if (text.rich != nullptr) run(text.rich);
    if (text.plain != nullptr) run(text.plain);
    follow();
}

}  // namespace brevanto::ui
