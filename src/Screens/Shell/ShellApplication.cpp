#include "Support/Graphemes.hpp"
#include "Screens/Shell/ShellApplication.hpp"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>

#include "App/AppEnvironment.hpp"
#include "App/AppLock.hpp"
#include "App/BackgroundServices.hpp"
#include "APIClient/TokenStore.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Shell/AppLockGate.hpp"
#include "Screens/Shell/MainWindow.hpp"
#include "Screens/Shell/ShellChrome.hpp"
#include "Screens/Shell/ShellLook.hpp"
#include "Screens/Shell/ShellTasks.hpp"
#include "Sync/SyncEngine.hpp"
#include "UI/PlainMessageBox.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/WindowCommands.hpp"

#include <utility>

namespace brevanto::shell {

ShellApplication::ShellApplication(AppEnvironment& environment, BackgroundServices& services, ScreenRegistry registry,
                                   QObject* parent)
    : QObject(parent), environment_(environment), services_(services), registry_(std::move(registry)),
      context_{environment, services, *this}, syncNow_(new QAction(QStringLiteral("Nu synchroniseren"), this)) {
    settings_ = new QAction(QStringLiteral("&Instellingen…"), this);
    settings_->setObjectName(QStringLiteral("settingsAction"));
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings_->setShortcutContext(Qt::ApplicationShortcut);
    settings_->setMenuRole(QAction::PreferencesRole);
    connect(settings_, &QAction::triggered, this, [this] {
        if (environment_.sessionState() == AppEnvironment::SessionState::signedIn) openSettingsWindow(std::nullopt);
    });
    syncNow_->setObjectName(QStringLiteral("syncNowAction"));
    syncNow_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    syncNow_->setShortcutContext(Qt::ApplicationShortcut);
    connect(syncNow_, &QAction::triggered, this, [this] {
        if (environment_.sessionState() == AppEnvironment::SessionState::signedIn) environment_.syncNow();
    });
    connect(&environment_, &AppEnvironment::sessionStateChanged, this, &ShellApplication::refreshSyncAction);
    // No window of an ended session outlives it: they close before the
    // sign-in screen shows (connected before the main window is made, so this
    // runs first), or as the next organisation's shell comes. Not when the
    // services stop: a switch the server refuses goes on with the same session.
    wasSignedIn_ = environment_.sessionState() == AppEnvironment::SessionState::signedIn;
    connect(&environment_, &AppEnvironment::sessionStateChanged, this, [this] {
        const bool signedIn = environment_.sessionState() == AppEnvironment::SessionState::signedIn;
        if (wasSignedIn_ && !signedIn) closeSessionWindows();
        wasSignedIn_ = signedIn;
    });
    connect(&environment_, &AppEnvironment::orgSwitchGenerationChanged, this, &ShellApplication::closeSessionWindows);
    // While locked nothing opens (the windows asked for open on unlock) and
    // the commands stay off.
    connect(&services_.appLock(), &BiometricAppLock::isLockedChanged, this, [this] {
        refreshSyncAction();
        // Once the shield has brought back what it held, so these come in front.
        if (!services_.appLock().isLocked())
            QMetaObject::invokeMethod(this, &ShellApplication::openHeldWindows, Qt::QueuedConnection);
    });
    connect(&environment_, &AppEnvironment::pendingInvoiceDeepLinkChanged, this, &ShellApplication::followDeepLink);
    connect(&environment_, &AppEnvironment::onboardingConfirmationRequested, this, &ShellApplication::askOnboarding);
    connect(&environment_, &AppEnvironment::foreignDatabaseQuestionRequested, this, &ShellApplication::askForeignDatabase);
    sceneFeed_ = std::make_unique<AppLockSceneFeed>(services_.appLock(), [this] {
        return environment_.sessionState() == AppEnvironment::SessionState::signedIn;
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &ShellApplication::applicationStateChanged);
        app->installEventFilter(this);
    }
    refreshSyncAction();
}

bool ShellApplication::eventFilter(QObject* watched, QEvent* event) {
    // Cheap tests first: this sees every event of the application. Only what
    // the window system delivers is the person's; what the program sends
    // itself is not spontaneous.
    if (!event->spontaneous() || !sceneFeed_ || !sceneFeed_->awaitsReturn()) return QObject::eventFilter(watched, event);
    bool press = true;
    switch (event->type()) {
        case QEvent::KeyRelease:
            press = false;
            break;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            break;
        case QEvent::MouseMove: {
            const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
            if (std::exchange(pointer_, at) == at) return false;
            press = false;
            break;
        }
        default:
            return false;
    }
    // The input that finds the lock due closes it and reaches nothing; a
    // press made on the privacy cover reaches nothing either (it was aimed
    // at what the cover hid).
    // (Over a closed lock the unlock screen shows, and takes its clicks.)
    const bool covered = services_.appLock().isObscured() && !services_.appLock().isLocked();
    const bool locked = sceneFeed_->userInput();
    return locked || (covered && press);
}

ShellApplication::~ShellApplication() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    for (auto& [id, window] : invoiceWindows_) delete window.data();
    delete settingsWindow_.data();
    delete mainWindow_.data();
    // The environment joins what is still running when it ends.
    shellWork().handOff();
}

void ShellApplication::start(std::function<void()> bootstrapped, AfterBootstrap after) {
    // The start task first: bootstrap (restores the session and runs the
    // first sync), then the signed-in organisation's own work. A pair read
    // while the application was built restores the session at once, so the
    // window opens on the signed-in screen rather than on the sign-in screen
    // it would replace a moment later.
    // The first sync can end after the shell has gone (a quit during the start).
    QPointer<ShellApplication> self(this);
    environment_.bootstrap([self, bootstrapped, after] {
        if (bootstrapped) bootstrapped();
        if (!self || !self->mainWindow_ || !after) return;
        auto store = self->environment_.tokenStore();
        runInBackground(
            self->mainWindow_.data(), [store](std::stop_token) { return store ? store->load() : std::optional<TokenPair>{}; },
            [after](std::optional<std::optional<TokenPair>> pair, std::exception_ptr) {
                if (!pair || !*pair) return;
                const auto organizationId = (*pair)->organizationId();
                if (!organizationId || organizationId->empty()) return;
                after(*organizationId);
            });
    });
    auto* window = new MainWindow(context_, registry_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    mainWindow_ = window;
    connect(window, &MainWindow::rootChanged, this, &ShellApplication::rootChanged);
    addMenus(window, window->menuBar());
    decorate(window);
    window->show();
    emit rootChanged(window->rootName());
    followDeepLink();
}

// Where desktop users look first, in every window: settings and quit under
// "Bestand", undo, redo and the clipboard under "Bewerken", the shown
// screen's refresh and the sync under "Beeld", the program's version under "Help".
void ShellApplication::addMenus(QWidget* window, QMenuBar* bar) {
    if (quit_ == nullptr) {
        quit_ = new QAction(QStringLiteral("&Afsluiten"), this);
        quit_->setObjectName(QStringLiteral("quitAction"));
        quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        quit_->setShortcutContext(Qt::ApplicationShortcut);
        quit_->setMenuRole(QAction::QuitRole);
        // Every window is asked to close, so a sheet that is still sending keeps its window.
        connect(quit_, &QAction::triggered, this, [] { QApplication::closeAllWindows(); });
    }
    auto* file = bar->addMenu(QStringLiteral("&Bestand"));
    file->addAction(settings_);
    file->addSeparator();
    file->addAction(quit_);
    ui::WindowCommands& commands = ui::WindowCommands::of(window);
    commands.addEditMenu(bar);
    auto* view = bar->addMenu(QStringLiteral("B&eeld"));  // Alt+B is "Bestand"
    view->setObjectName(QStringLiteral("viewMenu"));
    view->addAction(commands.refreshAction());
    view->addSeparator();
    view->addAction(syncNow_);
    connect(view, &QMenu::aboutToShow, &commands, &ui::WindowCommands::follow);
    auto* help = bar->addMenu(QStringLiteral("&Help"));
    auto* about = help->addAction(QStringLiteral("&Over Brevanto"));
    about->setObjectName(QStringLiteral("aboutAction"));
    about->setMenuRole(QAction::AboutRole);
    QPointer<QWidget> guard(window);
    connect(about, &QAction::triggered, this, [this, guard] {
        if (!guard) return;
        auto* box = ui::plainMessageBox(
            QMessageBox::Information, QStringLiteral("Over Brevanto"),
            QStringLiteral("Brevanto %1\nFacturen, klanten en boekhouding, ook zonder verbinding.")
                .arg(QString::fromStdString(environment_.appVersion())),
            QMessageBox::Close, guard.data());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    // The application's shortcuts are the same actions in every window.
    if (window == mainWindow_.data()) {
        window->addAction(syncNow_);
        window->addAction(settings_);
        window->addAction(quit_);
    }
}

// A window made of a plain widget gets its menu bar above its content.
void ShellApplication::addMenuBar(QWidget* window) {
    auto* bar = new QMenuBar(window);
    window->layout()->setMenuBar(bar);
    addMenus(window, bar);
}

void ShellApplication::decorate(QWidget* window) {
    QPointer<AppEnvironment> environment(&environment_);
    AppLockGate::install(services_.appLock(), window, [environment](QWidget* covered) {
        // Signing out here wipes the unsent work: the question says how much.
        openSignOutConfirmation(
            covered,
            [environment] {
                if (environment) environment->signOut();
            },
            environment ? environment->pendingChangeCount() : 0);
    });
}

void ShellApplication::refreshSyncAction() {
    const bool usable =
        environment_.sessionState() == AppEnvironment::SessionState::signedIn && !services_.appLock().isLocked();
    syncNow_->setEnabled(usable);
    settings_->setEnabled(usable);
}

bool ShellApplication::holdWhileLocked(std::function<void()> open) {
    if (!services_.appLock().isLocked()) return false;
    heldOpenings_.push_back(std::move(open));
    return true;
}

void ShellApplication::openHeldWindows() {
    // In the order they were asked for; one asked for again while these open waits its turn.
    auto held = std::exchange(heldOpenings_, {});
    for (auto& open : held) {
        if (services_.appLock().isLocked()) {
            heldOpenings_.push_back(std::move(open));
            continue;
        }
        open();
    }
}

void ShellApplication::closeSessionWindows() {
    // What waited for the unlock belonged to the session too.
    heldOpenings_.clear();
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == mainWindow_.data() || top->windowType() == Qt::Desktop) continue;
        // The main window's sign-out confirmation is answered by now; the
        // confirmation of the lock cover's sign-out likewise.
        windows.emplace_back(top);
    }
    invoiceWindows_.clear();
    for (const QPointer<QWidget>& window : windows) {
        if (!window) continue;
        // Shown or held by the lock alike: ended and hidden now (a sheet that
        // would keep itself open for its sending is no exception: that work
        // ends with the session), and gone at the next turn where the window
        // is one that goes when it closes. A menu or a popup owned by a widget
        // is only hidden.
        // The close also tells the lock's shield not to bring a held window back.
        if (auto* dialog = qobject_cast<QDialog*>(window.data())) dialog->reject();
        if (!window) continue;
        const bool goes = window->testAttribute(Qt::WA_DeleteOnClose);
        window->close();
        if (!window) continue;
        window->hide();
        if (goes) window->deleteLater();
    }
}

void ShellApplication::applicationStateChanged(Qt::ApplicationState state) {
    const bool signedIn = environment_.sessionState() == AppEnvironment::SessionState::signedIn;
    if (state != Qt::ApplicationActive) pointer_ = QCursor::pos();
    switch (state) {
        case Qt::ApplicationActive: sceneFeed_->applicationStateChanged(AppLockSceneFeed::State::active); break;
        case Qt::ApplicationInactive: sceneFeed_->applicationStateChanged(AppLockSceneFeed::State::inactive); break;
        default: sceneFeed_->applicationStateChanged(AppLockSceneFeed::State::hidden); break;
    }
    // The phase at launch does nothing; a later return to the front imports
    // shared files and runs one foreground sync.
    const bool first = !stateSeen_;
    stateSeen_ = true;
    if (first || state != Qt::ApplicationActive || !signedIn) return;
    QPointer<AppEnvironment> environment(&environment_);
    environment_.importSharedFiles([environment] {
        if (environment) environment->syncNow({}, SyncTrigger::foregroundReturn);
    });
}

void ShellApplication::followDeepLink() {
    // A copy: closing a sheet below clears the pending link, and with it the
    // environment's own string.
    const std::optional<std::string> invoiceId = environment_.pendingInvoiceDeepLink();
    if (!invoiceId) {
        if (deepLinkSheet_) deepLinkSheet_->close();
        return;
    }
    if (!mainWindow_) return;
    // Opened on unlock, for the link pending then.
    if (holdWhileLocked([this] { followDeepLink(); })) return;
    // The previous sheet is no longer the link's sheet when it closes, so its
    // closing leaves the new link pending.
    if (QPointer<QDialog> previous = std::exchange(deepLinkSheet_, nullptr)) previous->close();
    deepLinkSheet_ = presentInvoiceEditorSheet(mainWindow_, makeInvoiceEditor(*invoiceId), QStringLiteral("Sluiten"));
    QPointer<QDialog> sheet = deepLinkSheet_;
    connect(deepLinkSheet_, &QDialog::finished, this, [this, sheet] {
        // Whatever closes the sheet clears the pending link.
        if (sheet == deepLinkSheet_) environment_.setPendingInvoiceDeepLink(std::nullopt);
    });
}

void ShellApplication::askOnboarding() {
    // Whose account the link sets up, when its token says so: a link sent by
    // someone else must be recognisable as not the user's own.
    const std::optional<std::string> email = environment_.pendingOnboardingEmail();
    const QString text =
        email ? QStringLiteral("Er is een link geopend om een nieuw Brevanto-account in te stellen voor %1. "
                               "Wil je daarmee verdergaan?")
                    .arg(QString::fromStdString(*email))
              : QStringLiteral("Er is een link geopend om een nieuw Brevanto-account in te stellen. "
                               "Wil je daarmee verdergaan?");
    auto* box = ui::plainMessageBox(QMessageBox::Question, QStringLiteral("Nieuw account instellen?"), text,
                                    QMessageBox::NoButton, mainWindow_);
    box->setObjectName(QStringLiteral("onboardingQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* yes = box->addButton(QStringLiteral("Doorgaan"), QMessageBox::AcceptRole);
    // The safe answer is the default: Return or Escape sets nothing up.
    auto* no = box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    QPointer<AppEnvironment> environment(&environment_);
    connect(box, &QMessageBox::buttonClicked, box, [environment, yes](QAbstractButton* chosen) {
        if (environment) environment->confirmOnboarding(chosen == yes);
    });
    box->open();
}

void ShellApplication::askForeignDatabase() {
    const auto& found = environment_.foreignDatabase();
    if (!found) return;
    ui::DestructiveQuestion question;
    question.title = QStringLiteral("Gegevens van een andere organisatie wissen?");
    // The server's name, bounded: a long one (a word without spaces above all)
    // would make the question wider than the screen and put its buttons off it.
    constexpr std::size_t kShownNameLength = 40;
    std::string name = found->organizationName.value_or("");
    if (graphemeCount(name) > kShownNameLength) name = std::string(graphemePrefix(name, kShownNameLength)) + "…";
    question.text = found->organizationName
                        ? QStringLiteral("Op dit apparaat staan de gegevens van %1, een andere organisatie of gebruiker "
                                         "dan waarmee je nu inlogt.")
                              .arg(QString::fromStdString(name))
                        : QStringLiteral("Op dit apparaat staan de gegevens van een andere organisatie of gebruiker "
                                         "dan waarmee je nu inlogt.");
    QString informative = QStringLiteral("Om verder te gaan worden ze van dit apparaat gewist; niet-gesynchroniseerde "
                                         "wijzigingen gaan dan verloren. Annuleer om ze te bewaren en log in bij die "
                                         "organisatie om ze eerst te versturen.");
    if (const auto waiting = waitingChangesText(found->unsyncedChanges)) {
        informative += QLatin1Char(' ') + QString::fromStdString(*waiting);
    }
    question.informative = informative;
    question.confirm = QStringLiteral("Wissen en doorgaan");
    QPointer<AppEnvironment> environment(&environment_);
    QMessageBox* box = ui::askDestructive(
        mainWindow_, question, [environment] { if (environment) environment->answerForeignDatabase(true); },
        [environment] { if (environment) environment->answerForeignDatabase(false); });
    box->setObjectName(QStringLiteral("foreignDatabaseQuestion"));
}

QWidget* ShellApplication::invoiceWindow(const std::string& invoiceId) const {
    const auto found = invoiceWindows_.find(invoiceId);
    if (found != invoiceWindows_.end() && found->second) return found->second.data();
    for (const auto& [opened, window] : invoiceWindows_)
        if (window && window->property(kShownInvoiceIdProperty).toString().toStdString() == invoiceId)
            return window.data();
    return nullptr;
}

void ShellApplication::openInvoiceWindow(const InvoiceWindowID& value) {
    if (holdWhileLocked([this, value] { openInvoiceWindow(value); })) return;
    if (QWidget* open = invoiceWindow(value.id)) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    const auto& makeContent = registeredRoute(registry_.invoiceWindow, "invoiceWindow");
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("invoiceWindow"));
    window->setWindowTitle(QStringLiteral("Factuur"));
    window->resize(820, 680);
    paintBackground(window);
    QWidget* content = makeContent(context_, value.id, window);
    ui::layout::Column{content}.attachTo(window);
    addMenuBar(window);
    decorate(window);
    invoiceWindows_[value.id] = window;
    window->show();
}

void ShellApplication::openSettingsWindow(const std::optional<std::string>& pane) {
    if (holdWhileLocked([this, pane] {
            if (environment_.sessionState() == AppEnvironment::SessionState::signedIn) openSettingsWindow(pane);
        }))
        return;
    if (!settingsWindow_) {
        const auto& makeContent = registeredRoute(registry_.settingsRoot, "settingsRoot");
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("instellingen"));
        window->setWindowTitle(QStringLiteral("Instellingen"));
        window->setMinimumSize(760, 480);
        window->resize(760, 540);
        paintBackground(window);
        QWidget* content = makeContent(context_, pane.value_or("organisatie"), window);
        ui::layout::Column{content}.attachTo(window);
        addMenuBar(window);
        decorate(window);
        settingsWindow_ = window;
    }
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
}

QWidget* ShellApplication::makeInvoiceEditor(const std::string& invoiceId) {
    return registeredRoute(registry_.invoiceEditor, "invoiceEditor")(context_, invoiceId, nullptr);
}

QWidget* ShellApplication::makeOrgSwitcher() {
    return registeredRoute(registry_.orgSwitcher, "orgSwitcher")(context_, nullptr);
}

void ShellApplication::pushInvoiceEditor(QWidget* from, const InvoiceRoute& route) {
    push(from, makeInvoiceEditor(route.id), "Factuur");
}

void ShellApplication::presentInvoiceSheet(QWidget* from, const InvoiceRoute& route) {
    presentInvoiceEditorSheet(from, makeInvoiceEditor(route.id), QStringLiteral("Sluiten"));
}

void ShellApplication::presentIncomingInvoiceSheet(QWidget* from, const IncomingInvoiceRecord& record) {
    // At least 760 by 560, 820 by 680 where the screen has room.
    QWidget* detail = registeredRoute(registry_.incomingInvoiceDetail, "incomingInvoiceDetail")(context_, record, nullptr);
    QDialog* sheet = presentSheet(from, detail, QStringLiteral("Inkomende factuur"), QStringLiteral("Sluiten"),
                                  QSize(760, 560));
    sheet->setObjectName(QStringLiteral("incomingInvoiceSheet"));
    sheet->resize(QSize(820, 680).boundedTo(sheet->screen() ? sheet->screen()->availableSize() : QSize(820, 680)));
}

void ShellApplication::push(QWidget* from, QWidget* screen, const std::string& title) {
    if (auto* stack = NavigationStack::of(from)) {
        stack->push(screen, QString::fromStdString(title));
        return;
    }
    // Not inside a stack: show it in a sheet of its own.
    presentSheet(from, screen, QString::fromStdString(title), QStringLiteral("Klaar"), QSize(480, 420));
}

}  // namespace brevanto::shell
