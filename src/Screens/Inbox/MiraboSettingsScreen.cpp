/*
 * Builds the inbox settings pane once and then keeps it in step with a MiraboSettingsModel. User
 * input goes one way: the toggle, the folder fields, the accounts button and a confirmed rule
 * deletion call the model. The way back is the model's changed() signal, which runs refresh();
 * that rereads the model's state and lets showRules() match the rule rows to the list. The pane
 * holds the model through a QPointer because the two have separate lifetimes, and it gives the
 * model up with release() when it closes.
 */
#include "Screens/Inbox/MiraboSettingsScreen.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

#include "Screens/Navigation/Navigator.hpp"
#include "UI/TabChain.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/BoxLayouts.hpp"
#include "UI/PlainMessageBox.hpp"
#include "UI/LayoutBuilder.hpp"

#include <algorithm>

#include "UI/PaneAlerts.hpp"
#include "UI/SectionSlot.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;
using Folder = MiraboSettingsModel::Folder;

namespace {

// Returns a label without a parent; the callers pass it straight into a headed section. The text
// wraps, so a long note grows in height instead of widening the pane.
ui::TokenLabel* footnote(const QString& text) {
    auto* label = new ui::TokenLabel(text, Style::caption, Colors::fgMuted);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setContentsMargins(ui::BrevantoTokens::Spacing::md, ui::BrevantoTokens::Spacing::none,
                              ui::BrevantoTokens::Spacing::md, ui::BrevantoTokens::Spacing::none);
    return label;
}

}  // namespace

// Lays out the sections, then connects the model, and only then fills in values through refresh(),
// which touches nearly every widget member and so needs all of them made first.
MiraboSettingsScreen::MiraboSettingsScreen(MiraboSettingsModel* model, QWidget* parent)
    : QWidget(parent), model_(model) {
    model_->setParent(nullptr);  // it may outlive the pane (see release)
    using ui::layout::Column, ui::layout::Gap, ui::layout::Stretch, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    auto* content = new QWidget;
    alerts_ = new ui::PaneAlerts(QStringLiteral("Mirabo-instellingen kun je alleen online wijzigen."), content);

    auto* scanGroup = new ui::SettingsGroup(false);
    scan_ = new ui::SettingsToggleRow(QStringLiteral("Inbox scannen"), false, ui::BrevantoIcon::mirabo);
    scanGroup->addRow(scan_);
    auto* scanSection = ui::headedSection(
        QStringLiteral("Inbox scannen"),
        {scanGroup, footnote(QStringLiteral("Mirabo scant je gekoppelde inbox elke 15 minuten op e-mails met "
                                            "PDF-bijlagen."))},
        content);

    auto* folderGroup = new ui::SettingsGroup(false);
    const std::array<QString, 3> labels{QStringLiteral("Zakelijk map"), QStringLiteral("Prive map"),
                                        QStringLiteral("Gemengd map")};
    // The loop index doubles as the Folder value: 0 is zakelijk, 1 is prive, 2 is gemengd. The
    // labels above must stay in that order, or an edit would land in another folder's name.
    for (std::size_t i = 0; i < 3; ++i) {
        folders_[i] = new ui::SettingsFieldRow(labels[i]);
        folders_[i]->setAccessibleName(labels[i]);
        folderGroup->addRow(folders_[i]);
        const auto which = static_cast<Folder>(i);
        connect(folders_[i], &ui::SettingsFieldRow::textEdited, this, [this, which](const QString& text) {
            if (model_) model_->setFolder(which, text);
        });
    }
    foldersSection_ = ui::headedSection(
        QStringLiteral("Opslag mappen"),
        {folderGroup, footnote(QStringLiteral("Beschikbare variabelen: {jaar}, {kwartaal}, {maand}, {maandnaam}, "
                                              "{weeknummer}, {periode}"))},
        content);

    // Holds both the empty state and the group of rules; showRules() makes one of the two visible,
    // depending on whether the list is empty.
    rulesBox_ = new QWidget;
    rulesEmpty_ = new ui::EmptyState(QStringLiteral("Nog geen patronen geleerd"), ui::BrevantoIcon::mirabo,
                                     QStringLiteral("Categoriseer inkomende facturen om Mirabo te trainen."),
                                     std::nullopt);
    rulesGroup_ = new ui::SettingsGroup(false);
    Column{rulesEmpty_, rulesGroup_}.attachTo(rulesBox_);
    auto* rulesSection = ui::headedSection(QStringLiteral("Geleerde regels"), {rulesBox_}, content);

    auto* accountsGroup = new ui::SettingsGroup(false);
    auto* button = new ui::PlainButton(Spacing::none);
    button->setAccessibleName(QStringLiteral("Accounts koppelen in browser"));
    button->setCursor(Qt::PointingHandCursor);
    // Kept as a QAbstractButton, but refresh() casts it back to ui::PlainButton to put a row in
    // it, so it has to stay a button of that type. Its content is not made here: the first
    // refresh() adds it.
    accounts_ = button;
    accountsGroup->addRow(button);
    auto* accountsSection = ui::headedSection(
        QStringLiteral("E-mailaccounts"),
        {accountsGroup, footnote(QStringLiteral("Gmail/IMAP-accounts koppelen doe je in een beveiligd venster met je "
                                                "ingelogde sessie."))},
        content);
    Column{Gap(Spacing::lg), alerts_, scanSection, foldersSection_, rulesSection, accountsSection, Stretch}.attachTo(
        content);

    scaffold_ = new ui::SettingsDetailScaffold(QStringLiteral("Mirabo"), 640, false, ui::SettingsDetailLayout::scrolling,
                                               content, nullptr, this);
    // The toolbar's indicator: spinner while saving, the check mark after.
    const ui::SavingStrip strip = ui::savingStrip(this);
    indicator_ = strip.strip;
    spinner_ = strip.spinner;
    check_ = strip.check;
    Column{indicator_, Stretched(scaffold_)}.attachTo(this);

    connect(scan_, &ui::SettingsToggleRow::toggled, this, [this](bool on) {
        if (model_) model_->setScanEnabled(on);
    });
    connect(accounts_, &QAbstractButton::clicked, this, [this] {
        if (model_) model_->openAccountsInBrowser();
    });
    // Connected before the model is started, so no change that follows from start() is missed. The
    // direct refresh() after it shows the model's initial state without waiting for a signal.
    connect(model_, &MiraboSettingsModel::changed, this, &MiraboSettingsScreen::refresh);
    refresh();
    // The model starts its observation and its fetches when the pane is first shown, not when it
    // is built. The model may be gone by then, hence the check.
    ui::startWhenFirstShown(this, [this] {
        if (!model_) return;
        model_->start();
    });
}

// The pane does not delete the model: release() lets it finish what is in flight and then go by
// itself. The pointer is null if the model went first.
MiraboSettingsScreen::~MiraboSettingsScreen() {
    if (model_) model_->release();
}

ui::SettingsFieldRow* MiraboSettingsScreen::folderField(Folder which) const { return folders_[std::size_t(which)]; }

// Runs at construction and on each changed(). It copies the whole state rather than a difference,
// so it can be repeated at any time and a caller need not say what changed.
void MiraboSettingsScreen::refresh() {
    if (!model_) return;
    const auto& model = *model_;
    const bool offline = model.isOffline();

    alerts_->setState(offline, model.errorMessage());

    scan_->setOn(model.scanEnabled());
    // The switch is off limits offline, so no change waits unsent.
    scan_->setEnabled(!offline);
    for (std::size_t i = 0; i < 3; ++i) {
        const QString& text = model.folder(static_cast<Folder>(i));
        // Only a field whose text differs is written, so a refresh during typing does not rewrite
        // the field when the model already holds what was typed.
        if (folders_[i]->text() != text) folders_[i]->setText(text);
    }
    foldersSection_->setEnabled(!offline);
    scaffold_->setDisabledContent(model.isSaving());

    // Accounts row: "Bezig…" and no chevron while the page is being opened.
    auto* current = accounts_->findChild<ui::SettingsRow*>();
    // The row is replaced only when its "busy" mark differs from the model's state, or when there
    // is none yet, as in the first refresh. Other refreshes leave it alone. The old row is deleted
    // at once rather than later, so the button never holds two and findChild() cannot return a
    // stale one.
    if (!current || current->property("busy").toBool() != model.isBridgeWorking()) {
        delete current;
        auto* row = new ui::SettingsRow(QStringLiteral("Accounts koppelen in browser"), ui::BrevantoIcon::link,
                                        model.isBridgeWorking() ? std::optional(QStringLiteral("Bezig…")) : std::nullopt,
                                        !model.isBridgeWorking(), Colors::fg);
        row->setProperty("busy", model.isBridgeWorking());
        static_cast<ui::PlainButton*>(accounts_)->add(row, 1);
    }
    accounts_->setEnabled(!model.isBridgeWorking());

    spinner_->setVisible(model.isSaving());
    check_->setVisible(model.showsSaved());
    // Must come before the loop below, so that delete buttons made in this pass are also switched
    // off when offline.
    showRules();
    // Rule delete buttons follow the connection.
    for (auto* button : rulesBox_->findChildren<QAbstractButton*>()) button->setEnabled(!offline);
}

// Matches the rows to the model's list in three steps: drop the rows of rules that went, check
// that the remaining rows still follow the list's order, then walk the list and insert what is
// new. With rows A, B, C and rules A, D, C, the row of B goes, A and C stay, and D is inserted at
// index 1.
void MiraboSettingsScreen::showRules() {
    const auto& rules = model_->rules();
    rulesEmpty_->setVisible(rules.empty());
    rulesGroup_->setVisible(!rules.empty());
    const auto listed = [&rules](const std::string& id) {
        return std::any_of(rules.begin(), rules.end(), [&id](const NativeMiraboRule& rule) { return rule.id == id; });
    };
    // A rule that stays keeps its row (and the focus in it); a rule that went
    // takes its row along, and a new one gets a row in its place.
    std::vector<std::pair<std::string, ui::SectionSlot*>> kept;
    for (const auto& [id, slot] : ruleRows_) {
        if (listed(id)) {
            kept.emplace_back(id, slot);
        } else {
            rulesGroup_->removeRow(slot);
        }
    }
    // The ids of the new list that already have a row, in the new order. Comparing this with the
    // kept rows shows whether they can stay where they are.
    std::vector<std::string> keptOrder;
    for (const auto& rule : rules)
        if (std::any_of(kept.begin(), kept.end(), [&rule](const auto& row) { return row.first == rule.id; }))
            keptOrder.push_back(rule.id);
    // The sizes differ when an id occurs more or fewer times than before: one row for A against
    // rules A, A gives 1 against 2, and counts as a changed order.
    bool sameOrder = keptOrder.size() == kept.size();
    for (std::size_t i = 0; sameOrder && i < kept.size(); ++i) sameOrder = kept[i].first == keptOrder[i];
    if (!sameOrder) {
        // Rows are not moved. After a reorder, such as A, B becoming B, A, all kept rows are
        // removed and built again below.
        for (const auto& row : kept) rulesGroup_->removeRow(row.second);
        kept.clear();
    }
    // Refilled in the list's order, which the order check of the next call relies on.
    ruleRows_.clear();
    int index = 0;
    for (const auto& rule : rules) {
        const auto found =
            std::find_if(kept.begin(), kept.end(), [&rule](const auto& row) { return row.first == rule.id; });
        ui::SectionSlot* slot = nullptr;
        if (found != kept.end()) {
            slot = found->second;
            kept.erase(found);  // a rule listed twice gets two rows
        } else {
            slot = new ui::SectionSlot;
            // The index is right because the kept rows already stand in the list's order:
            // everything before this place has been handled, and later kept rows shift down by
            // one.
            rulesGroup_->insertRow(index, slot);
        }
        // Done for a kept row as well, since a rule can come back with the same id but other
        // contents.
        slot->setShape(rule, [this, &rule] { return ruleRow(rule); });
        ruleRows_.emplace_back(rule.id, slot);
        ++index;
    }
    // Rows made now join the window's Tab chain at its end: put them back
    // where the list shows, before the accounts below it.
    ui::chainAfter(rulesBox_, ui::tabControlsOf(rulesGroup_));
}

// Builds one row: the sender pattern with an optional subject line under it, the badge, and the
// delete button.
QWidget* MiraboSettingsScreen::ruleRow(const NativeMiraboRule& rule) {
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    auto* row = new QWidget;
    auto* texts = new QWidget(row);
    auto* sender = new ui::TokenLabel({}, Style::bodyMd, Colors::fg, texts);
    sender->setTextFormat(Qt::PlainText);
    // Cut in the middle to 360 pixels, so the start and the end of a long address both stay
    // readable; the tooltip carries the full pattern.
    sender->setText(QFontMetrics(sender->font()).elidedText(QString::fromStdString(rule.senderEmailPattern),
                                                            Qt::ElideMiddle, 360));
    sender->setToolTip(ui::plainToolTip(QString::fromStdString(rule.senderEmailPattern)));
    std::vector<ui::layout::BoxItem> lines{Gap(Spacing::xxs), sender};
    // An absent subject pattern and an empty one are treated alike: the row then has a single
    // line.
    if (rule.subjectPattern && !rule.subjectPattern->empty()) {
        auto* subject = new ui::TokenLabel(QString::fromStdString(*rule.subjectPattern), Style::caption, Colors::fg, texts);
        subject->setTextFormat(Qt::PlainText);
        lines.emplace_back(subject);
    }
    Column{std::move(lines)}.attachTo(texts);
    const auto badge = MiraboSettingsModel::ruleBadge(rule);
    auto* remove = new ui::PlainButton(Spacing::none, row);
    remove->add(new ui::TokenIconView(ui::BrevantoIcon::trash, 15, Colors::dangerFg));
    // Named by the rule it removes: a list of rules has as many of these.
    remove->setAccessibleName(QStringLiteral("Regel voor %1 verwijderen").arg(QString::fromStdString(rule.senderEmailPattern)));
    remove->setToolTip(QStringLiteral("Verwijderen"));
    remove->setCursor(Qt::PointingHandCursor);
    // Captures the rule by value, because the model's list can be replaced while this row is still
    // on screen.
    connect(remove, &QAbstractButton::clicked, this, [this, rule] { confirmDeleteRule(rule); });
    Row{Margins(Spacing::md, Spacing::sm), Gap(Spacing::sm), Stretched(texts),
        new ui::StatusBadge(badge.first, badge.second, row), remove}
        .attachTo(row);
    return row;
}

// The answer works on its own copy of the rule and a QPointer to the model, not on this screen, so
// it does nothing if the model has gone by the time it comes.
void MiraboSettingsScreen::confirmDeleteRule(const NativeMiraboRule& rule) {
    QPointer<MiraboSettingsModel> model(model_);
    ui::askDestructive(this,
                       {QStringLiteral("Regel verwijderen?"), {},
                        QStringLiteral("Mirabo stopt met het toepassen van deze geleerde regel."),
                        QStringLiteral("Verwijderen")},
                       [model, rule] {
                           if (model) model->deleteRule(rule);
                       });
}

QWidget* makeMiraboSettingsScreen(ScreenContext& context, QWidget* parent) {
    const InboxEnvironment environment = InboxEnvironment::fromContext(context);
    auto* model = new MiraboSettingsModel(environment);
    // A change of connection is passed on as the model's own changed(), so the screen rereads
    // isOffline() in the same refresh() as any other change.
    environment.onSyncStatusChanged(model, [model] { emit model->changed(); });
    return new MiraboSettingsScreen(model, parent);
}

}  // namespace brevanto
