#include "Screens/Shell/AppLockGate.hpp"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/LayoutBuilder.hpp"
#include "App/AppLock.hpp"
#include "Screens/Shell/AppLockShield.hpp"
#include "Screens/Shell/ShellLook.hpp"

namespace brevanto::shell {

QWidget* makePrivacyCover(QWidget* parent) {
    namespace Spacing = ui::BrevantoTokens::Spacing;
    auto* cover = new QWidget(parent);
    cover->setObjectName(QStringLiteral("privacyCover"));
    paintBackground(cover);
    auto* word = label(QStringLiteral("brevanto"), TextStyle::title, ColorRole::inkMuted, cover);
    word->setAlignment(Qt::AlignCenter);
    // The insets a box inside another widget has by default.
    ui::layout::Column{ui::layout::Margins(Spacing::nestedInset), word}.attachTo(cover);
    return cover;
}

AppLockVeil::AppLockVeil(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("appLockVeil"));
    paintBackground(this);
    ui::layout::Column{ui::layout::Margins(0), makePrivacyCover(this)}.attachTo(this);
    window->installEventFilter(this);
    setGeometry(window->rect());
    show();
    raise();
}

bool AppLockVeil::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

AppLockGate::AppLockGate(BiometricAppLock& lock, QWidget* window, SignOut signOut)
    : QWidget(window), lock_(&lock), signOutAction_(std::move(signOut)) {
    setObjectName(QStringLiteral("appLockGate"));
    paintBackground(this);
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Space,
        ui::layout::Stretch;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    cover_ = makePrivacyCover(this);
    overlay_ = new QWidget(this);
    auto* title = label(QStringLiteral("Brevanto is vergrendeld"), TextStyle::title, ColorRole::ink, overlay_);
    title->setAlignment(Qt::AlignCenter);
    unlock_ = primaryButton({}, overlay_);
    unlock_->setObjectName(QStringLiteral("unlockButton"));
    unlock_->setMaximumWidth(280);
    refusedNote_ = label(QStringLiteral("Ontgrendelen is niet gelukt. Probeer het opnieuw."), TextStyle::bodyMd,
                         ColorRole::inkMuted, overlay_);
    refusedNote_->setObjectName(QStringLiteral("unlockRefusedNote"));
    refusedNote_->setAlignment(Qt::AlignCenter);
    refusedNote_->setWordWrap(true);
    refusedNote_->setFixedWidth(400);
    signOutNote_ = label(QStringLiteral("Ontgrendelen kan niet op dit toestel. Log uit om verder te gaan; de gegevens "
                                        "op dit toestel worden daarbij gewist."),
                         TextStyle::bodyMd, ColorRole::inkMuted, overlay_);
    signOutNote_->setObjectName(QStringLiteral("signOutNote"));
    signOutNote_->setAlignment(Qt::AlignCenter);
    signOutNote_->setWordWrap(true);
    // A fixed width, so that the wrapped lines get their height in the centred column.
    signOutNote_->setFixedWidth(400);
    signOut_ = secondaryButton(QStringLiteral("Uitloggen"), overlay_);
    signOut_->setObjectName(QStringLiteral("lockSignOutButton"));
    signOut_->setAccessibleName(QStringLiteral("Uitloggen"));
    // Reached by Tab, the button also says what signing out here means.
    signOut_->setAccessibleDescription(signOutNote_->text());
    signOut_->setMaximumWidth(280);
    Column{
        Margins(Spacing::xl), Gap(Spacing::lg),
        Stretch,
        title,
        Space(Spacing::sm),
        Aligned(refusedNote_, Qt::AlignHCenter),
        Aligned(unlock_, Qt::AlignHCenter),
        Aligned(signOutNote_, Qt::AlignHCenter),
        Aligned(signOut_, Qt::AlignHCenter),
        Stretch,
    }.attachTo(overlay_);
    Column{Margins(Spacing::nestedInset), Gap(Spacing::sm), cover_, overlay_}.attachTo(this);
    // Return and Enter press the cover's buttons as Space does: the window is
    // no dialog, whose default button would take them.
    unlock_->installEventFilter(this);
    signOut_->installEventFilter(this);
    connect(unlock_, &QAbstractButton::clicked, this, [this] {
        if (lock_) lock_->unlock();
    });
    connect(signOut_, &QAbstractButton::clicked, this, [this] {
        // Its confirmation belongs to the cover: shown and answerable while locked.
        if (signOutAction_ && lock_)
            AppLockShield::of(*lock_).admitWindowsOf([this] { signOutAction_(parentWidget()); });
    });
    // Registered before this gate listens to the lock, so it acts first on a change.
    AppLockShield::of(lock);
    connect(&lock, &BiometricAppLock::needsSignOutChanged, this, &AppLockGate::refresh);
    connect(&lock, &BiometricAppLock::isLockedChanged, this, &AppLockGate::refresh);
    connect(&lock, &BiometricAppLock::isObscuredChanged, this, &AppLockGate::refresh);
    connect(&lock, &BiometricAppLock::authenticatingChanged, this, &AppLockGate::refresh);
    connect(&lock, &BiometricAppLock::unlockRefusedChanged, this, &AppLockGate::refresh);
    window->installEventFilter(this);
    setGeometry(window->rect());
    // The shield first hears the lock change, then the gates.
    AppLockShield::of(lock).addGate(this);
    refresh();
}

void AppLockGate::focusCover() {
    // Asked of the window, not of the screen: a window not shown yet keeps
    // the button as the widget that gets the focus when it is.
    QWidget* window = parentWidget();
    if (signOut_->isVisibleTo(window)) signOut_->setFocus(Qt::OtherFocusReason);
    else if (unlock_->isVisibleTo(window) && unlock_->isEnabled()) unlock_->setFocus(Qt::OtherFocusReason);
    else setFocus(Qt::OtherFocusReason);
}

void AppLockGate::focusNextInCover(bool forward) {
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* button : {unlock_, signOut_})
        if (button->isVisible() && button->isEnabled()) buttons << button;
    if (buttons.isEmpty()) return;
    const qsizetype at = buttons.indexOf(qobject_cast<QAbstractButton*>(parentWidget()->focusWidget()));
    const qsizetype count = buttons.size();
    const qsizetype next = at < 0 ? 0 : (at + (forward ? 1 : count - 1)) % count;
    buttons[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

AppLockGate* AppLockGate::install(BiometricAppLock& lock, QWidget* window, SignOut signOut) {
    return new AppLockGate(lock, window, std::move(signOut));
}

bool AppLockGate::showsOverlay() const { return isVisible() && overlay_->isVisible(); }

bool AppLockGate::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == unlock_ || watched == signOut_) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* button = static_cast<QAbstractButton*>(watched);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier &&
            button->isEnabled() && button->isVisible()) {
            if (!key->isAutoRepeat()) button->click();
            return true;
        }
    }
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void AppLockGate::refresh() {
    if (!lock_) return;
    const bool locked = lock_->isLocked();
    const bool obscured = lock_->isObscured();
    overlay_->setVisible(locked);
    cover_->setVisible(!locked && obscured);
    setVisible(locked || obscured);
    const std::string method = lock_->biometryName();
    // A refused unlock says so, and the button offers the next attempt.
    const bool refused = locked && lock_->unlockRefused() && !lock_->needsSignOut();
    const QString unlockText = method.empty() ? QStringLiteral("Ontgrendel")
                                              : QStringLiteral("Ontgrendel met ") + QString::fromStdString(method);
    unlock_->setText(refused ? QStringLiteral("Opnieuw proberen") : unlockText);
    unlock_->setAccessibleName(refused ? QStringLiteral("Opnieuw proberen: ") + unlockText : unlockText);
    unlock_->setAccessibleDescription(refused ? refusedNote_->text() : QString());
    unlock_->setEnabled(!lock_->authenticating());
    refusedNote_->setVisible(refused);
    refusedNote_->setMinimumHeight(refusedNote_->heightForWidth(refusedNote_->width()));
    // Without a way to authenticate, signing out is the way on: it gets the focus.
    const bool offerSignOut = locked && lock_->needsSignOut() && signOutAction_;
    signOutNote_->setVisible(offerSignOut);
    // The centred column gives a wrapped label only its one-line minimum: the
    // height of every line is asked for outright.
    signOutNote_->setMinimumHeight(signOutNote_->heightForWidth(signOutNote_->width()));
    signOut_->setVisible(offerSignOut);
    if (isVisible()) raise();
    if (locked && isVisibleTo(parentWidget())) {
        QWidget* focused = parentWidget()->focusWidget();
        const bool onButton = focused != nullptr && isAncestorOf(focused) && focused->isEnabled() &&
                              qobject_cast<QAbstractButton*>(focused) != nullptr;
        if (!onButton || (offerSignOut && focused != signOut_)) focusCover();
    }
    // The prompt comes up at once when the lock closes.
    if (locked && !wasLocked_) lock_->unlock();
    wasLocked_ = locked;
}

}  // namespace brevanto::shell
