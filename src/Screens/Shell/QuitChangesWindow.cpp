/*
 * Keeps the quit from dropping changes unseen: it waits for them with a small window on screen and
 * reports those that did not make it. finishChangesOnScreen drives the window through two states
 * kept in waiting_. While it is true, closing is refused and the text follows the running count;
 * showNotSent makes it false, shows the names and lets the button, Return or Escape close it. The
 * closed signal, or the hold running out, then ends the local event loop, and the number left goes
 * back to the caller.
 */
#include "Screens/Shell/QuitChangesWindow.hpp"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "App/ChangeNames.hpp"
#include "App/SyncDisplayStatus.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "Screens/Shell/ShellLook.hpp"

namespace brevanto::shell {

QuitChangesWindow::QuitChangesWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    namespace Spacing = ui::BrevantoTokens::Spacing;
    setObjectName(QStringLiteral("quitChangesWindow"));
    setWindowTitle(QStringLiteral("Brevanto afsluiten"));
    setAccessibleName(QStringLiteral("Brevanto afsluiten"));
    paintBackground(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::xl, Spacing::xl, Spacing::xl, Spacing::xl);
    column->setSpacing(Spacing::md);
    message_ = label({}, TextStyle::bodyMd, ColorRole::ink, this);
    message_->setObjectName(QStringLiteral("quitChangesMessage"));
    names_ = label({}, TextStyle::bodySm, ColorRole::inkMuted, this);
    names_->setObjectName(QStringLiteral("quitChangesNames"));
    for (QLabel* text : {message_, names_}) {
        // Names come from the server's records: plain text only.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
    }
    names_->hide();
    close_ = primaryButton(QStringLiteral("Sluiten"), this);
    close_->setObjectName(QStringLiteral("quitChangesClose"));
    close_->setAccessibleName(QStringLiteral("Sluiten"));
    close_->hide();
    connect(close_, &QAbstractButton::clicked, this, &QWidget::close);
    column->addWidget(message_);
    column->addWidget(names_);
    column->addStretch(1);
    column->addWidget(close_);
    setMinimumWidth(360);
}

void QuitChangesWindow::showWaiting(std::size_t count) {
    waiting_ = true;
    // The text is optional; without one the message is left empty rather than keeping the previous
    // count.
    const auto text = waitingChangesText(static_cast<std::int64_t>(count));
    message_->setText(text ? QString::fromStdString(*text) : QString());
    message_->setAccessibleName(message_->text());
}

void QuitChangesWindow::showNotSent(std::size_t count, const std::vector<QString>& names) {
    // Cleared before the button shows, since closeEvent refuses every close while this is true,
    // the button's included.
    waiting_ = false;
    message_->setText(AppEnvironment::unsentChangesText(count));
    message_->setAccessibleName(message_->text());
    QStringList lines;
    for (const QString& name : names) lines << QStringLiteral("• ") + name;
    names_->setText(lines.join(QLatin1Char('\n')));
    names_->setAccessibleName(names.empty() ? QString() : QStringList(names.begin(), names.end()).join(QStringLiteral(", ")));
    names_->setVisible(!names.empty());
    close_->show();
    close_->setFocus(Qt::OtherFocusReason);
    adjustSize();
}

void QuitChangesWindow::centreOver(const QRect& over) {
    // The size has to be settled first, as the centring below uses it. A window of 360 by 200 over
    // an area centred on (960, 540) goes to (780, 440).
    adjustSize();
    QRect area = over;
    if (area.isEmpty())
        if (const QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
    // With neither a given area nor a screen, the window stays where it is.
    if (area.isEmpty()) return;
    move(area.center() - QPoint(width() / 2, height() / 2));
}

QString QuitChangesWindow::message() const { return message_->text(); }
QString QuitChangesWindow::names() const { return names_->text(); }

void QuitChangesWindow::keyPressEvent(QKeyEvent* event) {
    if (!waiting_ && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuitChangesWindow::closeEvent(QCloseEvent* event) {
    // While the changes still get their while the window stays: it ends with the wait.
    if (waiting_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // Sent after an accepted close alone, so finishChangesOnScreen cannot leave its loop through a
    // refused one.
    emit closed();
}

std::size_t finishChangesOnScreen(AppEnvironment& environment, std::chrono::milliseconds bound,
                                  std::chrono::milliseconds hold, std::function<void(QuitChangesWindow&)> shown,
                                  QRect over) {
    if (environment.sessionWork().runningChangeCount() == 0) return 0;
    QuitChangesWindow window;
    window.showWaiting(environment.sessionWork().runningChangeCount());
    window.centreOver(over);
    window.show();
    QTimer count;
    QObject::connect(&count, &QTimer::timeout, &window, [&] {
        // A count of 0 is skipped, so the last text stays until finishUserChanges returns instead
        // of announcing that nothing is waiting. The ticks arrive while an event loop runs during
        // that call.
        if (const std::size_t running = environment.sessionWork().runningChangeCount(); running > 0)
            window.showWaiting(running);
    });
    count.start(100);
    if (shown) QTimer::singleShot(0, &window, [&window, shown] { shown(window); });
    const std::size_t left = environment.finishUserChanges(bound);
    count.stop();
    if (left == 0) return 0;
    window.showNotSent(left, ChangeNames::process().running());
    window.centreOver(over);
    window.raise();
    window.activateWindow();
    QEventLoop wait;
    QObject::connect(&window, &QuitChangesWindow::closed, &wait, &QEventLoop::quit);
    // The loop is the timer's context, so a hold that outlasts the loop is dropped along with it.
    QTimer::singleShot(hold, &wait, &QEventLoop::quit);
    if (shown) QTimer::singleShot(0, &window, [&window, shown] { shown(window); });
    // A window already closed has sent its signal, and entering the loop then would sit out the
    // whole hold.
    if (window.isVisible()) wait.exec();
    return left;
}

}  // namespace brevanto::shell
