#include "UI/ConflictBanner.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "Domain/ServerMessage.hpp"
#include "Support/Graphemes.hpp"
#include "UI/BrevantoButton.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

ConflictBanner::ConflictBanner(const QString& message, QWidget* parent)
    : FilledPanel(Colors::warnBg, 12, 16, parent),
      message_(new TokenLabel(message, Style::bodyMd, Colors::warnFg)),
      versions_(new TokenLabel(QString(), Style::bodySm, Colors::warnFg)),
      loadServer_(new BrevantoButton(QStringLiteral("Serverversie laden"), ButtonTreatment::secondary)),
      keepLocal_(new BrevantoButton(QStringLiteral("Lokale versie behouden"), ButtonTreatment::secondary)) {
    auto* column = new QVBoxLayout(this);
    // The banner's own minimum (one button wide) holds, not the side-by-side row's.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(QMargins());
    column->setSpacing(BrevantoTokens::Spacing::md);
    auto* label = new QHBoxLayout;
    label->setSpacing(BrevantoTokens::Spacing::sm);
    label->addWidget(new TokenIconView(BrevantoIcon::warning, 16, Colors::warnFg), 0, Qt::AlignTop);
    message_->setWordWrap(true);
    label->addWidget(message_, 1);
    column->addLayout(label);
    message_->setTextFormat(Qt::PlainText);
    // The values come from the user and from elsewhere: plain text, wrapped anywhere.
    versions_->setObjectName(QStringLiteral("conflictFieldVersions"));
    versions_->setTextFormat(Qt::PlainText);
    versions_->setWordWrap(true);
    versions_->setBreaksAnywhere(true);
    // In line with the sentence, past the 16-px icon.
    versions_->setContentsMargins(BrevantoTokens::Spacing::lg + BrevantoTokens::Spacing::sm, BrevantoTokens::Spacing::none,
                                  BrevantoTokens::Spacing::none, BrevantoTokens::Spacing::none);
    versions_->hide();
    column->addWidget(versions_);
    buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    buttons_->setSpacing(BrevantoTokens::Spacing::sm);
    buttons_->addWidget(loadServer_, 0, Qt::AlignLeft);
    buttons_->addWidget(keepLocal_, 0, Qt::AlignLeft);
    buttons_->addStretch(1);
    column->addLayout(buttons_);
    // Return presses a focused choice as Space does.
    loadServer_->installEventFilter(this);
    keepLocal_->installEventFilter(this);
    connect(loadServer_, &QAbstractButton::clicked, this, &ConflictBanner::loadServerRequested);
    connect(keepLocal_, &QAbstractButton::clicked, this, &ConflictBanner::keepLocalRequested);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void ConflictBanner::setMessage(const QString& message) {
    message_->setText(message);
    updateGeometry();
}

bool ConflictBanner::stacksButtonsAt(int width) const {
    const QMargins margins = contentsMargins();
    if (keepLocal_->isHidden()) return false;
    const int row = loadServer_->sizeHint().width() + BrevantoTokens::Spacing::sm + keepLocal_->sizeHint().width();
    return width - margins.left() - margins.right() < row;
}

void ConflictBanner::arrangeButtons(int width) {
    const auto direction = stacksButtonsAt(width) ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (buttons_->direction() != direction) buttons_->setDirection(direction);
}

int ConflictBanner::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = std::max(0, width - margins.left() - margins.right());
    const int icon = 16 + BrevantoTokens::Spacing::sm;
    const int text = std::max(16, message_->heightForWidth(std::max(1, inner - icon)));
    const int load = loadServer_->sizeHint().height();
    const int keep = keepLocal_->isHidden() ? 0 : keepLocal_->sizeHint().height();
    const int buttons = stacksButtonsAt(width) ? load + BrevantoTokens::Spacing::sm + keep : std::max(load, keep);
    const int versions = versions_->isHidden()
                             ? 0
                             : versions_->heightForWidth(std::max(1, inner)) + BrevantoTokens::Spacing::md;
    return margins.top() + text + versions + BrevantoTokens::Spacing::md + buttons + margins.bottom();
}

QSize ConflictBanner::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    const int width = std::max(loadServer_->sizeHint().width(), keepLocal_->sizeHint().width()) +
                      margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize ConflictBanner::sizeHint() const {
    const QMargins margins = contentsMargins();
    const int width = std::max(message_->sizeHint().width() + 16 + BrevantoTokens::Spacing::sm,
                               loadServer_->sizeHint().width() + BrevantoTokens::Spacing::sm +
                                   keepLocal_->sizeHint().width()) +
                      margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

bool ConflictBanner::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button != nullptr && (button == loadServer_ || button == keepLocal_) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !key->isAutoRepeat()) {
            if (button->isEnabled()) button->click();
            return true;
        }
    }
    return FilledPanel::eventFilter(watched, event);
}

bool ConflictBanner::takesTypedText(const QWidget* widget) {
    if (widget == nullptr) return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox*>(widget) != nullptr) return true;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
    return false;
}

void ConflictBanner::takeFocusUnlessTyping(const QWidget* keeping) {
    if (!isVisible() || !keepLocal_->isVisible()) return;
    const QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && (takesTypedText(focus) || (keeping != nullptr && keeping->isAncestorOf(focus)))) return;
    keepLocal_->setFocus(Qt::OtherFocusReason);
}

void ConflictBanner::resizeEvent(QResizeEvent* event) {
    arrangeButtons(event->size().width());
    FilledPanel::resizeEvent(event);
}

QString ConflictBanner::refusedChangeText(const std::optional<std::string>& serverMessage) {
    // The record is gone on the server: what shows is the user's own version.
    if (serverMessage && *serverMessage == kDeletedElsewhereReason)
        return QString::fromUtf8(kDeletedElsewhereReason) +
               QStringLiteral(" Je ziet je eigen versie. Behoud die om het record opnieuw aan te maken, of laad de "
                              "versie van de server om het ook hier te verwijderen.");
    // Bounded here too: a reason kept before it was bounded where it is stored.
    QString reason = serverMessage ? QString::fromStdString(boundedServerMessage(*serverMessage)).trimmed() : QString();
    if (reason.isEmpty()) reason = QStringLiteral("Het record is intussen op de server gewijzigd.");
    if (!reason.endsWith(QLatin1Char('.')) && !reason.endsWith(QChar(0x2026))) reason += QLatin1Char('.');
    return QStringLiteral("Je wijziging is niet doorgevoerd: ") + reason +
           QStringLiteral(" Je ziet nu de versie van de server; je eigen wijziging is bewaard. Kies welke versie "
                          "blijft.");
}

namespace {

// A value as the banner shows it: quoted, on one line, bounded.
QString shownValue(const QString& value) {
    if (value.isEmpty()) return QStringLiteral("(leeg)");
    QString line = value.simplified();
    constexpr std::size_t kShown = 80;
    const std::string text = line.toStdString();
    if (graphemeCount(text) > kShown)
        line = QString::fromStdString(std::string(graphemePrefix(text, kShown))).trimmed() + QChar(0x2026);
    return QChar(0x201C) + line + QChar(0x201D);
}

}  // namespace

QString ConflictBanner::fieldVersionsText(const std::vector<FieldVersions>& versions) {
    QStringList lines;
    for (const FieldVersions& v : versions)
        lines << v.field + QStringLiteral(": jouw versie ") + shownValue(v.kept) + QStringLiteral(", nu ") +
                     shownValue(v.server);
    return lines.join(QLatin1Char('\n'));
}

void ConflictBanner::setFieldVersions(const std::vector<FieldVersions>& versions) {
    versions_->setText(fieldVersionsText(versions));
    versions_->setVisible(!versions.empty());
    updateGeometry();
}

QString ConflictBanner::noLongerEditableText() {
    return QStringLiteral(
        "Je bewaarde wijziging kan niet meer worden doorgevoerd: de factuur is intussen verstuurd, gecrediteerd of "
        "verwijderd. Je ziet de versie van de server; laad die om je bewaarde wijziging te laten gaan.");
}

void ConflictBanner::setKeepLocalOffered(bool offered) {
    if (keepLocal_->isHidden() == !offered) return;
    keepLocal_->setVisible(offered);
    updateGeometry();
}

QString ConflictBanner::fieldChangedElsewhereText() {
    return QStringLiteral(
        "Een veld dat je wijzigde is intussen elders gewijzigd. Je wijziging is bewaard, maar niet over de andere "
        "versie heen gezet. Kies welke versie blijft.");
}

}  // namespace brevanto::ui
