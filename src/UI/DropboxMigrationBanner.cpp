/*
 * Lays out a warning-coloured panel with a title, a wrapped message and two buttons, and passes
 * each button's click on as a signal of the banner. The constructor builds everything once; after
 * that, setBusy rewrites the first button's text and switches both buttons on or off. The busy
 * flags are not stored, so each call has to give the full state.
 */
#include "UI/DropboxMigrationBanner.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SemanticTone.hpp"

namespace brevanto::ui {

DropboxMigrationBanner::DropboxMigrationBanner(QWidget* parent) : QWidget(parent) {
    using Style = BrevantoTokens::Typography::Style;
    auto* panel = new FilledPanel(background(SemanticTone::warn), 10, 0, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(QMargins());
    outer->addWidget(panel);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(BrevantoTokens::Spacing::all(BrevantoTokens::Spacing::md));
    column->setSpacing(BrevantoTokens::Spacing::xsm);
    auto* title = new TokenLabel(QStringLiteral("Dropbox synchroniseert nog niet"), Style::labelMd,
                                 foreground(SemanticTone::warn), panel);
    auto* message = new TokenLabel(
        QStringLiteral("Je Dropbox is gekoppeld maar synchroniseert nog niet. Schakel in om je bestaande facturen en "
                       "bonnen alsnog te synchroniseren."),
        Style::bodySm, foreground(SemanticTone::warn), panel);
    // Fixes the format, so Qt does not guess from the characters whether the string is rich text.
    title->setTextFormat(Qt::PlainText);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(message);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(BrevantoTokens::Spacing::sm);
    enable_ = new BrevantoButton(QStringLiteral("Inschakelen & synchroniseren"), ButtonTreatment::primaryCompact, panel);
    disconnect_ = new BrevantoButton(QStringLiteral("Ontkoppelen"), ButtonTreatment::secondaryCompact, panel);
    // Taken once from the idle text: setBusy changes the visible text to “Bezig…” but leaves this
    // name alone.
    enable_->setAccessibleName(enable_->text());
    disconnect_->setAccessibleName(disconnect_->text());
    buttons->addWidget(enable_);
    buttons->addWidget(disconnect_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(enable_, &QAbstractButton::clicked, this, &DropboxMigrationBanner::enableRequested);
    connect(disconnect_, &QAbstractButton::clicked, this, &DropboxMigrationBanner::disconnectRequested);
}

// Either flag disables both buttons, so neither request can be clicked while the other runs.
// setBusy(false, true) keeps the first button's normal text; setBusy(false, false) restores the
// idle state.
void DropboxMigrationBanner::setBusy(bool enabling, bool disconnecting) {
    enable_->setText(enabling ? QStringLiteral("Bezig…") : QStringLiteral("Inschakelen & synchroniseren"));
    enable_->setEnabled(!enabling && !disconnecting);
    disconnect_->setEnabled(!enabling && !disconnecting);
}

}  // namespace brevanto::ui
