/*
 * Draws one bank transaction with its link, the actions on it, a manual invoice search and the
 * category choice. The screen keeps no copy of the data: input goes to the model, the model
 * answers with changed, and showRecord reads everything again and hands each section slot a list
 * of values plus a function that builds the section. Showing the screen starts the model and
 * hiding it stops it. Linking a suggestion, unlinking and always-ignore first pass through a
 * message box, while a search result and a category go straight to the model. One box is held at a
 * time, in box_, and errors use it too.
 */
#include "Screens/Bank/BankTransactionDetailScreen.hpp"

#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>

#include "Screens/Bank/BankEnvironment.hpp"
#include "Screens/Bank/BankRows.hpp"
#include "Screens/Bank/BankScreens.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "UI/OpeningRow.hpp"
#include "UI/AmountText.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoIconView.hpp"
#include "UI/BrevantoListCard.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FormFields.hpp"
#include "UI/ListRow.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SectionSlot.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/QtText.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;

namespace {


// A plain value in the body style, aligned to the trailing edge.
QWidget* bodyValue(const QString& text) {
    auto* label = new ui::TokenLabel(text, Style::bodySm, Colors::fg);
    // Bank descriptions are free text. Without PlainText, Qt guesses the format, and a value such
    // as "<b>x</b>" would show as bold instead of as it was written.
    label->setTextFormat(Qt::PlainText);
    // References can be long runs without a space, so a break inside a word keeps them within the
    // width; the screen has no horizontal scroll bar.
    label->setBreaksAnywhere(true);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QWidget* row(const QString& label, QWidget* value) {
    auto* labeled = new ui::LabeledRow(label, value);
    ui::applySettingsRowShape(labeled);
    return labeled;
}

QWidget* note(const QString& text, Style style, const ui::ColorToken& color) {
    // No parent is given: the layout the note is put into adopts it. The text may come from the
    // model, as suggestionError does, so it is shown as plain text too.
    auto* label = ui::wrappedLabel(text, style, color, nullptr);
    label->setTextFormat(Qt::PlainText);
    label->setBreaksAnywhere(true);
    return label;
}

QWidget* progressLine(const QString& text) {
    using ui::layout::Gap, ui::layout::Row, ui::layout::Stretch;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    auto* line = new QWidget;
    // The closing Stretch takes the spare width, which keeps spinner and text together at the
    // left.
    Row{Gap(Spacing::sm), new ui::ActivitySpinner(14, line),
        new ui::TokenLabel(text, Style::bodyMd, Colors::fgMuted, line), Stretch}
        .attachTo(line);
    return line;
}

// The items one below the other, a small gap apart, in a box of their own.
QWidget* stacked(std::vector<ui::layout::BoxItem> items) {
    using ui::layout::Column, ui::layout::Gap;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    // The list is taken by value, so the gap goes into this function's own copy. It comes first,
    // as in the other layouts here, and callers pass only their widgets.
    items.insert(items.begin(), Gap(Spacing::sm));
    auto* box = new QWidget;
    Column{std::move(items)}.attachTo(box);
    return box;
}

// A value as part of what a section shows: present (and what), or not there.
QString presence(const std::optional<std::string>& value) {
    // The sign keeps a missing value apart from every present one: missing gives "-", an empty
    // text gives "+", and a text that is itself "-" gives "+-". Without it, a description changing
    // from missing to "-" would leave the list the same.
    return value ? QStringLiteral("+") + q(*value) : QStringLiteral("-");
}

}  // namespace

BankTransactionDetailScreen::BankTransactionDetailScreen(const BankEnvironment& environment,
                                                         BankTransactionRecord transaction, TimerFactory timers,
                                                         QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<BankTransactionDetailModel>(environment, std::move(transaction), std::move(timers))),
      environment_(environment) {
    using ui::layout::Bind, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Stretch;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    setObjectName(QStringLiteral("bankTransactionDetail"));
    ui::applyBrevantoScreenBackground(this);
    auto* scroll = new QScrollArea(this);
    // The body follows the width of the viewport, so labels wrap there instead of making the
    // content wider.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always present keeps the viewport the same width when sections grow or shrink,
    // so text does not wrap anew just because the content became taller than the screen.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);

    // The slots are made once and stay in the layout; showRecord only changes what they hold. That
    // keeps the order of the sections fixed, whichever of them is refreshed.
    transaction_ = new ui::SectionSlot(body);
    link_ = new ui::SectionSlot(body);
    // The warning has fixed text, so it is built once and only shown or hidden by showRecord.
    warning_ = new ui::BrevantoAlert(
        ui::SemanticTone::warn, QStringLiteral("Geen gekoppelde factuur"),
        QStringLiteral("Deze transactie is zakelijk maar heeft geen gekoppelde factuur. Koppel een factuur om "
                       "BTW-problemen te voorkomen."),
        std::nullopt, false, body);
    actions_ = new ui::SectionSlot(body);
    // The search field stays while the results change, so typing keeps its focus.
    search_ = new ui::BrevantoTextField(std::nullopt, QString(), QStringLiteral("Zoek op factuurnummer of klant…"),
                                        std::nullopt, std::nullopt);
    search_->setAccessibleName(QStringLiteral("Zoek een factuur om te koppelen"));
    // Keyboard focus lands on the inner input, not on the field around it, so the input needs the
    // name as well for a screen reader to speak it. input() may return null, hence the test.
    if (QWidget* input = search_->input()) input->setAccessibleName(QStringLiteral("Zoek een factuur om te koppelen"));
    // Every edit goes to the model, blank text included. The answer comes back through changed,
    // which refreshes the results below the field and leaves the field's own text alone.
    connect(search_, &ui::BrevantoTextField::textChanged, this,
            [this](const QString& text) { model_->setSearchQuery(text); });
    results_ = new ui::SectionSlot;
    // Down in the field goes to the results, Tab after it too.
    if (QWidget* input = search_->input()) ui::downToRows(input, results_);
    search_Section_ = ui::makeBrevantoSection(QStringLiteral("Handmatig koppelen"), stacked({search_, results_}), body);
    category_ = new ui::SectionSlot(body);

    // The order here is the order on screen. The Stretch at the end takes the height left over, so
    // a short record stays at the top.
    Column{Margins(Spacing::md), Gap(Spacing::lg), transaction_, link_, warning_, actions_, search_Section_, category_,
           Stretch}
        .attachTo(body);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    Column{scroll}.attachTo(this);

    connect(model_.get(), &BankTransactionDetailModel::changed, this, &BankTransactionDetailScreen::showRecord);
    connect(model_.get(), &BankTransactionDetailModel::actionFailed, this, &BankTransactionDetailScreen::showError);
    connect(model_.get(), &BankTransactionDetailModel::dismissRequested, this, &BankTransactionDetailScreen::close);
    // The two statuses are ignored, because showRecord asks the model again whether it is offline.
    // Going on or offline thus updates buttons and notes even when the transaction itself has not
    // changed.
    environment_.onSyncStatusChanged(this, [this](const SyncDisplayStatus&, const SyncDisplayStatus&) { showRecord(); });
    // This comes last because showRecord uses all the slots, the warning and the search field,
    // which must exist by then. It fills the screen with the record it was opened with, before
    // start() has been called.
    showRecord();
}

BankTransactionDetailScreen::~BankTransactionDetailScreen() {
    // A box can still be open when the screen goes. deleteLater waits for the event loop, so a box
    // that is in the middle of delivering a signal is not destroyed under its own feet.
    if (box_) box_->deleteLater();
}

void BankTransactionDetailScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Only a show made by the application starts the model; hideEvent uses the same
    // test, so start and stop stay paired.
    if (!event->spontaneous()) model_->start();
}

void BankTransactionDetailScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) model_->stop();
}

void BankTransactionDetailScreen::close() {
    // Outside a navigation stack there is nothing to pop and the request has no effect. This
    // function hides QWidget::close, so the model's dismissRequested leads here and not to closing
    // a window.
    if (auto* stack = NavigationStack::of(this)) stack->pop();
}

// The single refresh path, run for every change of the model or the sync status, so it must be
// cheap to repeat and must not call a model action. Each list below has to name the values its
// builder reads; a value left out could change without the list showing it.
void BankTransactionDetailScreen::showRecord() {
    setWindowTitle(model_->title());
    const auto& shown = model_->shownRecord();
    const bool offline = model_->isOffline();
    const bool working = model_->isWorking();

    transaction_->setShape(
        QStringList{q(shown.transactionDate), QString::number(shown.amountCents), q(shown.direction),
                    presence(shown.counterpartyName), presence(shown.counterpartyIban), presence(shown.description)},
        [this] { return ui::makeBrevantoSection(QStringLiteral("Transactie"), transactionSection()); });
    // The label is listed beside the ids because it is loaded separately: the ids can be there
    // while the label is still "…", and its arrival has to count as a change. The badge is
    // represented by its label.
    link_->setShape(QStringList{model_->matchedLabel().value_or(QStringLiteral("…")), presence(shown.matchedInvoiceId),
                                presence(shown.matchedIncomingInvoiceId), presence(shown.matchConfidence),
                                bankLinkBadge(shown).label},
                    [this] { return ui::makeBrevantoSection(QStringLiteral("Koppeling"), linkSection()); });
    // Only a row categorised as "zakelijk" gets the warning, and only while unlinked. A row
    // without a category or with "prive" does not.
    warning_->setVisible(shown.category && *shown.category == "zakelijk" && !model_->isMatched());
    // These are the conditions actionsSection chooses by, with offline added because it disables
    // the buttons and adds a note.
    actions_->setShape(QStringList{QString::number(working), QString::number(model_->isMatched()),
                                   QString::number(model_->isLoadingSuggestion()),
                                   model_->hasLinkableSuggestion() ? model_->linkButtonTitle() : QStringLiteral("-"),
                                   model_->suggestionError().value_or(QStringLiteral("-")), QString::number(offline)},
                       [this] { return ui::makeBrevantoSection(QStringLiteral("Acties"), actionsSection()); });

    search_Section_->setVisible(!model_->isMatched());
    // Offline only locks the field; its text and any results already found stay visible.
    search_->setEnabled(!offline);
    // The first entry tells whether there is a query at all. With no results, a blank query and a
    // query without hits would otherwise give the same list, although resultsView shows nothing
    // for the first and a message for the second.
    QStringList found{QString::number(!model_->searchQuery().trimmed().isEmpty())};
    for (const auto& result : model_->searchResults())
        found << q(result.id) << q(result.type) << q(result.invoiceNumber) << presence(result.customerName)
              << QString::number(result.totalCents);
    results_->setShape(found, [this] { return resultsView(); });
    for (auto* listRow : results_->findChildren<ui::BrevantoListRow*>()) listRow->setEnabled(!working);

    category_->setShape(QStringList{presence(shown.category), model_->ignoreCounterparty().value_or(QStringLiteral("-")),
                                    QString::number(offline)},
                        [this] { return ui::makeBrevantoSection(QStringLiteral("Categoriseer"), categorySection()); });
    // A running action is not in the list above, so it is applied here to the existing buttons, on
    // each refresh. This covers the two category buttons and the ignore button, which are all
    // created enabled.
    for (auto* button : category_->findChildren<ui::BrevantoButton*>()) button->setEnabled(!working && !offline);
    // The title names the counterparty, and the live row may bring another name while the question
    // is open. The property picks out that box; on the others it is unset, which reads as false,
    // so their text is left alone.
    if (box_ && box_->property("ignoreBox").toBool()) box_->setText(model_->ignoreConfirmationTitle());
}

QWidget* BankTransactionDetailScreen::transactionSection() {
    const auto& shown = model_->shownRecord();
    auto* group = new ui::SettingsGroup(false);
    // When the stored date cannot be turned into a calendar date, the row is left out rather than
    // shown with raw text.
    if (const auto day = ui::BrevantoFormat::calendarDate(shown.transactionDate))
        group->addRow(row(QStringLiteral("Datum"), new ui::LabeledValueText(*day)));
    const bool incoming = model_->isIncoming();
    // Sign and tone are set from the direction and not left to the stored number: incoming is
    // shown as positive, anything else with a minus and in the neutral tone.
    group->addRow(row(QStringLiteral("Bedrag"),
                      new ui::AmountText(shown.amountCents, {.emphasized = true, .tone = incoming ? ui::AmountText::Tone::positive : ui::AmountText::Tone::neutral, .sign = incoming ? ui::AmountText::Sign::positive : ui::AmountText::Sign::negative})));
    if (shown.counterpartyName)
        group->addRow(row(QStringLiteral("Tegenpartij"), new ui::LabeledValueText(q(*shown.counterpartyName))));
    if (shown.counterpartyIban)
        group->addRow(row(QStringLiteral("IBAN"),
                          new ui::LabeledValueText(ui::BrevantoFormat::iban(q(*shown.counterpartyIban)))));
    if (shown.description) group->addRow(row(QStringLiteral("Omschrijving"), bodyValue(q(*shown.description))));
    group->addRow(row(QStringLiteral("Richting"), bodyValue(incoming ? QStringLiteral("Inkomend") : QStringLiteral("Uitgaand"))));
    return group;
}

QWidget* BankTransactionDetailScreen::linkSection() {
    const auto& shown = model_->shownRecord();
    auto* group = new ui::SettingsGroup(false);
    const QString label = model_->matchedLabel().value_or(QStringLiteral("…"));
    const BankRowBadge badge = bankLinkBadge(shown);
    // An invoice goes before a receipt: if both ids were set, only the invoice row would show.
    // With neither, the section starts at the status, which is always there.
    if (shown.matchedInvoiceId)
        group->addRow(row(QStringLiteral("Gekoppeld aan factuur"), bodyValue(label)));
    else if (shown.matchedIncomingInvoiceId)
        group->addRow(row(QStringLiteral("Gekoppeld aan bon"), bodyValue(label)));
    group->addRow(row(QStringLiteral("Status"), new ui::StatusBadge(badge.label, badge.tone)));
    if (shown.matchConfidence)
        group->addRow(row(QStringLiteral("Zekerheid"),
                          new ui::LabeledValueText(BankTransactionDetailModel::confidenceLabel(*shown.matchConfidence))));
    return group;
}

QWidget* BankTransactionDetailScreen::actionsSection() {
    using ui::layout::Aligned;
    std::vector<ui::layout::BoxItem> items;
    const bool offline = model_->isOffline();
    // The order of the branches decides what is shown, and just one applies. A running action
    // comes first, so its progress line replaces the buttons and a second link or unlink cannot be
    // started here. A linked row comes next, so a suggestion that is still held is not offered for
    // it. An error text appears only when there is no suggestion to link.
    if (model_->isWorking()) {
        items.emplace_back(progressLine(QStringLiteral("Bezig…")));
    } else if (model_->isMatched()) {
        auto* unlink = new ui::BrevantoButton(QStringLiteral("Ontkoppelen"), ui::ButtonTreatment::destructive);
        unlink->setIcon(ui::brevantoIcon(ui::BrevantoIcon::unlink));
        unlink->setObjectName(QStringLiteral("unlinkButton"));
        unlink->setEnabled(!offline);
        connect(unlink, &QAbstractButton::clicked, this, &BankTransactionDetailScreen::confirmUnmatch);
        items.emplace_back(Aligned(unlink, Qt::AlignLeft));
    } else if (model_->isLoadingSuggestion()) {
        items.emplace_back(progressLine(QStringLiteral("Suggestie laden…")));
    } else if (model_->hasLinkableSuggestion()) {
        auto* link = new ui::BrevantoButton(model_->linkButtonTitle(), ui::ButtonTreatment::primary);
        link->setIcon(ui::brevantoIcon(ui::BrevantoIcon::link));
        link->setObjectName(QStringLiteral("linkButton"));
        // The title is cut short; a screen reader and the tooltip get it whole.
        link->setAccessibleName(model_->linkButtonFullTitle());
        link->setToolTip(ui::plainToolTip(model_->linkButtonFullTitle()));
        link->setEnabled(!offline);
        connect(link, &QAbstractButton::clicked, this, &BankTransactionDetailScreen::confirmMatch);
        items.emplace_back(Aligned(link, Qt::AlignLeft));
    } else if (model_->suggestionError()) {
        items.emplace_back(note(*model_->suggestionError(), Style::bodySm, Colors::fg));
    } else {
        items.emplace_back(note(QStringLiteral("Geen suggestie beschikbaar."), Style::bodySm, Colors::fgMuted));
    }
    // Added after whichever branch applied: an offline, linked row shows a disabled "Ontkoppelen"
    // with this note under it.
    if (offline) items.emplace_back(note(BankTransactionDetailModel::linkOfflineText, Style::bodySm, Colors::fgMuted));
    return stacked(std::move(items));
}

QWidget* BankTransactionDetailScreen::resultsView() {
    using ui::layout::Column, ui::layout::Margins;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    const auto& results = model_->searchResults();
    if (results.empty()) {
        // A null widget stands for no results area at all. Spaces alone count as no query, so "  "
        // does not bring up the message below.
        if (model_->searchQuery().trimmed().isEmpty()) return nullptr;
        auto* empty = new QWidget;
        Column{Margins(Spacing::md, Spacing::none),
               note(QStringLiteral("Geen facturen gevonden."), Style::bodySm, Colors::fgMuted)}
            .attachTo(empty);
        return empty;
    }
    std::vector<ui::BrevantoListCard::Item> items;
    for (const auto& result : results) {
        // The result is copied into the function, since the model's vector may be replaced by a
        // newer search while this function is still held. A reference into it would then dangle.
        items.push_back({q(result.id), [this, result]() -> QWidget* {
                             auto* amount = new ui::AmountText(result.totalCents);
                             auto* content = new ui::ListRow(
                                 ui::ListRowText{q(result.invoiceNumber), result.customerName
                                                                              ? std::optional<QString>(q(*result.customerName))
                                                                              : std::nullopt,
                                                 std::nullopt},
                                 amount);
                             content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
                             auto* listRow = new ui::BrevantoListRow(Spacing::listRowH, false, true, content);
                             listRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
                             // A result links by a click, Space or Return, and by a screen reader's press.
                             auto* row = new ui::OpeningRow(listRow);
                             row->setObjectName(QStringLiteral("searchResult"));
                             // The name joins the parts with commas: number "F-12" without a
                             // customer reads "Koppel F-12, " and then the amount. The customer is
                             // skipped when missing, so no empty part is spoken.
                             QStringList name{q(result.invoiceNumber)};
                             if (result.customerName) name << q(*result.customerName);
                             name << ui::AmountText::text(result.totalCents, ui::AmountText::Sign::none);
                             row->setAccessibleName(QStringLiteral("Koppel %1").arg(name.join(QStringLiteral(", "))));
                             // A row made while a link runs is locked as the others are.
                             row->setEnabled(!model_->isWorking());
                             // Id and type are copied for the same reason: the click may come long
                             // after the list was built. No question is asked first, as the user
                             // picked this invoice by hand.
                             connect(row, &ui::OpeningRow::opened, this, [this, id = result.id, type = result.type] {
                                 model_->linkSearchResult(id, type);
                             });
                             return row;
                         }});
    }
    return new ui::BrevantoListCard(std::move(items), true);
}

QWidget* BankTransactionDetailScreen::categorySection() {
    using ui::layout::Aligned;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    std::vector<ui::layout::BoxItem> items;
    const bool offline = model_->isOffline();
    const auto& category = model_->shownRecord().category;
    struct Choice {
        const char* value;
        QString label;
        ui::BrevantoIcon icon;
    };
    for (const Choice& choice : {Choice{"zakelijk", QStringLiteral("Zakelijk"), ui::BrevantoIcon::briefcase},
                                 Choice{"prive", QStringLiteral("Privé"), ui::BrevantoIcon::house}}) {
        // Without a category neither button is selected, and both get the secondary look.
        const bool selected = category && *category == choice.value;
        auto* button = new ui::BrevantoButton(
            choice.label, selected ? ui::ButtonTreatment::primary : ui::ButtonTreatment::secondary);
        button->setIcon(ui::brevantoIcon(choice.icon));
        button->setCheckable(true);
        // Set before toggled is connected. The other way round, merely building the section for a
        // "zakelijk" row would emit toggled and send that category to the server again.
        button->setChecked(selected);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Turned by whatever means (a click, Space, a screen reader's toggle action).
        connect(button, &QAbstractButton::toggled, this,
                [this, value = std::string(choice.value)] { model_->categorize(value); });
        items.emplace_back(button);
    }
    if (const auto name = model_->ignoreCounterparty()) {
        auto* ignore = new ui::BrevantoButton(BankTransactionDetailModel::ignoreButtonTitle(*name), ui::ButtonTreatment::ghost);
        ignore->setObjectName(QStringLiteral("ignoreButton"));
        // A long name is cut short; a screen reader and the tooltip get it whole.
        ignore->setAccessibleName(BankTransactionDetailModel::ignoreButtonFullTitle(*name));
        ignore->setToolTip(ui::plainToolTip(BankTransactionDetailModel::ignoreButtonFullTitle(*name)));
        connect(ignore, &QAbstractButton::clicked, this, &BankTransactionDetailScreen::confirmIgnore);
        items.emplace_back(Aligned(ignore, Qt::AlignLeft));
    }
    if (offline) {
        auto* offlineNote = note(BankTransactionDetailModel::categorizeFailedText, Style::caption, Colors::fgMuted);
        offlineNote->setContentsMargins(Spacing::md, Spacing::none, Spacing::md, Spacing::none);
        items.emplace_back(offlineNote);
    }
    return stacked(std::move(items));
}

void BankTransactionDetailScreen::holdBox(QMessageBox* box) {
    if (box_) {
        // Must come before close(). Otherwise, when a second error replaces the first, closing the
        // old box would emit finished and run clearActionError, wiping the new error from the
        // model while its box is about to open.
        box_->disconnect(this);
        box_->close();
        // close() alone does not guarantee deletion, as that depends on how the box was set up.
        // Asking twice does no harm: Qt deletes the object once.
        box_->deleteLater();
    }
    box_ = box;
}

void BankTransactionDetailScreen::showBox(QMessageBox* box) {
    holdBox(box);
    box->setTextFormat(Qt::PlainText);
    // Window modal with open() blocks input to this window but returns at once. The model keeps
    // delivering changes meanwhile, and the answer arrives by signal, so callers connect their
    // buttons before calling showBox.
    box->setWindowModality(Qt::WindowModal);
    // The box deletes itself once closed. showRecord, holdBox and the destructor test box_
    // afterwards, so it has to read as null by then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void BankTransactionDetailScreen::confirmMatch() {
    auto* box = ui::plainMessageBox(QMessageBox::Question, QStringLiteral("Koppeling bevestigen?"),
                                    QStringLiteral("Koppeling bevestigen?"), QMessageBox::NoButton, this);
    if (const auto message = model_->matchConfirmationMessage()) ui::setPlainInformativeText(box, *message);
    QPushButton* link = box->addButton(QStringLiteral("Koppelen"), QMessageBox::AcceptRole);
    // As the only button with the reject role, this is the one Escape and the window's close
    // button stand for, so leaving the box either way links nothing.
    box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    connect(link, &QPushButton::clicked, this, [this] { model_->match(); });
    showBox(box);
}

void BankTransactionDetailScreen::confirmUnmatch() {
    // The box comes from askDestructive together with its buttons, so it is only held here and
    // does not go through showBox. The unlinking is passed along as a function instead of being
    // started now.
    holdBox(ui::askDestructive(this,
                               {QStringLiteral("Koppeling verwijderen?"), QString(),
                                QStringLiteral("De koppeling met de factuur of bon wordt verwijderd."),
                                QStringLiteral("Ontkoppelen")},
                               [this] { model_->unmatch(); }));
}

void BankTransactionDetailScreen::confirmIgnore() {
    const QString title = model_->ignoreConfirmationTitle();
    QMessageBox* box = ui::askDestructive(
        this,
        {title, QString(),
         QStringLiteral("Deze en toekomstige transacties van deze tegenpartij worden automatisch genegeerd."),
         QStringLiteral("Altijd negeren")},
        [this] { model_->alwaysIgnore(); });
    // Marks the box for showRecord, which may then rewrite its title. It is set before the box is
    // held, so box_ never points to an unmarked ignore question.
    box->setProperty("ignoreBox", true);
    holdBox(box);
}

void BankTransactionDetailScreen::showError() {
    auto* box = ui::plainMessageBox(QMessageBox::Critical, QStringLiteral("Fout"), QStringLiteral("Fout"),
                                    QMessageBox::NoButton, this);
    // The text is copied into the box here, before showBox replaces an earlier one, so it does not
    // depend on the error staying in the model.
    ui::setPlainInformativeText(box, model_->actionError().value_or(QString()));
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    // However the alert closes, the error goes with it.
    connect(box, &QMessageBox::finished, this, [this] { model_->clearActionError(); });
    showBox(box);
}

// Needs only a record, so a title can be had without building the screen or its model. The
// fallback is for a missing name; a name that is present but empty is returned as it is.
QString bankTransactionDetailTitle(const BankTransactionRecord& record) {
    return record.counterpartyName ? QString::fromStdString(*record.counterpartyName) : QStringLiteral("Transactie");
}

QWidget* makeBankTransactionDetailScreen(const BankEnvironment& environment, const BankTransactionRecord& record) {
    // No parent is passed, so the caller has to place the widget under one or delete it.
    return new BankTransactionDetailScreen(environment, record);
}

}  // namespace brevanto
