/*
 * Draws the rule lists from the model and passes the user's actions back to it. showRules() is the
 * one path from model to widgets: it runs at construction, on the model's changed(), on a sync
 * status change and after a toggle, and reads the whole state again each time. It describes each
 * list as a shape of strings; smartRules() and customRules() build the rows for a new shape, while
 * toggles and remove buttons are otherwise updated in place. The first fetch waits until the
 * screen is shown. Focus is remembered when an action begins and given back when it ends, even if
 * the rows were rebuilt in between.
 */
#include "Screens/Bank/BankRulesScreen.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

#include "Screens/Bank/BankEnvironment.hpp"
#include "Screens/Bank/BankScreens.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoToggle.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FormFields.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SectionSlot.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/QtText.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;

namespace {

// The texts come partly from the server, so the format is fixed to plain text; with Qt's automatic
// detection a name containing tags could be drawn as markup. `lines` only chooses wrapping: 1
// gives no wrapping, 2 wraps, and neither limits the height.
ui::TokenLabel* plainLabel(const QString& text, Style style, int lines) {
    auto* label = new ui::TokenLabel(text, style, Colors::fg);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(lines > 1);
    return label;
}

}  // namespace

// A type not listed here falls through to the filter icon, so a new kind of suggestion from the
// server still gets a row with an icon.
ui::BrevantoIcon BankRulesScreen::suggestionIcon(const std::string& type) {
    if (type == "internal") return ui::BrevantoIcon::shuffle;
    if (type == "tax") return ui::BrevantoIcon::bank;
    if (type == "own_name") return ui::BrevantoIcon::profiel;
    if (type == "bank_fees") return ui::BrevantoIcon::billing;
    return ui::BrevantoIcon::listFilter;
}

// Builds the fixed widgets once; only the error alert and the contents of the two slots change
// afterwards. showRules() comes last because it uses nearly every widget made here. At that point
// nothing is loaded, so it leaves the spinner visible and both sections hidden.
BankRulesScreen::BankRulesScreen(const BankEnvironment& environment, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<BankRulesModel>(environment)), environment_(environment) {
    using ui::layout::Bind, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Stretch, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    setWindowTitle(QStringLiteral("Negeerregels"));
    ui::applyBrevantoScreenBackground(this);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The viewport would otherwise paint its own background over that of the screen.
    scroll_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget(scroll_);

    offline_ = new ui::BrevantoAlert(ui::SemanticTone::warn, QStringLiteral("Offline"),
                                     QStringLiteral("Negeerregels kun je alleen online wijzigen."), std::nullopt, false,
                                     content_);
    auto* alertBox = new QWidget(content_);
    // Keeps the layout in alerts_, because showRules() adds an error alert to it later. The
    // offline alert is permanent and is only shown or hidden.
    Column{Bind(&alerts_), Gap(Spacing::lg), offline_}.attachTo(alertBox);

    progress_ = new QWidget(content_);
    Row{Margins(Spacing::none, Spacing::lg, Spacing::none, Spacing::none), Stretch,
        new ui::ActivitySpinner(20, progress_), Stretch}
        .attachTo(progress_);

    smart_ = new QWidget(content_);
    smartList_ = new ui::SectionSlot(smart_);
    Column{Gap(Spacing::sm), new ui::SectionHeader(QStringLiteral("Slimme regels"), smart_), smartList_}.attachTo(smart_);

    custom_ = new QWidget(content_);
    newRow_ = new QWidget(custom_);
    newRow_->setObjectName(newPatternRowID);
    pattern_ = new ui::BrevantoTextField(std::nullopt, QString(), QStringLiteral("Naam tegenpartij…"), std::nullopt,
                                         std::nullopt, newRow_);
    pattern_->setAccessibleName(QStringLiteral("Naam tegenpartij"));
    add_ = new ui::BrevantoButton(QString(), ui::ButtonTreatment::primary, newRow_);
    add_->setLeadingIcon(ui::BrevantoIcon::plus);
    add_->setAccessibleName(QStringLiteral("Regel toevoegen"));
    add_->setToolTip(QStringLiteral("Regel toevoegen"));
    Row{Gap(Spacing::sm), Stretched(pattern_), add_}.attachTo(newRow_);
    customList_ = new ui::SectionSlot(custom_);
    Column{Gap(Spacing::sm), new ui::SectionHeader(QStringLiteral("Aangepaste regels"), custom_),
           Column{Gap(Spacing::sm), newRow_, customList_}}
        .attachTo(custom_);

    Column{Margins(Spacing::md), Gap(Spacing::lg), alertBox, progress_, smart_, custom_, Stretch}.attachTo(content_);
    scroll_->setWidget(content_);
    Column{scroll_}.attachTo(this);

    // This also fires when showRules() writes the field; setNewPattern() then sees equal text and
    // stops.
    connect(pattern_, &ui::BrevantoTextField::textChanged, this,
            [this](const QString& text) { model_->setNewPattern(text); });
    connect(add_, &QAbstractButton::clicked, this, [this] { model_->addRule(); });
    connect(model_.get(), &BankRulesModel::changed, this, &BankRulesScreen::showRules);
    // The connection can come or go without a change in the model, so the offline alert and the
    // buttons need this second trigger.
    environment_.onSyncStatusChanged(this, [this](const SyncDisplayStatus&, const SyncDisplayStatus&) { showRules(); });
    showRules();
}

BankRulesScreen::~BankRulesScreen() {
    // box_ is a QPointer, so a box that is already destroyed reads as null and is skipped.
    if (box_) box_->deleteLater();
}

void BankRulesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. The others may repeat as well, but start() acts on the first alone.
    if (!event->spontaneous()) model_->start();
}

void BankRulesScreen::showRules() {
    const bool offline = model_->isOffline();
    const bool busy = model_->isBusy();
    offline_->setVisible(offline);
    // The alert is replaced only when the text differs, so other updates leave it alone. A
    // repeated failure still gets a new alert: the action clears the message first, which removes
    // the old one, and the same text then counts as a change.
    if (model_->errorMessage() != shownError_) {
        if (error_) {
            // deleteLater() waits for the event loop; without hide() the old alert could stand
            // beside the new one until then.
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
    // isLoaded() also holds after a failed first fetch, so the spinner gives way to the custom
    // section and the error. The smart section needs at least one suggestion.
    progress_->setVisible(!model_->isLoaded());
    smart_->setVisible(model_->isLoaded() && !model_->suggestions().empty());
    custom_->setVisible(model_->isLoaded());
    // The whole content is disabled while an action runs (the alerts stay
    // readable); the focus comes back to where it was once it is done.
    QWidget* focused = QApplication::focusWidget();
    // Must run before the sections are disabled below, since Qt takes the focus away from a widget
    // that becomes disabled. The name is kept beside the pointer because a reload may destroy the
    // row while the action runs.
    if (busy && focused != nullptr && content_->isAncestorOf(focused)) {
        refocus_ = focused;
        refocusName_ = focused->accessibleName();
    }
    smart_->setEnabled(!busy);
    custom_->setEnabled(!busy);
    // Writing only on a difference keeps the cursor in place while the user types. After a
    // successful add the model's text is empty, and this line clears the field.
    if (pattern_->text() != model_->newPattern()) pattern_->setText(model_->newPattern());
    add_->setEnabled(model_->canAdd());

    // The rows stay while the same rules come back; only their state is set again.
    const auto& suggestions = model_->suggestions();
    // Holds what a row draws, apart from the enabled state. A count going from 12 to 13 therefore
    // gives a new shape, while switching a suggestion on or off keeps the row and its toggle.
    QStringList smartShape;
    for (const auto& suggestion : suggestions)
        smartShape << q(suggestion.type) << q(suggestion.label) << q(suggestion.description)
                   << QString::number(suggestion.transactionCount);
    smartList_->setShape(smartShape, [this] { return smartRules(); });
    // Toggles and suggestions are paired by index, so the loop stops at the shorter of the two. A
    // toggle whose row is gone reads as null.
    for (std::size_t index = 0; index < smartToggles_.size() && index < suggestions.size(); ++index) {
        if (!smartToggles_[index]) continue;
        // The user's click has already moved the toggle; this puts it back to the fetched state,
        // so a failed change does not look done.
        smartToggles_[index]->setOn(suggestions[index].enabled);
        smartToggles_[index]->setEnabled(!busy && !offline);
    }

    // The leading entry means that no rules still gives a shape of one string; two rules give 1 +
    // 2 * 2 = 5. The id belongs in it because each remove button holds its own copy of a rule: the
    // same pattern under a new id needs a new button.
    QStringList customShape{QStringLiteral("custom")};
    for (const auto& rule : model_->customRules()) customShape << q(rule.id) << q(rule.counterpartyPattern);
    customList_->setShape(customShape, [this] { return customRules(); });
    for (const auto& remove : removeButtons_)
        if (remove) remove->setEnabled(!busy && !offline);
    // Either memory is enough: the pointer is null once its widget is destroyed, and the name then
    // finds the replacement.
    if (!busy && (refocus_ || !refocusName_.isEmpty())) restoreFocus();
}

// Prefers the very widget that had the focus, and otherwise looks for one with the same accessible
// name. If a deleted rule's button is gone and no name matches, the focus is left as it is.
void BankRulesScreen::restoreFocus() {
    // A row put away is hidden on purpose; a new one is not shown yet but will be.
    const auto putAway = [this](const QWidget* widget) {
        // Goes up through the parents, since a button in a hidden row or section need not be
        // hidden itself. isHidden() is also true for a widget that has not been shown yet, so the
        // attribute is needed to tell an explicit hide() apart.
        for (; widget != nullptr && widget != content_; widget = widget->parentWidget())
            if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) return true;
        return false;
    };
    QWidget* target = refocus_ && !putAway(refocus_) ? refocus_.data() : nullptr;
    if (target == nullptr && !refocusName_.isEmpty()) {
        // There is no early exit: with equal names the last match gets the focus.
        for (QWidget* candidate : content_->findChildren<QWidget*>())
            if (candidate->accessibleName() == refocusName_ && !putAway(candidate)) target = candidate;
    }
    // Cleared whether or not a target was found, so later updates do not pull the focus back
    // again.
    refocus_.clear();
    refocusName_.clear();
    // A disabled target is passed over. After an add, for example, the field is empty, so canAdd()
    // has already disabled the add button.
    if (target != nullptr && target->isEnabled()) target->setFocus(Qt::OtherFocusReason);
}

// Builds one row for each suggestion and fills smartToggles_ in the same order; showRules()
// depends on that order to set the states by index.
QWidget* BankRulesScreen::smartRules() {
    using ui::layout::Column, ui::layout::Gap, ui::layout::Row, ui::layout::Space, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    // The old pointers belong to the previous rows; keeping them would shift the pairing with the
    // suggestions.
    smartToggles_.clear();
    auto* smartGroup = new ui::SettingsGroup(false);
    const auto& suggestions = model_->suggestions();
    for (std::size_t index = 0; index < suggestions.size(); ++index) {
        const auto& suggestion = suggestions[index];
        auto* row = new QWidget;
        auto* label = plainLabel(q(suggestion.label), Style::bodyMd, 1);
        auto* detail = plainLabel(q(suggestion.description) + QStringLiteral(" · ") +
                                      QString::number(suggestion.transactionCount) + QStringLiteral(" transacties"),
                                  Style::caption, 2);
        auto* textBox = new QWidget(row);
        Column{Gap(Spacing::xxs), label, detail}.attachTo(textBox);
        auto* toggle = new ui::BrevantoToggle(QString(), suggestion.enabled, std::nullopt, row);
        // Besides serving screen readers, this name is what restoreFocus() searches for after the
        // rows have been rebuilt.
        toggle->setAccessibleName(q(suggestion.label));
        toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Captures the index and not the suggestion, because a reload replaces the vector. The
        // check covers a list that has become shorter. If the model is busy it ignores the call
        // without a signal, and showRules() then resets the toggle.
        connect(toggle, &ui::BrevantoToggle::changed, this, [this, index](bool) {
            if (index < model_->suggestions().size()) model_->toggleSuggestion(model_->suggestions()[index]);
            showRules();  // shows the fetched state until the reload replaces it
        });
        smartToggles_.emplace_back(toggle);
        Row{Gap(Spacing::md), ui::iconSlot(suggestionIcon(suggestion.type), 17, Colors::fg, 20, row),
            Stretched(textBox), Space(Spacing::sm), toggle}
            .attachTo(row);
        ui::applySettingsRowShape(row);
        smartGroup->addRow(row);
    }
    return smartGroup;
}

// Returns either the empty state or a group of rows. removeButtons_ is cleared before that choice,
// so it holds nothing when there are no rules.
QWidget* BankRulesScreen::customRules() {
    using ui::layout::Gap, ui::layout::Row, ui::layout::Space, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    removeButtons_.clear();
    const auto custom = model_->customRules();
    if (custom.empty()) {
        auto* empty = new ui::EmptyState(QStringLiteral("Nog geen aangepaste regels"), ui::BrevantoIcon::listFilter,
                                         QStringLiteral("Voeg hierboven een tegenpartij-naam toe om voortaan "
                                                        "automatisch te negeren."),
                                         QStringLiteral("Regel toevoegen"));
        connect(empty, &ui::EmptyState::actionTriggered, this, &BankRulesScreen::scrollToNewRule);
        return empty;
    }
    auto* group = new ui::SettingsGroup(false);
    for (const auto& rule : custom) {
        auto* row = new QWidget;
        auto* remove = new QToolButton(row);
        remove->setAutoRaise(true);
        remove->setIcon(ui::brevantoIcon(ui::BrevantoIcon::trash, Colors::dangerFg.color()));
        remove->setIconSize(QSize(15, 15));
        remove->setAccessibleName(QStringLiteral("Verwijder ") + q(rule.counterpartyPattern));
        // The rule is captured by value, since `custom` is local and is gone by the time of a
        // click.
        connect(remove, &QToolButton::clicked, this, [this, rule] { askDelete(rule); });
        removeButtons_.emplace_back(remove);
        Row{Gap(Spacing::sm), Stretched(plainLabel(q(rule.counterpartyPattern), Style::bodyMd, 1)),
            Space(Spacing::sm), remove}
            .attachTo(row);
        ui::applySettingsRowShape(row);
        group->addRow(row);
    }
    return group;
}

void BankRulesScreen::askDelete(const BankIgnoreRule& rule) {
    // A box still open from an earlier question is closed first, so box_ refers to the latest one
    // and two questions do not stand side by side.
    if (box_) {
        box_->close();
        box_->deleteLater();
    }
    // The answer can come after the screen has gone, so the callback checks a QPointer before it
    // touches the model. It carries its own copy of the rule, which stays valid if the lists are
    // reloaded meanwhile.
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
    // The row's y within the content is also the scroll value that puts it at the top. The scroll
    // bar limits it to its range: y = 300 with a maximum of 180 scrolls to 180.
    scroll_->verticalScrollBar()->setValue(newRow_->mapTo(content_, QPoint(0, 0)).y());
}

// Made without a parent, so the caller has to take ownership.
QWidget* makeBankRulesScreen(const BankEnvironment& environment) { return new BankRulesScreen(environment); }

}  // namespace brevanto
