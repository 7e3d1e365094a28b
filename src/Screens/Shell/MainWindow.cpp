/*
 * Keeps one root widget under the database notice and swaps it when the session or the database
 * state changes. followSession() turns both states into a name, builds the screen for that name,
 * moves the keyboard focus along and lets the old screen go. The constructor wires the
 * environment's signals to it and to the status bar and the share report. Closing runs through
 * closeEvent(), which may refuse the event, ask a question and close again once a flag records the
 * answer.
 */
#include "Screens/Shell/MainWindow.hpp"

#include <QApplication>

#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include "App/AppEnvironment.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Shell/DatabaseNoticeBanner.hpp"
#include "Screens/Shell/LoginScreen.hpp"
#include "Screens/Shell/OnboardingWizard.hpp"
#include "Screens/Shell/RootShell.hpp"
#include "Screens/Shell/ShellLook.hpp"
#include "Screens/Shell/ShellWidgets.hpp"
#include "UI/BrevantoTokens.hpp"
#include "App/SyncDisplayStatus.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto::shell {

MainWindow::MainWindow(ScreenContext& context, const ScreenRegistry& registry, QWidget* parent)
    : QMainWindow(parent), context_(context), registry_(registry) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Brevanto"));
    setMinimumSize(900, 600);
    resize(1200, 780);
    paintBackground(this);
    // The database notice stays above every root the session shows.
    frame_ = new QWidget(this);
    notice_ = new DatabaseNoticeBanner(context_.environment, frame_);
    // The bound layout is what followSession() adds the roots to, so it has to exist before the
    // first call at the end of the constructor.
    ui::layout::Column{ui::layout::Bind(&frameLayout_), notice_}.attachTo(frame_);
    setCentralWidget(frame_);
    connect(&context_.environment, &AppEnvironment::sessionStateChanged, this, [this] { followSession(false); });
    connect(&context_.environment, &AppEnvironment::databaseStateChanged, this, [this] { followSession(false); });
    // Forced, because after a switch the name is usually "shell" again and an unforced call would
    // keep the shell of the former organisation.
    connect(&context_.environment, &AppEnvironment::orgSwitchGenerationChanged, this, [this] { followSession(true); });
    // What finished after its screen had gone says so here.
    // The bar is there only while it says something: no empty strip stays.
    connect(&context_.environment, &AppEnvironment::workNotice, this, [this](const QString& text) {
        statusBar()->showMessage(text, 15000);
        statusBar()->show();
    });
    // The text turns empty when the 15 seconds (15000 ms) are over or the message is cleared, and
    // that is the moment to hide the bar.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (text.isEmpty()) statusBar()->hide();
    });
    statusBar()->hide();
    // A share's report stays until it is closed; a later share's replaces it.
    connect(&context_.environment, &AppEnvironment::shareReported, this, [this](const QString& text) {
        // Closing the box deletes it and empties the QPointer, so a later report gets a new box,
        // while an open one is reused.
        if (!shareReport_) {
            shareReport_ = ui::plainMessageBox(QMessageBox::Information, QStringLiteral("Gedeeld met Brevanto"),
                                               QStringLiteral("Wat er met de gedeelde bestanden is gebeurd:"),
                                               QMessageBox::Close, this);
            shareReport_->setObjectName(QStringLiteral("shareReport"));
            shareReport_->setAttribute(Qt::WA_DeleteOnClose);
            shareReport_->setWindowModality(Qt::NonModal);
        }
        // Signed out, what was taken waits for the session.
        const bool signedIn = context_.environment.sessionState() == AppEnvironment::SessionState::signedIn;
        // Set on each report and not just at creation, since the session may have changed while
        // the box was open.
        shareReport_->setText(signedIn ? QStringLiteral("Wat er met de gedeelde bestanden is gebeurd:")
                                       : QStringLiteral("Wat er met de gedeelde bestanden is gebeurd (wat gedeeld is, "
                                                        "gaat naar de inbox zodra je bent ingelogd):"));
        ui::setPlainInformativeText(shareReport_, text);
        shareReport_->show();
        shareReport_->raise();
    });
    // The first root is built here, before a caller can connect to rootChanged; whoever needs the
    // first name reads rootName().
    followSession(true);
}

QString MainWindow::rootName() const { return rootName_; }

// Returns a widget without a parent; followSession() puts it in the frame, which then owns it.
QWidget* MainWindow::openingScreen() {
    namespace Spacing = ui::BrevantoTokens::Spacing;
    auto* screen = new QWidget;
    screen->setObjectName(QStringLiteral("databaseOpeningScreen"));
    auto column = centeredColumn(screen, 420, Spacing::xl, Spacing::xxl, false, false);
    auto* text = label(QStringLiteral("De lokale gegevens worden geopend…"), TextStyle::bodySm, ColorRole::inkMuted,
                       column.page);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    auto* bar = new QProgressBar(column.page);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    bar->setAccessibleName(text->text());
    ui::layout::Column{ui::layout::Stretch, ui::layout::Gap(Spacing::sm), bar, text, ui::layout::Stretch}.appendTo(
        column.content);
    return screen;
}

void MainWindow::followSession(bool force) {
    using State = AppEnvironment::SessionState;
    const State state = context_.environment.sessionState();
    // A waiting database goes before the session: signedIn with waiting set gives "opening", and
    // "shell" once the wait is over. The state signingIn has no branch and falls to "login", so
    // the sign-in screen stays in place and can show its progress.
    const QString name = context_.environment.databaseState().waiting ? QStringLiteral("opening")
                         : state == State::signedIn                   ? QStringLiteral("shell")
                         : state == State::onboarding ? QStringLiteral("onboarding")
                                                      : QStringLiteral("login");
    if (name == rootName_ && !force) return;
    rootName_ = name;
    QWidget* next = nullptr;
    if (name == QLatin1String("shell")) {
        auto* shell = new RootShell(context_, registry_);
        // This is not cleared on leaving the shell; the QPointer turns null when the old shell is
        // really deleted, a little after the swap.
        shell_ = shell;
        next = shell;
    } else if (name == QLatin1String("opening")) {
        next = openingScreen();
    } else if (name == QLatin1String("onboarding")) {
        next = new OnboardingWizard(context_.environment, context_.services);
    } else {
        next = new LoginScreen(context_.environment);
    }
    QWidget* old = root_.data();
    // The keyboard was in the screen that goes (or nowhere yet, as while the
    // database was being opened): it goes on in the new one, at its first
    // control, as it would in a window shown with that screen.
    QWidget* focus = QApplication::focusWidget();
    // Worked out before the old root is hidden, as hiding it moves the focus. Focus in the notice
    // or in another window is left where it is, and at the first root there is nothing to move.
    const bool keyboardMoves =
        old != nullptr && (focus == nullptr || focus == old || old->isAncestorOf(focus) || focus == this);
    if (old != nullptr) {
        frameLayout_->removeWidget(old);
        old->hide();
    }
    next->setParent(frame_);
    frameLayout_->addWidget(next, 1);
    // A widget given to a parent that is already visible stays hidden until it is shown.
    next->show();
    root_ = next;
    if (keyboardMoves) {
        // The focus chain is a ring, so coming back to `next` means that no control fits.
        // Visibility is asked relative to `next`, which also works while the window itself is not
        // on screen.
        QWidget* first = next->nextInFocusChain();
        while (first != next && !(next->isAncestorOf(first) && first->isVisibleTo(next) && first->isEnabled() &&
                                  (first->focusPolicy() & Qt::TabFocus)))
            first = first->nextInFocusChain();
        if (first != next) first->setFocus(Qt::OtherFocusReason);
    }
    // Deleted later and not at once, because the signal that led here may have started in code of
    // the old screen that is still running.
    if (old != nullptr) old->deleteLater();
    // Sent last, so that a listener finds the new widget and name in root() and rootName().
    emit rootChanged(name);
}

}  // namespace brevanto::shell

namespace brevanto::shell {

void MainWindow::closeEvent(QCloseEvent* event) {
    // A screen with unsaved changes asks first, as it does before "Terug";
    // once the user lets them go the window closes (after this event).
    if (!leaveConfirmed_) {
        // Hidden stacks are passed over, and the first stack that has to ask ends this attempt to
        // close.
        for (NavigationStack* stack : findChildren<NavigationStack*>()) {
            if (!stack->isVisible()) continue;
            QPointer<MainWindow> self(this);
            const bool asked = stack->askToLeaveTop([self] {
                if (!self) return;
                self->leaveConfirmed_ = true;
                // The queued close arrives as a new close event, which finds the flag set and
                // skips this loop.
                QMetaObject::invokeMethod(self, &QWidget::close, Qt::QueuedConnection);
            });
            if (asked) {
                event->ignore();
                return;
            }
        }
    }
    const AppEnvironment& environment = context_.environment;
    const std::int64_t waiting = environment.pendingChangeCount();
    // With the database in memory and 3 changes waiting the question comes; with 0 waiting, or
    // with a database that is not in memory, the window closes straight away.
    if (closeConfirmed_ || !environment.databaseState().inMemory || waiting <= 0) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The answer comes after this event has ended, so the event is refused first and the window
    // stays open meanwhile.
    event->ignore();
    if (quitQuestion_) return;  // already asking
    ui::DestructiveQuestion question{
        QStringLiteral("Brevanto afsluiten?"),
        QStringLiteral("Wijzigingen worden op dit toestel niet bewaard: wat nog niet naar de server is verstuurd, "
                       "gaat verloren bij het afsluiten."),
        std::nullopt, QStringLiteral("Afsluiten")};
    // There may be no text for the number; the question then goes out as built above.
    if (const auto text = waitingChangesText(waiting)) question.informative = QString::fromStdString(*text);
    QPointer<MainWindow> self(this);
    quitQuestion_ = ui::askDestructive(this, question, [self] {
        if (!self) return;
        // Set before close(), since close() sends a new close event at once and that event has to
        // get past the check above.
        self->closeConfirmed_ = true;
        self->close();
    });
    quitQuestion_->setObjectName(QStringLiteral("quitConfirmation"));
}

}  // namespace brevanto::shell
