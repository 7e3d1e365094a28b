/*
 * Shows the bank accounts as a list that follows the local database while on screen, and a form
 * that edits one of them. A live query hands each new set of rows to showAccounts, which stores
 * them, picks the page and refills the card; a clicked row goes by its index to openAccount, which
 * pushes the form. The form sends its inputs to the model, and the model's signals and the sync
 * status lead back to its refresh, which redraws from the model. Both constructors fill in their
 * state last, because that step uses the widgets made before it.
 */
#include "Screens/Bank/BankAccountsScreen.hpp"

#include <QAction>
#include <QHideEvent>
#include <QMetaObject>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "App/BackgroundCall.hpp"
#include "App/LiveQuery.hpp"
#include "Screens/Bank/BankEnvironment.hpp"
#include "Screens/Bank/BankScreens.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Sync/SyncEngine.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/BrevantoSegmentedControl.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/ListRow.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/WindowCommands.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;

namespace {

// Type badge first, then source badge, both children of the returned box and deleted with it. The
// box itself starts without a parent, so the caller has to place it in a widget.
QWidget* badges(const BankAccountRecord& account) {
    using ui::layout::Aligned, ui::layout::Gap, ui::layout::Row;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    auto* box = new QWidget;
    std::vector<ui::layout::BoxItem> items{Gap(Spacing::xs)};
    for (const BankRowBadge& badge : {BankAccountTexts::typeBadge(account), BankAccountTexts::sourceBadge(account)})
        items.emplace_back(Aligned(new ui::StatusBadge(badge.label, badge.tone, box), Qt::AlignVCenter));
    Row{std::move(items)}.attachTo(box);
    return box;
}

}  // namespace

// Both pages are built once and only switched afterwards, so the refresh action and the card's
// column stay valid for the screen's whole life.
BankAccountsScreen::BankAccountsScreen(const BankEnvironment& environment, Navigator& navigator, QWidget* parent)
    : QWidget(parent), environment_(environment), navigator_(navigator) {
    using ui::layout::Bind, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Stretch;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    setWindowTitle(QStringLiteral("Rekeningen"));
    ui::applyBrevantoScreenBackground(this);
    pages_ = new QStackedWidget(this);
    empty_ = new QWidget(pages_);
    Column{Margins(Spacing::nestedInset), Stretch,
           new ui::EmptyState(QStringLiteral("Geen bankrekeningen"), ui::BrevantoIcon::bank,
                              QStringLiteral("Koppel je zakelijke rekening of importeer een bankafschrift om "
                                             "rekeningen hier te beheren."),
                              std::nullopt, empty_),
           Stretch}
        .attachTo(empty_);
    pages_->addWidget(empty_);
    listPage_ = new QWidget(pages_);
    // Bind keeps the column's layout in listColumn_, where showAccounts later adds the card.
    Column{Bind(&listColumn_), Margins(Spacing::md), Gap(Spacing::sm)}.attachTo(listPage_);
    pages_->addWidget(listPage_);
    Column{pages_}.attachTo(this);

    // The list's refresh: one sync pass (not on the empty state).
    refresh_ = ui::addRefreshAction(listPage_);
    ui::offerActionsAsContextMenu(listPage_);
    connect(refresh_, &QAction::triggered, this, &BankAccountsScreen::refresh);
    // Sets a defined state before any query has answered: no accounts gives the empty page, a
    // disabled refresh and a card without rows. It uses pages_, listColumn_ and refresh_, so it
    // must follow all three.
    showAccounts({});
}

// Ends the query while the members its callback fills still exist. The header only declares
// LiveQuery, so the delete has to stand here, where the full type is included. After a hide the
// pointer is null and the delete does nothing.
BankAccountsScreen::~BankAccountsScreen() {
    delete observation_;
}

bool BankAccountsScreen::showsEmptyState() const { return pages_->currentWidget() == empty_; }

// Starts observing when the application shows the screen. Spontaneous events come from the window
// system, such as a restore after minimising, and leave the query as it is. A running query is
// kept too, so two never run side by side.
void BankAccountsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || observation_) return;
    observation_ = startLiveQuery<std::vector<BankAccountRecord>>(
        this, environment_.bank(), [](const BankRepository& bank) { return bank.observeAccounts(); },
        [this](std::vector<BankAccountRecord> accounts) { showAccounts(std::move(accounts)); });
}

// Stops observing when the application hides the screen. accounts_ keeps its last rows until the
// query started by the next showEvent answers.
void BankAccountsScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    delete observation_;
    // Without this the next showEvent would take the deleted query for a running one and start
    // none.
    observation_ = nullptr;
}

void BankAccountsScreen::showAccounts(std::vector<BankAccountRecord> accounts) {
    accounts_ = std::move(accounts);
    pages_->setCurrentWidget(accounts_.empty() ? empty_ : listPage_);
    // A reload that lands during a sync pass must not enable the action early: with 3 accounts and
    // refreshing_ true it stays disabled until the pass ends.
    refresh_->setEnabled(!accounts_.empty() && !refreshing_);
    // The card makes a row when it comes into view.
    std::vector<ui::BrevantoListCard::Item> items;
    for (std::size_t i = 0; i < accounts_.size(); ++i) {
        // The row is made later, so the function holds its own copy of the account instead of a
        // reference into accounts_, which the next reload replaces.
        items.push_back({QString::fromStdString(accounts_[i].id), [this, account = accounts_[i], i]() -> QWidget* {
                             auto* content = new ui::ListRow(
                                 ui::ListRowText{BankAccountTexts::listTitle(account),
                                                 account.iban ? std::optional<QString>(QString::fromStdString(*account.iban))
                                                              : std::nullopt,
                                                 std::nullopt},
                                 badges(account));
                             content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
                             auto* row = new ui::BrevantoListRow(ui::BrevantoTokens::Spacing::listRowH, false, true, content);
                             row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
                             row->setAccessibleName(BankAccountTexts::listTitle(account));
                             connect(row, &ui::BrevantoListRow::clicked, this, [this, i] { openAccount(i); });
                             return row;
                         }});
    }
    // The first call, from the constructor, makes the card; later calls refill that same card, so
    // the column never gets a second one.
    if (!card_) {
        card_ = new ui::BrevantoListCard(std::move(items), false, listPage_);
        listColumn_->addWidget(card_);
    } else {
        card_->setItems(std::move(items));
    }
}

// Does nothing for an index past the end: with 3 accounts, 0 to 2 open a form and 3 returns. The
// form gets its own copy of the record, so a reload of the list does not change what is being
// edited.
void BankAccountsScreen::openAccount(std::size_t index) {
    if (index >= accounts_.size()) return;
    const BankAccountRecord account = accounts_[index];
    navigator_.push(this, new BankAccountEditScreen(environment_, account),
                    BankAccountTexts::editTitle(account).toStdString());
}

// Starts a sync pass, unless one is running or the list is empty. The disabled action already
// covers both cases, but this method is public and can be called without it.
void BankAccountsScreen::refresh() {
    if (refreshing_ || accounts_.empty()) return;
    refreshing_ = true;
    refresh_->setEnabled(false);
    // The pass may end after the screen is destroyed; the QPointer is then null and the callback
    // touches no members. New rows do not come through here but through the live query.
    environment_.syncNow([screen = QPointer<BankAccountsScreen>(this)] {
        if (!screen) return;
        screen->refreshing_ = false;
        // The list may have become empty during the pass, so the action comes back only if there
        // are still accounts.
        screen->refresh_->setEnabled(!screen->accounts_.empty());
    });
}

BankAccountEditScreen::BankAccountEditScreen(const BankEnvironment& environment, BankAccountRecord account, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<BankAccountEditModel>(environment, std::move(account))),
      environment_(environment) {
    // The constructor's `account` has been moved from, so the rest of the form reads the model's
    // record.
    const BankAccountRecord& shown = model_->account();
    setWindowTitle(BankAccountTexts::editTitle(shown));
    ui::applyBrevantoScreenBackground(this);
    using ui::layout::Bind, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Stretch, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;

    // Toolbar: "Opslaan", or progress while saving.
    auto* toolbar = new QWidget(this);
    spinner_ = new ui::ActivitySpinner(16, toolbar);
    save_ = new ui::BrevantoButton(QStringLiteral("Opslaan"), ui::ButtonTreatment::primaryCompact, toolbar);
    connect(save_, &QAbstractButton::clicked, this, [this] { model_->save(); });

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // An unfilled viewport lets the screen's own background show through.
    scroll->viewport()->setAutoFillBackground(false);
    form_ = new QWidget(scroll);
    offlineAlert_ = new ui::BrevantoAlert(ui::SemanticTone::warn, QStringLiteral("Offline"),
                                          QStringLiteral("Rekeningen kun je alleen online wijzigen."), std::nullopt,
                                          false, form_);

    auto* facts = new ui::SettingsGroup(false);
    if (shown.iban) {
        auto* iban = new ui::LabeledRow(QStringLiteral("IBAN"),
                                        new ui::LabeledValueText(ui::BrevantoFormat::iban(QString::fromStdString(*shown.iban))));
        ui::applySettingsRowShape(iban);
        facts->addRow(iban);
    }
    // Only the exact value "bunq" reads as "Bunq"; another source, or none, reads as "Import".
    auto* source = new ui::LabeledRow(
        QStringLiteral("Bron"),
        new ui::LabeledValueText(shown.source && *shown.source == "bunq" ? QStringLiteral("Bunq") : QStringLiteral("Import")));
    ui::applySettingsRowShape(source);
    facts->addRow(source);

    auto* nameGroup = new ui::SettingsGroup(false);
    // With the name emptied the field shows the IBAN as its placeholder, or nothing for an account
    // without one.
    name_ = new ui::SettingsFieldRow(QStringLiteral("Naam"), {.text = model_->name(), .placeholder = shown.iban ? QString::fromStdString(*shown.iban) : QString()});
    nameGroup->addRow(name_);
    connect(name_, &ui::SettingsFieldRow::textEdited, this, [this](const QString& text) { model_->setName(text); });

    auto* typeBox = new QWidget;
    // Each pair is a label and its value: "Privé" is shown, "prive" without the accent goes to the
    // model, and refresh compares with that same value.
    type_ = new ui::BrevantoSegmentedControl(
        {{QStringLiteral("Zakelijk"), QStringLiteral("zakelijk")}, {QStringLiteral("Privé"), QStringLiteral("prive")}},
        model_->type(), ui::BrevantoSegmentedControlStyle::content, typeBox);
    type_->setAccessibleName(QStringLiteral("Type"));
    type_->setMinimumWidth(type_->sizeHint().width() + 48);
    type_->setMaximumWidth(360);
    privateNote_ = ui::wrappedLabel(
        QStringLiteral("Let op: alle transacties van deze rekening worden als privé gecategoriseerd."), Style::caption,
        Colors::warnFg, typeBox);
    connect(type_, &ui::BrevantoSegmentedControl::selectionChanged, this,
            [this](const QVariant& value) { model_->setType(value.toString()); });

    Column{Gap(Spacing::sm), type_, privateNote_}.attachTo(typeBox);
    ui::applySettingsRowShape(typeBox);
    Row{Margins(Spacing::md, Spacing::sm, Spacing::md, Spacing::none), Gap(Spacing::sm), Stretch, spinner_, save_}
        .attachTo(toolbar);
    Column{
        Bind(&column_),
        Margins(Spacing::md),
        Gap(Spacing::lg),
        offlineAlert_,
        ui::makeBrevantoSection(QStringLiteral("Rekening"), facts),
        ui::makeBrevantoSection(QStringLiteral("Naam"), nameGroup),
        ui::makeBrevantoSection(QStringLiteral("Type"), typeBox),
        Stretch,
    }.attachTo(form_);
    // The form's layout must be attached before this call, or the scroll area would not show the
    // form properly.
    scroll->setWidget(form_);
    Column{toolbar, Stretched(scroll)}.attachTo(this);

    connect(model_.get(), &BankAccountEditModel::changed, this, &BankAccountEditScreen::refresh);
    // A form that stands in no navigation stack stays where it is after saving.
    connect(model_.get(), &BankAccountEditModel::saved, this, [this] {
        if (auto* stack = NavigationStack::of(this)) stack->pop();
    });
    environment_.onSyncStatusChanged(this, [this](const SyncDisplayStatus&, const SyncDisplayStatus&) { refresh(); });
    // Gives the spinner, the alerts, the private note and the save button their first state; until
    // here nothing has set their visibility.
    refresh();
}

BankAccountEditScreen::~BankAccountEditScreen() = default;

// Redraws from the model and can run at any moment, after a model change as well as after a change
// of the sync status. It writes nothing back to the model, so it cannot set off another round.
void BankAccountEditScreen::refresh() {
    offlineAlert_->setVisible(model_->isOffline());
    // The alert is rebuilt only when the message differs from the one drawn; a repeated call with
    // the same text keeps the same widget.
    if (model_->errorMessage() != shownError_) {
        if (errorAlert_) {
            // deleteLater waits for the event loop, so the old alert is hidden first and does not
            // stand beside its replacement.
            errorAlert_->hide();
            errorAlert_->deleteLater();
            errorAlert_ = nullptr;
        }
        if (model_->errorMessage())
            errorAlert_ = new ui::BrevantoAlert(ui::SemanticTone::danger, *model_->errorMessage(), std::nullopt,
                                                std::nullopt, false, form_);
        if (errorAlert_) column_->insertWidget(1, errorAlert_);
        shownError_ = model_->errorMessage();
    }
    privateNote_->setVisible(model_->type() == QStringLiteral("prive"));
    // Locks the inputs during the call. The toolbar lies outside form_, so the spinner is not
    // greyed out with it.
    form_->setEnabled(!model_->isSaving());
    save_->setVisible(!model_->isSaving());
    spinner_->setVisible(model_->isSaving());
    // Saving needs no test here, as the button is hidden then. Online, switching from "zakelijk"
    // to "prive" enables it; emptying the name alone does not.
    save_->setEnabled(model_->hasChanges() && !model_->isOffline());
}

QWidget* makeBankAccountsScreen(const BankEnvironment& environment, Navigator& navigator) {
    return new BankAccountsScreen(environment, navigator);
}

}  // namespace brevanto
