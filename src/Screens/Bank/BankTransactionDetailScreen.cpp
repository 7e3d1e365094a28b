#include "Screens/Bank/BankTransactionDetailScreen.hpp"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Screens/Bank/BankEnvironment.hpp"
#include "Screens/Bank/BankRows.hpp"
#include "Screens/Bank/BankScreens.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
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
#include "UI/SectionHeader.hpp"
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
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QWidget* row(const QString& label, QWidget* value) {
    auto* labeled = new ui::LabeledRow(label, value);
    ui::applySettingsRowShape(labeled);
    return labeled;
}

QWidget* note(const QString& text, Style style, const ui::ColorToken& color) {
    auto* label = ui::wrappedLabel(text, style, color, nullptr);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* progressLine(const QString& text) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new ui::ActivitySpinner(14, line));
    layout->addWidget(new ui::TokenLabel(text, Style::bodyMd, Colors::fgMuted, line));
    layout->addStretch(1);
    return line;
}

QWidget* stack(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return box;
}

}  // namespace

BankTransactionDetailScreen::BankTransactionDetailScreen(BankEnvironment& environment,
                                                         BankTransactionRecord transaction, TimerFactory timers,
                                                         QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<BankTransactionDetailModel>(environment, std::move(transaction), std::move(timers))),
      environment_(environment) {
    setObjectName(QStringLiteral("bankTransactionDetail"));
    ui::applyBrevantoScreenBackground(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(16);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    facts_ = new QWidget(body);
    new QVBoxLayout(facts_);
    facts_->layout()->setContentsMargins(0, 0, 0, 0);
    facts_->layout()->setSpacing(16);
    column_->addWidget(facts_);

    // The search field stays while the rest is rebuilt, so typing keeps its focus.
    auto* searchBox = stack(body);
    searchColumn_ = static_cast<QVBoxLayout*>(searchBox->layout());
    search_ = new ui::BrevantoTextField(std::nullopt, QString(), QStringLiteral("Zoek op factuurnummer of klant…"),
                                        std::nullopt, std::nullopt, searchBox);
    search_->setAccessibleName(QStringLiteral("Zoek een factuur om te koppelen"));
    searchColumn_->addWidget(search_);
    connect(search_, &ui::BrevantoTextField::textChanged, this,
            [this](const QString& text) { model_->setSearchQuery(text); });
    search_Section_ = ui::makeBrevantoSection(QStringLiteral("Handmatig koppelen"), searchBox, body);
    column_->addWidget(search_Section_);

    category_ = new QWidget(body);
    new QVBoxLayout(category_);
    category_->layout()->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(category_);
    column_->addStretch(1);

    connect(model_.get(), &BankTransactionDetailModel::changed, this, &BankTransactionDetailScreen::rebuild);
    connect(model_.get(), &BankTransactionDetailModel::actionFailed, this, &BankTransactionDetailScreen::showError);
    connect(model_.get(), &BankTransactionDetailModel::dismissRequested, this, &BankTransactionDetailScreen::close);
    connect(&environment_, &BankEnvironment::syncStatusChanged, this, &BankTransactionDetailScreen::rebuild);
    rebuild();
}

BankTransactionDetailScreen::~BankTransactionDetailScreen() {
    if (box_) box_->deleteLater();
}

void BankTransactionDetailScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) model_->start();
}

void BankTransactionDetailScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) model_->stop();
}

void BankTransactionDetailScreen::close() {
    if (auto* stack = NavigationStack::of(this)) stack->pop();
}

namespace {
void replaceChildren(QWidget* host, const std::vector<QWidget*>& children) {
    auto* layout = host->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (QWidget* child : children) layout->addWidget(child);
}
}  // namespace

void BankTransactionDetailScreen::rebuild() {
    setWindowTitle(model_->title());
    const auto& shown = model_->shownRecord();
    std::vector<QWidget*> facts{ui::makeBrevantoSection(QStringLiteral("Transactie"), transactionSection()),
                                ui::makeBrevantoSection(QStringLiteral("Koppeling"), linkSection())};
    if (shown.category && *shown.category == "zakelijk" && !model_->isMatched())
        facts.push_back(new ui::BrevantoAlert(
            ui::SemanticTone::warn, QStringLiteral("Geen gekoppelde factuur"),
            QStringLiteral("Deze transactie is zakelijk maar heeft geen gekoppelde factuur. Koppel een factuur om "
                           "BTW-problemen te voorkomen."),
            std::nullopt, false));
    facts.push_back(ui::makeBrevantoSection(QStringLiteral("Acties"), actionsSection()));
    replaceChildren(facts_, facts);

    search_Section_->setVisible(!model_->isMatched());
    search_->setEnabled(!model_->isOffline());
    if (results_) {
        results_->hide();
        results_->deleteLater();
    }
    results_ = resultsView();
    searchColumn_->addWidget(results_);

    replaceChildren(category_, {ui::makeBrevantoSection(QStringLiteral("Categoriseer"), categorySection())});
    if (box_ && box_->property("ignoreBox").toBool()) box_->setText(model_->ignoreConfirmationTitle());
}

QWidget* BankTransactionDetailScreen::transactionSection() {
    const auto& shown = model_->shownRecord();
    auto* group = new ui::SettingsGroup(false);
    if (const auto moment = ui::BrevantoFormat::parseWireDate(shown.transactionDate))
        group->addRow(row(QStringLiteral("Datum"), new ui::LabeledValueText(ui::BrevantoFormat::shortDate(*moment))));
    const bool incoming = model_->isIncoming();
    group->addRow(row(QStringLiteral("Bedrag"),
                      new ui::AmountText(shown.amountCents, true,
                                         incoming ? ui::AmountText::Tone::positive : ui::AmountText::Tone::neutral,
                                         ui::AmountText::Size::regular,
                                         incoming ? ui::AmountText::Sign::positive : ui::AmountText::Sign::negative)));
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
    auto* box = stack(nullptr);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    const bool offline = model_->isOffline();
    if (model_->isWorking()) {
        column->addWidget(progressLine(QStringLiteral("Bezig…")));
    } else if (model_->isMatched()) {
        auto* unlink = new ui::BrevantoButton(QStringLiteral("Ontkoppelen"), ui::ButtonTreatment::destructive, box);
        unlink->setIcon(ui::brevantoIcon(ui::BrevantoIcon::unlink));
        unlink->setObjectName(QStringLiteral("unlinkButton"));
        unlink->setEnabled(!offline);
        connect(unlink, &QAbstractButton::clicked, this, &BankTransactionDetailScreen::confirmUnmatch);
        column->addWidget(unlink, 0, Qt::AlignLeft);
    } else if (model_->isLoadingSuggestion()) {
        column->addWidget(progressLine(QStringLiteral("Suggestie laden…")));
    } else if (model_->hasLinkableSuggestion()) {
        auto* link = new ui::BrevantoButton(model_->linkButtonTitle(), ui::ButtonTreatment::primary, box);
        link->setIcon(ui::brevantoIcon(ui::BrevantoIcon::link));
        link->setObjectName(QStringLiteral("linkButton"));
        link->setEnabled(!offline);
        connect(link, &QAbstractButton::clicked, this, &BankTransactionDetailScreen::confirmMatch);
        column->addWidget(link, 0, Qt::AlignLeft);
    } else if (model_->suggestionError()) {
        column->addWidget(note(*model_->suggestionError(), Style::bodySm, Colors::fg));
    } else {
        column->addWidget(note(QStringLiteral("Geen suggestie beschikbaar."), Style::bodySm, Colors::fgMuted));
    }
    if (offline) column->addWidget(note(BankTransactionDetailModel::linkOfflineText, Style::bodySm, Colors::fgMuted));
    return box;
}

QWidget* BankTransactionDetailScreen::resultsView() {
    const auto& results = model_->searchResults();
    if (results.empty()) {
        auto* empty = new QWidget;
        auto* layout = new QVBoxLayout(empty);
        layout->setContentsMargins(12, 0, 12, 0);
        const bool searched = !model_->searchQuery().trimmed().isEmpty();
        if (searched) layout->addWidget(note(QStringLiteral("Geen facturen gevonden."), Style::bodySm, Colors::fgMuted));
        empty->setVisible(searched);
        return empty;
    }
    std::vector<ui::BrevantoListCard::Item> items;
    for (const auto& result : results) {
        auto* amount = new ui::AmountText(result.totalCents, false, ui::AmountText::Tone::automatic,
                                          ui::AmountText::Size::regular, ui::AmountText::Sign::none);
        auto* content = new ui::ListRow(
            ui::ListRowText{q(result.invoiceNumber),
                            result.customerName ? std::optional<QString>(q(*result.customerName)) : std::nullopt},
            amount);
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* listRow = new ui::BrevantoListRow(12, false, true, content);
        listRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        listRow->setEnabled(!model_->isWorking());
        listRow->setAccessibleName(q(result.invoiceNumber));
        connect(listRow, &ui::BrevantoListRow::clicked, this, [this, id = result.id, type = result.type] {
            model_->linkSearchResult(id, type);
        });
        items.push_back({q(result.id), listRow});
    }
    return new ui::BrevantoListCard(std::move(items), true);
}

QWidget* BankTransactionDetailScreen::categorySection() {
    auto* box = stack(nullptr);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    const bool offline = model_->isOffline();
    const auto& category = model_->shownRecord().category;
    struct Choice {
        const char* value;
        QString label;
        ui::BrevantoIcon icon;
    };
    for (const Choice& choice : {Choice{"zakelijk", QStringLiteral("Zakelijk"), ui::BrevantoIcon::briefcase},
                                 Choice{"prive", QStringLiteral("Privé"), ui::BrevantoIcon::house}}) {
        const bool selected = category && *category == choice.value;
        auto* button = new ui::BrevantoButton(
            choice.label, selected ? ui::ButtonTreatment::primary : ui::ButtonTreatment::secondary, box);
        button->setIcon(ui::brevantoIcon(choice.icon));
        button->setCheckable(true);
        button->setChecked(selected);
        button->setEnabled(!model_->isWorking() && !offline);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &QAbstractButton::clicked, this,
                [this, value = std::string(choice.value)] { model_->categorize(value); });
        column->addWidget(button);
    }
    if (const auto name = model_->ignoreCounterparty()) {
        auto* ignore = new ui::BrevantoButton(QStringLiteral("Altijd negeren voor ") + *name,
                                              ui::ButtonTreatment::ghost, box);
        ignore->setObjectName(QStringLiteral("ignoreButton"));
        ignore->setEnabled(!model_->isWorking() && !offline);
        connect(ignore, &QAbstractButton::clicked, this, &BankTransactionDetailScreen::confirmIgnore);
        column->addWidget(ignore, 0, Qt::AlignLeft);
    }
    if (offline) {
        auto* offlineNote = note(BankTransactionDetailModel::categorizeFailedText, Style::caption, Colors::fgMuted);
        offlineNote->setContentsMargins(12, 0, 12, 0);
        column->addWidget(offlineNote);
    }
    return box;
}

void BankTransactionDetailScreen::showBox(QMessageBox* box) {
    if (box_) {
        box_->disconnect(this);
        box_->close();
        box_->deleteLater();
    }
    box_ = box;
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void BankTransactionDetailScreen::confirmMatch() {
    auto* box = ui::plainMessageBox(QMessageBox::Question, QStringLiteral("Koppeling bevestigen?"),
                                    QStringLiteral("Koppeling bevestigen?"), QMessageBox::NoButton, this);
    if (const auto message = model_->matchConfirmationMessage()) ui::setPlainInformativeText(box, *message);
    QPushButton* link = box->addButton(QStringLiteral("Koppelen"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    connect(link, &QPushButton::clicked, this, [this] { model_->match(); });
    showBox(box);
}

void BankTransactionDetailScreen::confirmUnmatch() {
    auto* box = ui::plainMessageBox(QMessageBox::Warning, QStringLiteral("Koppeling verwijderen?"),
                                    QStringLiteral("Koppeling verwijderen?"), QMessageBox::NoButton, this);
    ui::setPlainInformativeText(box, QStringLiteral("De koppeling met de factuur of bon wordt verwijderd."));
    QPushButton* unlink = box->addButton(QStringLiteral("Ontkoppelen"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    connect(unlink, &QPushButton::clicked, this, [this] { model_->unmatch(); });
    showBox(box);
}

void BankTransactionDetailScreen::confirmIgnore() {
    const QString title = model_->ignoreConfirmationTitle();
    auto* box = ui::plainMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    box->setProperty("ignoreBox", true);
    ui::setPlainInformativeText(
        box, QStringLiteral("Deze en toekomstige transacties van deze tegenpartij worden automatisch genegeerd."));
    QPushButton* ignore = box->addButton(QStringLiteral("Altijd negeren"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
    connect(ignore, &QPushButton::clicked, this, [this] { model_->alwaysIgnore(); });
    showBox(box);
}

void BankTransactionDetailScreen::showError() {
    auto* box = ui::plainMessageBox(QMessageBox::Critical, QStringLiteral("Fout"), QStringLiteral("Fout"),
                                    QMessageBox::NoButton, this);
    ui::setPlainInformativeText(box, model_->actionError().value_or(QString()));
    box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    // However the alert closes, the error goes with it.
    connect(box, &QMessageBox::finished, this, [this] { model_->clearActionError(); });
    showBox(box);
}

QString bankTransactionDetailTitle(const BankTransactionRecord& record) {
    return record.counterpartyName ? QString::fromStdString(*record.counterpartyName) : QStringLiteral("Transactie");
}

QWidget* makeBankTransactionDetailScreen(BankEnvironment& environment, const BankTransactionRecord& record) {
    return new BankTransactionDetailScreen(environment, record);
}

}  // namespace brevanto
