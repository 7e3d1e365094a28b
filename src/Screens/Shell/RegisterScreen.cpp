/*
 * Runs the sign-up by magic link as two pages of one dialog: a form at index 0 and, once a link
 * was accepted for sending, a view that can send it again. Both follow one pattern: a state member
 * changes, refresh() derives the button's text and enabled state from it, and the environment's
 * reply comes back through a QPointer that is checked first. RegisterScreen creates the second
 * page on success and deletes it when the user goes back, which also ends that page's countdown.
 */
#include "Screens/Shell/RegisterScreen.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "App/AppEnvironment.hpp"
#include "Screens/Shell/ShellLook.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "Screens/Shell/ShellWidgets.hpp"

namespace brevanto::shell {

namespace Spacing = ui::BrevantoTokens::Spacing;

QString trimSpaces(const QString& text) {
    auto isSpace = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpace(text[start])) ++start;
    while (end > start && isSpace(text[end - 1])) --end;
    return text.mid(start, end - start);
}

VerifyEmailScreen::VerifyEmailScreen(AppEnvironment& environment, QString email, QWidget* parent)
    : QWidget(parent), environment_(environment), email_(std::move(email)), tick_(new QTimer(this)) {
    setObjectName(QStringLiteral("verifyEmailScreen"));
    auto column = centeredColumn(this, 460, Spacing::lg, Spacing::xl, false, true);
    auto* title = label(QStringLiteral("Check je e-mail"), TextStyle::title, ColorRole::ink, column.page);
    title->setAlignment(Qt::AlignCenter);
    auto* message = label(QStringLiteral("We hebben een bevestigingslink gestuurd naar ") + email_ +
                              QStringLiteral(". Open 'm op dit toestel om verder te gaan."),
                          TextStyle::bodySm, ColorRole::ink, column.page);
    message->setObjectName(QStringLiteral("verifyMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    resend_ = ghostButton({}, column.page);
    resend_->setObjectName(QStringLiteral("resendButton"));
    ui::layout::Column{title, message, resend_}.appendTo(column.content);
    connect(resend_, &QAbstractButton::clicked, this, &VerifyEmailScreen::resend);
    // One step per start: setCooldown starts the next one itself, so a change of the count cannot
    // leave an older step running beside it.
    tick_->setSingleShot(true);
    tick_->setInterval(1000);
    connect(tick_, &QTimer::timeout, this, [this] {
        if (cooldown_ >= 1) setCooldown(cooldown_ - 1);
    });
    refresh();
}

void VerifyEmailScreen::setTickInterval(std::chrono::milliseconds interval) {
    tick_->setInterval(static_cast<int>(interval.count()));
}

void VerifyEmailScreen::resend() {
    // Repeats the button's condition, because resend() is public and can be called without a
    // click.
    if (resending_ || cooldown_ >= 1) return;
    resending_ = true;
    refresh();
    // The user may go back before the reply comes, which deletes this view; the pointer is null by
    // then and the reply is dropped.
    QPointer<VerifyEmailScreen> self(this);
    environment_.sendMagicLink(email_.toStdString(), [self](bool) {
        if (!self) return;
        // The result is not looked at: a failed request waits as long.
        self->resending_ = false;
        // Comes after resending_ is cleared, as the refresh inside it reads both members.
        self->setCooldown(kCooldownSeconds);
    });
}

// Holds the count, the timer and the button in step. From 60 the button reads "Opnieuw sturen
// (60s)", a step later 59; on the step from 1 to 0 the timer is not started again and the button
// becomes usable.
void VerifyEmailScreen::setCooldown(int seconds) {
    cooldown_ = seconds;
    // Each change restarts the countdown step; it ends at 0.
    tick_->stop();
    if (cooldown_ >= 1) tick_->start();
    refresh();
}

void VerifyEmailScreen::refresh() {
    resend_->setText(cooldown_ <= 0 ? QStringLiteral("Opnieuw sturen")
                                    : QStringLiteral("Opnieuw sturen (%1s)").arg(cooldown_));
    // While a request runs the count is still 0, so the text has no seconds and resending_ alone
    // keeps the button off.
    resend_->setEnabled(cooldown_ < 1 && !resending_);
}

RegisterScreen::RegisterScreen(AppEnvironment& environment, QWidget* parent)
    : QDialog(parent), environment_(environment), pages_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("registerScreen"));
    setWindowTitle(QStringLiteral("Account aanmaken"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(420, 480);
    resize(460, 560);
    paintBackground(this);
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch,
        ui::layout::Stretched;
    auto* cancel = new ui::BrevantoButton(QStringLiteral("Annuleren"), ui::ButtonTreatment::ghost, this);
    cancel->setObjectName(QStringLiteral("registerCancel"));
    auto* back = new ui::PlainButton(Spacing::xs, this);
    back->setObjectName(QStringLiteral("registerBack"));
    back->add(new ui::TokenIconView(ui::BrevantoIcon::chevronLeft, 14, ui::BrevantoTokens::Colors::fg));
    back->add(label(QStringLiteral("Terug"), TextStyle::bodyMd, ColorRole::ink));
    back->setAccessibleName(QStringLiteral("Terug"));
    back->hide();
    Column{
        Gap(Spacing::sm),
        Row{Margins(Spacing::md, Spacing::sm, Spacing::md, Spacing::none), Gap(Spacing::sm), back, cancel, Stretch},
        Stretched(pages_),
    }.attachTo(this);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(back, &QAbstractButton::clicked, this, &RegisterScreen::showForm);
    // Index 0 is the form, which has nothing to go back to. The form is added further down as the
    // first page, and this rule depends on that order.
    connect(pages_, &QStackedWidget::currentChanged, back, [this, back] { back->setVisible(pages_->currentIndex() > 0); });

    auto* form = new QWidget(pages_);
    auto column = centeredColumn(form, 460, Spacing::lg, Spacing::xl, false, false);
    auto* title = label(QStringLiteral("Account aanmaken"), TextStyle::title, ColorRole::ink, column.page);
    auto* explanation = label(QStringLiteral("Vul je e-mailadres in — we sturen je een magische link om je account te "
                                             "bevestigen. Geen wachtwoord nodig."),
                              TextStyle::bodySm, ColorRole::inkMuted, column.page);
    explanation->setWordWrap(true);
    auto* header = new ui::SectionHeader(QStringLiteral("E-mail"), column.page);
    group_ = new FieldGroup(column.page);
    email_ = group_->addField(QStringLiteral("E-mailadres"), QStringLiteral("naam@bedrijf.nl"), QStringLiteral("registerEmail"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    send_ = primaryButton(QStringLiteral("Stuur magische link"), column.page);
    send_->setObjectName(QStringLiteral("sendMagicLink"));
    send_->setMinimumHeight(ui::BrevantoTokens::Size::largeButton);
    Column{title, explanation, Column{Gap(Spacing::sm), header, group_}, send_, Stretch}.appendTo(column.content);
    pages_->addWidget(form);
    connect(email_, &QLineEdit::textChanged, this, &RegisterScreen::refresh);
    connect(email_, &QLineEdit::returnPressed, this, [this] {
        // Return takes the same gate as a click. submit() checks just for a request under way, not
        // the address, so without this test an incomplete address would be sent.
        if (send_->isEnabled()) submit();
    });
    connect(send_, &QAbstractButton::clicked, this, &RegisterScreen::submit);
    refresh();
}

// A rough check that keeps the button off while typing, not a proof that the address exists:
// "naam@bedrijf" fails for want of a dot, while "a.b@c" passes.
bool RegisterScreen::isEmailValid(const QString& email) {
    const QString trimmed = trimSpaces(email);
    return trimmed.contains(QLatin1Char('@')) && trimmed.contains(QLatin1Char('.'));
}

void RegisterScreen::submit() {
    if (sending_) return;
    // The old error goes before refresh(), so it is not shown beside "Versturen…".
    error_.clear();
    sending_ = true;
    refresh();
    // Read once and captured by value: the waiting view names the address the link was sent to,
    // even if the field was edited meanwhile.
    const QString address = trimSpaces(email_->text());
    QPointer<RegisterScreen> self(this);
    environment_.sendMagicLink(address.toStdString(), [self, address](bool accepted) {
        if (!self) return;
        self->sending_ = false;
        if (accepted) {
            // At most one waiting view exists; deleting a null pointer does nothing, and a deleted
            // page leaves the stack by itself.
            delete self->verify_;
            self->verify_ = new VerifyEmailScreen(self->environment_, address, self->pages_);
            self->pages_->addWidget(self->verify_);
            // Changes the current index to 1, which makes the back button appear through
            // currentChanged.
            self->pages_->setCurrentWidget(self->verify_);
        } else {
            self->error_ = QStringLiteral("Versturen is niet gelukt. Controleer je e-mailadres en verbinding.");
        }
        self->refresh();
    });
}

void RegisterScreen::showForm() {
    // Switches to the form before the waiting view is deleted, so the stack does not have to
    // choose another page itself. The pointer is then reset, because verifyScreen() hands it out
    // and submit() deletes it again.
    pages_->setCurrentIndex(0);
    delete verify_;
    verify_ = nullptr;
}

// Derives the form's look from sending_, error_ and the field's text. It runs on every edit and
// after each change of those members, so a new member that affects the button belongs here.
void RegisterScreen::refresh() {
    send_->setText(sending_ ? QStringLiteral("Versturen…") : QStringLiteral("Stuur magische link"));
    send_->setEnabled(!sending_ && isEmailValid(email_->text()));
    group_->setError(error_);
}

}  // namespace brevanto::shell
