#include "UI/ConflictBanner.hpp"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "Domain/ServerMessage.hpp"
#include "UI/BrevantoButton.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

ConflictBanner::ConflictBanner(const QString& message, QWidget* parent)
    : FilledPanel(Colors::warnBg, 12, 16, parent),
      message_(new TokenLabel(message, Style::bodyMd, Colors::warnFg)),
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
    buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    buttons_->setSpacing(BrevantoTokens::Spacing::sm);
    buttons_->addWidget(loadServer_, 0, Qt::AlignLeft);
    buttons_->addWidget(keepLocal_, 0, Qt::AlignLeft);
    buttons_->addStretch(1);
    column->addLayout(buttons_);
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
    const int load = loadServer_->sizeHint().height(), keep = keepLocal_->sizeHint().height();
    const int buttons = stacksButtonsAt(width) ? load + BrevantoTokens::Spacing::sm + keep : std::max(load, keep);
    return margins.top() + text + BrevantoTokens::Spacing::md + buttons + margins.bottom();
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

void ConflictBanner::resizeEvent(QResizeEvent* event) {
    arrangeButtons(event->size().width());
    FilledPanel::resizeEvent(event);
}

QString ConflictBanner::refusedChangeText(const std::optional<std::string>& serverMessage) {
    // Bounded here too: a reason kept before it was bounded where it is stored.
    QString reason = serverMessage ? QString::fromStdString(boundedServerMessage(*serverMessage)).trimmed() : QString();
    if (reason.isEmpty()) reason = QStringLiteral("Het record is intussen op de server gewijzigd.");
    if (!reason.endsWith(QLatin1Char('.')) && !reason.endsWith(QChar(0x2026))) reason += QLatin1Char('.');
    return QStringLiteral("Je wijziging is niet doorgevoerd: ") + reason +
           QStringLiteral(" Je ziet nu de versie van de server; je eigen wijziging is bewaard. Kies welke versie "
                          "blijft.");
}

QString ConflictBanner::fieldChangedElsewhereText() {
    return QStringLiteral(
        "Een veld dat je wijzigde is intussen elders gewijzigd. Je wijziging is bewaard, maar niet over de andere "
        "versie heen gezet. Kies welke versie blijft.");
}

}  // namespace brevanto::ui
