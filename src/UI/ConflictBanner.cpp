#include "UI/ConflictBanner.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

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
    column->setContentsMargins(QMargins());
    column->setSpacing(BrevantoTokens::Spacing::md);
    auto* label = new QHBoxLayout;
    label->setSpacing(BrevantoTokens::Spacing::sm);
    label->addWidget(new TokenIconView(BrevantoIcon::warning, 16, Colors::warnFg), 0, Qt::AlignTop);
    message_->setWordWrap(true);
    label->addWidget(message_, 1);
    column->addLayout(label);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(BrevantoTokens::Spacing::sm);
    buttons->addWidget(loadServer_);
    buttons->addWidget(keepLocal_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(loadServer_, &QAbstractButton::clicked, this, &ConflictBanner::loadServerRequested);
    connect(keepLocal_, &QAbstractButton::clicked, this, &ConflictBanner::keepLocalRequested);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void ConflictBanner::setMessage(const QString& message) { message_->setText(message); }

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
        "Je wijziging is niet opgeslagen: dit veld is intussen elders gewijzigd. Je ziet nu de nieuwe versie. Kies "
        "welke versie blijft.");
}

}  // namespace brevanto::ui
