/*
 * Builds the sign-in page once, in the constructor, and from then on shows and hides its parts.
 * The buttons hand the user's wish to the environment or open the registration sheet; the outcome
 * comes back through the environment's signals for session, failure and keyring. Those signals
 * lead to refresh(), which reads the state anew and sets what is visible, so the order in which
 * they arrive does not matter. The page's own display state is whether the technical detail is
 * unfolded.
 */
#include "Screens/Shell/LoginScreen.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "App/AppEnvironment.hpp"
#include "Screens/Shell/RegisterScreen.hpp"
#include "Screens/Shell/ShellLook.hpp"
#include "Screens/Shell/ShellWidgets.hpp"

namespace brevanto::shell {

LoginScreen::LoginScreen(AppEnvironment& environment, QWidget* parent) : QWidget(parent), environment_(environment) {
    setObjectName(QStringLiteral("loginScreen"));
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Row,
        ui::layout::Stretch, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    auto column = centeredColumn(this, 420, Spacing::xl, Spacing::xxl, false, false);
    auto* logo = label(QStringLiteral("brevanto"), TextStyle::title, ColorRole::ink, column.page);
    QFont logoFont = logo->font();
    logoFont.setPixelSize(40);
    logo->setFont(logoFont);
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(QStringLiteral("Brevanto"));
    auto* tagline = label(QStringLiteral("Facturen, offertes en je administratie — ook offline."), TextStyle::bodySm,
                          ColorRole::inkMuted, column.page);
    tagline->setAlignment(Qt::AlignCenter);
    tagline->setWordWrap(true);

    actions_ = new QWidget(column.page);
    auto* signIn = primaryButton(QStringLiteral("Inloggen bij Brevanto"), actions_);
    signIn->setObjectName(QStringLiteral("signInButton"));
    signIn->setMinimumHeight(ui::BrevantoTokens::Size::largeButton);
    auto* create = ghostButton(QStringLiteral("Account aanmaken"), actions_);
    create->setObjectName(QStringLiteral("createAccountButton"));
    Column{Gap(Spacing::sm), signIn, create}.attachTo(actions_);
    connect(signIn, &QAbstractButton::clicked, this, [this] { environment_.signIn(); });
    // Return signs in, as the window's default button would.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // Return and the keypad's Enter are different keys in Qt, hence a shortcut for both. The
        // context keeps them to moments when the focus is in this screen or a child of it.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, signIn, [this, signIn] {
            // While a sign-in runs refresh() hides the actions, so a second Return cannot start
            // another one. Going through click() keeps one route to signIn() for mouse and
            // keyboard.
            if (actions_->isVisible() && signIn->isEnabled()) signIn->click();
        });
    }
    connect(create, &QAbstractButton::clicked, this, &LoginScreen::openRegistration);

    progress_ = new QWidget(column.page);
    auto* bar = new QProgressBar(progress_);
    // An empty range (0 to 0) makes Qt draw a moving busy bar, as there is no measure of how far a
    // sign-in has come.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    auto* busy = label(QStringLiteral("Bezig met inloggen…"), TextStyle::bodySm, ColorRole::ink, progress_);
    busy->setAlignment(Qt::AlignCenter);
    Column{Gap(Spacing::sm), bar, busy}.attachTo(progress_);

    // The keyring's own prompt is a window of the desktop, maybe behind this one.
    keyringNotice_ = label(QStringLiteral("De sleutelbos wacht op zijn wachtwoord. Ontgrendel hem in het venster van "
                                          "je bureaublad om verder te gaan."),
                           TextStyle::bodySm, ColorRole::ink, column.page);
    keyringNotice_->setObjectName(QStringLiteral("keyringWaitingNotice"));
    keyringNotice_->setAlignment(Qt::AlignCenter);
    keyringNotice_->setWordWrap(true);

    errorPanel_ = new QWidget(column.page);
    errorPanel_->setObjectName(QStringLiteral("loginErrorPanel"));
    errorMessage_ = label({}, TextStyle::labelMd, ColorRole::danger, errorPanel_);
    errorMessage_->setObjectName(QStringLiteral("loginErrorMessage"));
    errorMessage_->setWordWrap(true);
    errorDetail_ = label({}, TextStyle::caption, ColorRole::ink, errorPanel_);
    errorDetail_->setObjectName(QStringLiteral("loginErrorDetail"));
    errorDetail_->setWordWrap(true);
    errorDetail_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    detailToggle_ = new ui::BrevantoButton({}, ui::ButtonTreatment::ghost, errorPanel_);
    detailToggle_->setObjectName(QStringLiteral("loginErrorDetailToggle"));
    auto* warning = new ui::TokenIconView(ui::BrevantoIcon::warning, 14, ui::BrevantoTokens::Colors::dangerFg, errorPanel_);
    Column{
        Gap(Spacing::xs),
        Row{Gap(Spacing::xsm), Aligned(warning, Qt::AlignTop), Stretched(errorMessage_)},
        errorDetail_,
        Aligned(detailToggle_, Qt::AlignLeft),
    }.attachTo(errorPanel_);
    // The stretches above and below the logo and tagline share the free height, which pushes the
    // actions and messages to the bottom. Hidden parts take no room in the layout.
    Column{Stretch, logo, tagline, Stretch, actions_, progress_, keyringNotice_, errorPanel_}.appendTo(column.content);
    // The choice is kept in a member and not reset by a new failure: who unfolded the details once
    // sees them unfolded at the next error too.
    connect(detailToggle_, &QAbstractButton::clicked, this, [this] {
        showLoginErrorDetail_ = !showLoginErrorDetail_;
        refresh();
    });

    connect(&environment_, &AppEnvironment::sessionStateChanged, this, &LoginScreen::refresh);
    connect(&environment_, &AppEnvironment::loginErrorChanged, this, &LoginScreen::refresh);
    connect(&environment_, &AppEnvironment::waitingForKeyringChanged, this, &LoginScreen::refresh);
    // The signals tell of changes only, so the first state has to be read here. Without this call
    // the progress, the keyring notice and an empty error panel would show together.
    refresh();
}

void LoginScreen::openRegistration() {
    // The pointer is a QPointer and the sheet deletes itself on closing, so it turns null by
    // itself and the next call makes a fresh sheet. Until then a second click does nothing.
    if (registerSheet_) return;
    registerSheet_ = new RegisterScreen(environment_, this);
    registerSheet_->setAttribute(Qt::WA_DeleteOnClose);
    registerSheet_->open();
}

void LoginScreen::refresh() {
    const bool signingIn = environment_.sessionState() == AppEnvironment::SessionState::signingIn;
    actions_->setVisible(!signingIn);
    progress_->setVisible(signingIn);
    keyringNotice_->setVisible(environment_.isWaitingForKeyring());
    const auto& failure = environment_.loginError();
    // The panel follows the stored failure and not the session state; it goes when the environment
    // drops its error.
    errorPanel_->setVisible(failure.has_value());
    if (failure) {
        errorMessage_->setText(QString::fromStdString(failure->message));
        errorDetail_->setText(QString::fromStdString(failure->technicalDetail));
    }
    // Set even without a failure: inside a hidden panel it has no visible effect, and the toggle's
    // text stays in step with the flag.
    errorDetail_->setVisible(showLoginErrorDetail_);
    detailToggle_->setText(showLoginErrorDetail_ ? QStringLiteral("Verberg details") : QStringLiteral("Meer details"));
}

}  // namespace brevanto::shell
