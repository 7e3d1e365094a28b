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
#include "App/AppEnvironment.hpp"
#include "Screens/Shell/RegisterScreen.hpp"
#include "Screens/Shell/ShellLook.hpp"
#include "Screens/Shell/ShellWidgets.hpp"

namespace brevanto::shell {

LoginScreen::LoginScreen(AppEnvironment& environment, QWidget* parent) : QWidget(parent), environment_(environment) {
    setObjectName(QStringLiteral("loginScreen"));
    auto column = centeredColumn(this, 420, 24, 32, false, false);
    auto* content = column.content;
    content->addStretch(1);
    auto* logo = label(QStringLiteral("brevanto"), TextStyle::title, ColorRole::ink, column.page);
    QFont logoFont = logo->font();
    logoFont.setPixelSize(40);
    logo->setFont(logoFont);
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(QStringLiteral("Brevanto"));
    content->addWidget(logo);
    auto* tagline = label(QStringLiteral("Facturen, offertes en je administratie — ook offline."), TextStyle::bodySm,
                          ColorRole::inkMuted, column.page);
    tagline->setAlignment(Qt::AlignCenter);
    tagline->setWordWrap(true);
    content->addWidget(tagline);
    content->addStretch(1);

    actions_ = new QWidget(column.page);
    auto* buttons = new QVBoxLayout(actions_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    auto* signIn = primaryButton(QStringLiteral("Inloggen bij Brevanto"), actions_);
    signIn->setObjectName(QStringLiteral("signInButton"));
    signIn->setMinimumHeight(40);
    auto* create = ghostButton(QStringLiteral("Account aanmaken"), actions_);
    create->setObjectName(QStringLiteral("createAccountButton"));
    buttons->addWidget(signIn);
    buttons->addWidget(create);
    content->addWidget(actions_);
    connect(signIn, &QAbstractButton::clicked, this, [this] { environment_.signIn(); });
    // Return signs in, as the window's default button would.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, signIn, [this, signIn] {
            if (actions_->isVisible() && signIn->isEnabled()) signIn->click();
        });
    }
    connect(create, &QAbstractButton::clicked, this, &LoginScreen::openRegistration);

    progress_ = new QWidget(column.page);
    auto* progressColumn = new QVBoxLayout(progress_);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar(progress_);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    progressColumn->addWidget(bar);
    auto* busy = label(QStringLiteral("Bezig met inloggen…"), TextStyle::bodySm, ColorRole::ink, progress_);
    busy->setAlignment(Qt::AlignCenter);
    progressColumn->addWidget(busy);
    content->addWidget(progress_);

    errorPanel_ = new QWidget(column.page);
    errorPanel_->setObjectName(QStringLiteral("loginErrorPanel"));
    auto* panel = new QVBoxLayout(errorPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(4);
    errorMessage_ = label({}, TextStyle::labelMd, ColorRole::danger, errorPanel_);
    errorMessage_->setObjectName(QStringLiteral("loginErrorMessage"));
    errorMessage_->setWordWrap(true);
    errorDetail_ = label({}, TextStyle::caption, ColorRole::ink, errorPanel_);
    errorDetail_->setObjectName(QStringLiteral("loginErrorDetail"));
    errorDetail_->setWordWrap(true);
    errorDetail_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    detailToggle_ = new ui::BrevantoButton({}, ui::ButtonTreatment::ghost, errorPanel_);
    detailToggle_->setObjectName(QStringLiteral("loginErrorDetailToggle"));
    auto* messageRow = new QHBoxLayout;
    messageRow->setSpacing(6);
    messageRow->addWidget(new ui::TokenIconView(ui::BrevantoIcon::warning, 14, ui::BrevantoTokens::Colors::dangerFg, errorPanel_),
                          0, Qt::AlignTop);
    messageRow->addWidget(errorMessage_, 1);
    panel->addLayout(messageRow);
    panel->addWidget(errorDetail_);
    panel->addWidget(detailToggle_, 0, Qt::AlignLeft);
    content->addWidget(errorPanel_);
    connect(detailToggle_, &QAbstractButton::clicked, this, [this] {
        showLoginErrorDetail_ = !showLoginErrorDetail_;
        refresh();
    });

    connect(&environment_, &AppEnvironment::sessionStateChanged, this, &LoginScreen::refresh);
    connect(&environment_, &AppEnvironment::loginErrorChanged, this, &LoginScreen::refresh);
    refresh();
}

void LoginScreen::openRegistration() {
    if (registerSheet_) return;
    registerSheet_ = new RegisterScreen(environment_, this);
    registerSheet_->setAttribute(Qt::WA_DeleteOnClose);
    registerSheet_->open();
}

void LoginScreen::refresh() {
    const bool signingIn = environment_.sessionState() == AppEnvironment::SessionState::signingIn;
    actions_->setVisible(!signingIn);
    progress_->setVisible(signingIn);
    const auto& failure = environment_.loginError();
    errorPanel_->setVisible(failure.has_value());
    if (failure) {
        errorMessage_->setText(QString::fromStdString(failure->message));
        errorDetail_->setText(QString::fromStdString(failure->technicalDetail));
    }
    errorDetail_->setVisible(showLoginErrorDetail_);
    detailToggle_->setText(showLoginErrorDetail_ ? QStringLiteral("Verberg details") : QStringLiteral("Meer details"));
}

}  // namespace brevanto::shell
