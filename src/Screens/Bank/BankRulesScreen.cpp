#include "Screens/Bank/BankRulesScreen.hpp"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "Screens/Bank/BankEnvironment.hpp"
#include "Screens/Bank/BankScreens.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoToggle.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FormFields.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/QtText.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;

namespace {


QWidget* column(QWidget* parent, int spacing, QVBoxLayout** layout = nullptr) {
    auto* box = new QWidget(parent);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(spacing);
    if (layout) *layout = inner;
    return box;
}

ui::TokenLabel* plainLabel(const QString& text, Style style, int lines) {
    auto* label = new ui::TokenLabel(text, style, Colors::fg);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(lines > 1);
    return label;
}

}  // namespace

ui::BrevantoIcon BankRulesScreen::suggestionIcon(const std::string& type) {
    if (type == "internal") return ui::BrevantoIcon::shuffle;
    if (type == "tax") return ui::BrevantoIcon::bank;
    if (type == "own_name") return ui::BrevantoIcon::profiel;
    if (type == "bank_fees") return ui::BrevantoIcon::billing;
    return ui::BrevantoIcon::listFilter;
}

BankRulesScreen::BankRulesScreen(BankEnvironment& environment, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<BankRulesModel>(environment)), environment_(environment) {
    setWindowTitle(QStringLiteral("Negeerregels"));
    ui::applyBrevantoScreenBackground(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget(scroll_);
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(16);

    auto* alertBox = column(content_, 16, &alerts_);
    offline_ = new ui::BrevantoAlert(ui::SemanticTone::warn, QStringLiteral("Offline"),
                                     QStringLiteral("Negeerregels kun je alleen online wijzigen."), std::nullopt, false,
                                     alertBox);
    alerts_->addWidget(offline_);
    stack->addWidget(alertBox);

    progress_ = new QWidget(content_);
    auto* progressRow = new QHBoxLayout(progress_);
    progressRow->setContentsMargins(0, 16, 0, 0);
    progressRow->addStretch(1);
    progressRow->addWidget(new ui::ActivitySpinner(20, progress_));
    progressRow->addStretch(1);
    stack->addWidget(progress_);

    QVBoxLayout* smart = nullptr;
    smart_ = column(content_, 8, &smart);
    smart->addWidget(new ui::SectionHeader(QStringLiteral("Slimme regels"), smart_));
    smartColumn_ = smart;
    stack->addWidget(smart_);

    QVBoxLayout* custom = nullptr;
    custom_ = column(content_, 8, &custom);
    custom->addWidget(new ui::SectionHeader(QStringLiteral("Aangepaste regels"), custom_));
    auto* inner = column(custom_, 8, &customColumn_);
    custom->addWidget(inner);
    newRow_ = new QWidget(inner);
    newRow_->setObjectName(newPatternRowID);
    auto* newLine = new QHBoxLayout(newRow_);
    newLine->setContentsMargins(0, 0, 0, 0);
    newLine->setSpacing(8);
    pattern_ = new ui::BrevantoTextField(std::nullopt, QString(), QStringLiteral("Naam tegenpartij…"), std::nullopt,
                                         std::nullopt, newRow_);
    pattern_->setAccessibleName(QStringLiteral("Naam tegenpartij"));
    newLine->addWidget(pattern_, 1);
    add_ = new ui::BrevantoButton(QString(), ui::ButtonTreatment::primary, newRow_);
    add_->setLeadingIcon(ui::BrevantoIcon::plus);
    add_->setAccessibleName(QStringLiteral("Regel toevoegen"));
    add_->setToolTip(QStringLiteral("Regel toevoegen"));
    newLine->addWidget(add_);
    customColumn_->addWidget(newRow_);
    stack->addWidget(custom_);
    stack->addStretch(1);
    scroll_->setWidget(content_);
    outer->addWidget(scroll_);

    connect(pattern_, &ui::BrevantoTextField::textChanged, this,
            [this](const QString& text) { model_->setNewPattern(text); });
    connect(add_, &QAbstractButton::clicked, this, [this] { model_->addRule(); });
    connect(model_.get(), &BankRulesModel::changed, this, &BankRulesScreen::rebuild);
    connect(&environment_, &BankEnvironment::syncStatusChanged, this, &BankRulesScreen::rebuild);
    rebuild();
}

BankRulesScreen::~BankRulesScreen() {
    if (box_) box_->deleteLater();
}

void BankRulesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) model_->start();
}

void BankRulesScreen::rebuild() {
    const bool offline = model_->isOffline();
    const bool busy = model_->isBusy();
    offline_->setVisible(offline);
    if (model_->errorMessage() != shownError_) {
        if (error_) {
            error_->hide();
            error_->deleteLater();
            error_ = nullptr;
        }
        if (model_->errorMessage()) {
            error_ = new ui::BrevantoAlert(ui::SemanticTone::danger, *model_->errorMessage(), std::nullopt,
                                           std::nullopt, false);
            alerts_->addWidget(error_);
        }
        shownError_ = model_->errorMessage();
    }
    progress_->setVisible(!model_->isLoaded());
    smart_->setVisible(model_->isLoaded() && !model_->suggestions().empty());
    custom_->setVisible(model_->isLoaded());
    // The whole content is disabled while an action runs (the alerts stay readable).
    smart_->setEnabled(!busy);
    custom_->setEnabled(!busy);
    if (pattern_->text() != model_->newPattern()) pattern_->setText(model_->newPattern());
    add_->setEnabled(model_->canAdd());

    if (smartList_) {
        smartList_->hide();
        smartList_->deleteLater();
    }
    auto* smartGroup = new ui::SettingsGroup(false);
    for (const auto& suggestion : model_->suggestions()) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setSpacing(12);
        ui::applySettingsRowShape(row);
        line->addWidget(ui::iconSlot(suggestionIcon(suggestion.type), 17, Colors::fg, 20, row));
        QVBoxLayout* texts = nullptr;
        auto* textBox = column(row, 2, &texts);
        auto* label = plainLabel(q(suggestion.label), Style::bodyMd, 1);
        texts->addWidget(label);
        auto* detail = plainLabel(q(suggestion.description) + QStringLiteral(" · ") +
                                      QString::number(suggestion.transactionCount) + QStringLiteral(" transacties"),
                                  Style::caption, 2);
        texts->addWidget(detail);
        line->addWidget(textBox, 1);
        line->addSpacing(8);
        auto* toggle = new ui::BrevantoToggle(QString(), suggestion.enabled, std::nullopt, row);
        toggle->setAccessibleName(q(suggestion.label));
        toggle->setEnabled(!busy && !offline);
        toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(toggle, &ui::BrevantoToggle::changed, this, [this, suggestion](bool) {
            model_->toggleSuggestion(suggestion);
            rebuild();  // shows the fetched state until the reload replaces it
        });
        line->addWidget(toggle);
        smartGroup->addRow(row);
    }
    smartList_ = smartGroup;
    smartColumn_->addWidget(smartList_);

    if (customList_) {
        customList_->hide();
        customList_->deleteLater();
    }
    const auto custom = model_->customRules();
    if (custom.empty()) {
        auto* empty = new ui::EmptyState(QStringLiteral("Nog geen aangepaste regels"), ui::BrevantoIcon::listFilter,
                                         QStringLiteral("Voeg hierboven een tegenpartij-naam toe om voortaan "
                                                        "automatisch te negeren."),
                                         QStringLiteral("Regel toevoegen"));
        connect(empty, &ui::EmptyState::actionTriggered, this, &BankRulesScreen::scrollToNewRule);
        customList_ = empty;
    } else {
        auto* group = new ui::SettingsGroup(false);
        for (const auto& rule : custom) {
            auto* row = new QWidget;
            auto* line = new QHBoxLayout(row);
            line->setSpacing(8);
            ui::applySettingsRowShape(row);
            line->addWidget(plainLabel(q(rule.counterpartyPattern), Style::bodyMd, 1), 1);
            line->addSpacing(8);
            auto* remove = new QToolButton(row);
            remove->setAutoRaise(true);
            remove->setIcon(ui::brevantoIcon(ui::BrevantoIcon::trash, Colors::dangerFg.color()));
            remove->setIconSize(QSize(15, 15));
            remove->setAccessibleName(QStringLiteral("Verwijder ") + q(rule.counterpartyPattern));
            remove->setEnabled(!busy && !offline);
            connect(remove, &QToolButton::clicked, this, [this, rule] { askDelete(rule); });
            line->addWidget(remove);
            group->addRow(row);
        }
        customList_ = group;
    }
    customColumn_->addWidget(customList_);
}

void BankRulesScreen::askDelete(const BankIgnoreRule& rule) {
    if (box_) {
        box_->close();
        box_->deleteLater();
    }
    box_ = ui::askDestructive(
        this,
        {QStringLiteral("Regel verwijderen?"), QString(),
         QStringLiteral("Transacties van deze tegenpartij worden niet langer automatisch genegeerd."),
         QStringLiteral("Verwijderen")},
        [screen = QPointer<BankRulesScreen>(this), rule] {
            if (screen) screen->model_->deleteRule(rule);
        });
}

void BankRulesScreen::scrollToNewRule() {
    scroll_->verticalScrollBar()->setValue(newRow_->mapTo(content_, QPoint(0, 0)).y());
}

QWidget* makeBankRulesScreen(BankEnvironment& environment) { return new BankRulesScreen(environment); }

}  // namespace brevanto
