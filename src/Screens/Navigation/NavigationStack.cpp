/*
 * Shows one screen at a time above a fixed root, with a row that leads back once something is
 * pushed. The back button and the shortcut both go through goBack(), which lets a leave guard hold
 * the screen, while pop() removes it without asking. Each pushed screen carries its title as a
 * property, so the row can be filled again when the screen above it goes.
 */
#include "Screens/Navigation/NavigationStack.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QKeySequence>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "UI/BrevantoTokens.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto {

NavigationStack::NavigationStack(QWidget* root, QWidget* parent)
    : QWidget(parent), pages_(new QStackedWidget(this)), backRow_(new QWidget(this)),
      back_(new QPushButton(QStringLiteral("‹ Terug"), backRow_)),
      // A title longer than the row (a bank text, a customer's name) is cut
      // short, whole in its tooltip and accessible name: it never widens the page.
      title_(new ui::OneLineLabel(QString(), ui::BrevantoTokens::Typography::Style::bodyMd, ui::BrevantoTokens::Colors::fg,
                                  backRow_)) {
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    Row{Margins(Spacing::sm, Spacing::xsm), Gap(Spacing::sm), back_, Stretched(title_)}.attachTo(backRow_);
    back_->setFlat(true);
    back_->setObjectName(QStringLiteral("navigationBack"));
    backRow_->hide();
    Column{backRow_, Stretched(pages_)}.attachTo(this);
    pages_->addWidget(root);
    connect(back_, &QPushButton::clicked, this, &NavigationStack::goBack);
    // Back by the keyboard as well: Alt+Left anywhere in the stack.
    auto* back = new QShortcut(QKeySequence::Back, this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, &NavigationStack::goBack);
    back_->setToolTip(QStringLiteral("Terug (%1)").arg(QKeySequence(QKeySequence::Back).toString(QKeySequence::NativeText)));
}

void NavigationStack::setLeaveGuard(QWidget* screen, std::function<void(std::function<void()>)> guard) {
    if (screen == nullptr) return;
    guards_[screen] = std::move(guard);  // goes when pop() takes the screen
}

void NavigationStack::goBack() {
    // The root is never left, so a guard set on it is not asked.
    if (pages_->count() <= 1) return;
    QWidget* screen = pages_->currentWidget();
    const auto guard = guards_.find(screen);
    if (guard == guards_.end() || !guard->second) return pop();
    // The guard may answer much later. Screens are children of the stack, so a null pointer also
    // stops the callback before it touches a stack that has been destroyed.
    QPointer<QWidget> guarded(screen);
    guard->second([this, guarded] {
        // Leaves only the screen that asked, and only while it is still on top.
        if (guarded && pages_->currentWidget() == guarded) pop();
    });
}

bool NavigationStack::askToLeaveTop(std::function<void()> leave) {
    if (pages_->count() <= 1) return false;
    const auto guard = guards_.find(pages_->currentWidget());
    if (guard == guards_.end() || !guard->second) return false;
    // Hands `leave` on as it is; nothing is popped here.
    guard->second(std::move(leave));
    return true;
}

void NavigationStack::push(QWidget* screen, const QString& title) {
    pages_->addWidget(screen);
    pages_->setCurrentWidget(screen);
    screen->setProperty("navigationTitle", title);
    title_->setText(title);
    backRow_->show();
    // A screen whose title follows its data (a live record) renames its row.
    connect(screen, &QWidget::windowTitleChanged, this, [this, screen](const QString& renamed) {
        screen->setProperty("navigationTitle", renamed);
        // A covered screen only updates its property; pop() reads that when the screen is on top
        // again.
        if (pages_->currentWidget() == screen) title_->setText(renamed);
    });
}

void NavigationStack::pop() {
    if (pages_->count() <= 1) return;
    // push() appends and selects, so the last page is the one on show.
    QWidget* screen = pages_->widget(pages_->count() - 1);
    pages_->removeWidget(screen);
    // The key is a bare address: an entry left behind could attach to a later screen allocated at
    // the same place.
    guards_.erase(screen);
    // Deletion waits for the event loop, because pop() may be running inside a signal or callback
    // of this very screen.
    screen->deleteLater();
    pages_->setCurrentIndex(pages_->count() - 1);
    backRow_->setVisible(pages_->count() > 1);
    if (pages_->count() > 1) title_->setText(pages_->currentWidget()->property("navigationTitle").toString());
    // Emitted last, so listeners already see the new depth() and top().
    emit popped();
}

int NavigationStack::depth() const { return pages_->count(); }
QWidget* NavigationStack::top() const { return pages_->currentWidget(); }

NavigationStack* NavigationStack::of(QWidget* widget) {
    // The search starts at `widget` itself, so a stack passed in returns itself, and with nested
    // stacks the innermost wins.
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* stack = qobject_cast<NavigationStack*>(w)) return stack;
    }
    return nullptr;
}

}  // namespace brevanto
