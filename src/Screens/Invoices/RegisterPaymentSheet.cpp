/*
 * Builds a dialog that shows an invoice's balance, collects a payment and sends it to the server.
 * Edits go through the setters into the sheet's own fields, and registerPayment sends from those
 * fields, not from the controls. Sending runs from registerPayment through a background call to
 * finishSending, which either closes the sheet or leaves it open with an error text. One flag,
 * isSending_, blocks a second send, cancelling and closing for as long as the request runs.
 * Whenever a state that affects the controls changes, refresh derives their visibility and enabled
 * state again. makeRegisterPaymentSheet connects the sheet to the environment and must have done
 * so before a payment is sent.
 */
#include "Screens/Invoices/RegisterPaymentSheet.hpp"

#include "App/ActionErrorMessage.hpp"
#include "Domain/DecimalText.hpp"
#include "Sync/JSONCoding.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMetaObject>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "APIClient/InvoiceActionAPI.hpp"
#include "APIClient/InvoiceActionModels.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/AppEnvironment.hpp"
#include "Screens/Invoices/InvoicesEnvironment.hpp"
#include "App/BackgroundCall.hpp"
#include "App/LiveQuery.hpp"
#include "Domain/TextTrim.hpp"
#include "Persistence/OrgRepository.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/AmountText.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"

namespace brevanto {

using ui::AmountText;
using ui::TokenLabel;
using Style = ui::BrevantoTokens::Typography::Style;
namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;

namespace {

// Returns a row without a parent; the group it is added to is expected to take it over. The object
// name goes on the amount, not on the row, so a lookup by name finds the figure itself.
QWidget* balanceRow(const QString& label, std::int64_t cents, AmountText::Tone tone, const char* name) {
    auto* row = new QWidget;
    auto* amount = new AmountText(cents, {.tone = tone});
    amount->setObjectName(QString::fromLatin1(name));
    ui::layout::Row{ui::layout::Gap(Spacing::sm), new TokenLabel(label, Style::bodyMd, Colors::fg), ui::layout::Stretch,
                    amount}
        .attachTo(row);
    ui::applySettingsRowShape(row);
    return row;
}

}  // namespace

RegisterPaymentSheet::RegisterPaymentSheet(ClientSource client, std::function<void()> syncNow, std::string invoiceId,
                                           std::int64_t totalCents, std::vector<InvoicePaymentRecord> payments,
                                           const Clock& clock, QWidget* parent)
    : QDialog(parent),
      client_(std::move(client)),
      syncNow_(std::move(syncNow)),
      invoiceId_(std::move(invoiceId)),
      totalCents_(totalCents),
      payments_(std::move(payments)),
      paymentDate_(clock.now()) {
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(480, 480);
    // Without a screen a fixed size stands in for the available area. The wanted 560 by 600 is
    // first cut to that area and then raised to the minimum: on an area of 800 by 400 it becomes
    // 560 by 400 and then 560 by 480. The minimum must therefore be set before this point.
    const QSize available = screen() ? screen()->availableSize() : QSize(1280, 900);
    resize(QSize(560, 600).boundedTo(available).expandedTo(minimumSize()));
    ui::applyBrevantoScreenBackground(this);

    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch,
        ui::layout::Stretched;
    auto* scroll = ui::makeScreenScrollArea(this);
    auto* content = new QWidget;
    ui::applyBrevantoScreenBackground(content);
    form_ = new QWidget(content);
    form_->setMaximumWidth(ui::BrevantoTokens::Size::readableColumn);

    // The holder gets an empty column now, because refresh adds the error alert to this layout
    // later and would find none otherwise.
    errorHolder_ = new QWidget(form_);
    Column{Gap(Spacing::sm)}.attachTo(errorHolder_);
    offlineAlert_ = new ui::BrevantoAlert(ui::SemanticTone::warn, QStringLiteral("Offline"),
                                          QStringLiteral("Betaling registreren vereist een internetverbinding."),
                                          std::nullopt, false, form_);
    offlineAlert_->setObjectName(QStringLiteral("offlineAlert"));

    // Kept unclamped here to choose the tone, while the row shows outstandingCents. With a total
    // of 12100 and 5000 paid it is 7100 and the tone is negative; with 13000 paid it is -900, the
    // row shows 0 and the tone is neutral.
    const std::int64_t open = totalCents_ - paidCents();
    auto* balance = new ui::SettingsGroup(false);
    balance->addRow(balanceRow(QStringLiteral("Totaalbedrag"), totalCents_, AmountText::Tone::automatic, "totalAmount"));
    balance->addRow(balanceRow(QStringLiteral("Al betaald"), paidCents(), AmountText::Tone::automatic, "paidAmount"));
    balance->addRow(balanceRow(QStringLiteral("Openstaand"), outstandingCents(),
                               open >= 1 ? AmountText::Tone::negative : AmountText::Tone::neutral, "outstandingAmount"));

    auto* paymentGroup = new ui::SettingsGroup(false);
    amount_ = new ui::SettingsFieldRow(QStringLiteral("Bedrag"), {.placeholder = QStringLiteral("bijv. 1.234,56")});
    // A screen reader names the fields as their labels do.
    if (amount_->lineEdit()) amount_->lineEdit()->setAccessibleName(QStringLiteral("Bedrag"));
    connect(amount_, &ui::SettingsFieldRow::textEdited, this, &RegisterPaymentSheet::setAmountText);
    paymentGroup->addRow(amount_);
    date_ = new ui::BrevantoDateField(QStringLiteral("Datum"), paymentDate_, QStringLiteral("Kies datum"), std::nullopt,
                                      ui::dateFieldLocale(std::nullopt), clock);
    // A cleared date arrives as an empty optional and is passed over, so paymentDate_ keeps the
    // last chosen moment and a payment is sent with a day in any case.
    connect(date_, &ui::BrevantoDateField::dateChanged, this, [this](std::optional<TimePoint> moment) {
        if (moment) paymentDate_ = *moment;
    });
    paymentGroup->addRow(date_);
    std::vector<ui::SettingsSelectRow::Option> options;
    // The texts are converted with their explicit length, so the conversion does not depend on a
    // terminating zero.
    for (const auto& method : PaymentMethods::all)
        options.push_back({QString::fromUtf8(method.code.data(), static_cast<qsizetype>(method.code.size())),
                           QString::fromUtf8(method.label.data(), static_cast<qsizetype>(method.label.size()))});
    methodRow_ = new ui::SettingsSelectRow(QStringLiteral("Methode"), method_, std::move(options), false);
    connect(methodRow_, &ui::SettingsSelectRow::selectionPicked, this,
            [this](const QVariant& value) { setMethod(value.toString()); });
    paymentGroup->addRow(methodRow_);
    notesRow_ = new ui::SettingsFieldRow(QStringLiteral("Notitie"), {.placeholder = QStringLiteral("Notitie (optioneel)")});
    if (notesRow_->lineEdit()) notesRow_->lineEdit()->setAccessibleName(QStringLiteral("Notitie"));
    connect(notesRow_, &ui::SettingsFieldRow::textEdited, this, &RegisterPaymentSheet::setNotes);
    paymentGroup->addRow(notesRow_);

    // The buttons and the spinner are children of the sheet, not of form_: they stay in place
    // below the scroll area, and disabling the form does not reach them. That is why refresh sets
    // them one by one.
    cancel_ = new ui::BrevantoButton(QStringLiteral("Annuleren"), ui::ButtonTreatment::secondaryCompact, this);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    registerSpinner_ = new ui::ActivitySpinner(16, this);
    register_ = new ui::BrevantoButton(QStringLiteral("Registreren"), ui::ButtonTreatment::primaryCompact, this);
    connect(register_, &QAbstractButton::clicked, this, &RegisterPaymentSheet::registerPayment);

    Column{Gap(Spacing::lg), errorHolder_, offlineAlert_, ui::headedSection(QStringLiteral("Saldo"), {balance}),
           ui::headedSection(QStringLiteral("Betaling"), {paymentGroup}), Stretch}
        .attachTo(form_);
    Row{Margins(Spacing::lg), Gap(Spacing::sm), form_}.attachTo(content);
    scroll->setWidget(content);
    Column{Stretched(scroll),
           Row{Margins(Spacing::lg, Spacing::sm, Spacing::lg, Spacing::lg), Gap(Spacing::sm), cancel_, Stretch,
               registerSpinner_, register_}}
        .attachTo(this);
    // Must come last, as refresh touches controls from every part built above. It also brings the
    // alerts, the spinner and the register button into their starting state.
    refresh();
}

RegisterPaymentSheet::~RegisterPaymentSheet() = default;

// Keeps a pointer to the work, which must therefore still exist when a payment is sent.
// registerPayment reads both values at the moment of sending, so a call made after that has no
// effect on the request under way.
void RegisterPaymentSheet::runAsSessionWork(BackgroundWork& work, std::function<void(const QString&)> unseenFailure) {
    sessionWork_ = &work;
    unseenFailure_ = std::move(unseenFailure);
}

void RegisterPaymentSheet::reject() {
    if (isSending_) return;
    QDialog::reject();
}

// An ignored close event keeps the window open. If it were accepted, a sheet with WA_DeleteOnClose
// would be deleted in the middle of the request.
void RegisterPaymentSheet::closeEvent(QCloseEvent* event) {
    if (isSending_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Adds up the payments handed to the constructor; the list is not refreshed while the sheet is
// open. An empty list gives 0.
std::int64_t RegisterPaymentSheet::paidCents() const {
    std::int64_t sum = 0;
    for (const auto& payment : payments_) sum += payment.amountCents;
    return sum;
}

// An overpaid invoice counts as fully paid: a total of 10000 with 12000 paid gives 0, not -2000.
std::int64_t RegisterPaymentSheet::outstandingCents() const { return std::max<std::int64_t>(0, totalCents_ - paidCents()); }

// These are the same three conditions that registerPayment checks before it sends; keep the two in
// step, or the button is enabled for a call that does nothing.
bool RegisterPaymentSheet::canRegister() const {
    return !isSending_ && !offline_ && parsedAmountCents(amountText_).has_value();
}

// Serves both typing and calls from code. When the user types, the field already holds this text
// and is not written again, which leaves the editing position alone.
void RegisterPaymentSheet::setAmountText(const QString& text) {
    amountText_ = text;
    if (amount_->text() != text) amount_->setText(text);
    refresh();
}

// No refresh is needed here or in the setters for method and notes: canRegister does not depend on
// these values.
void RegisterPaymentSheet::setPaymentDate(TimePoint moment) {
    paymentDate_ = moment;
    date_->setDate(moment);
}

void RegisterPaymentSheet::setMethod(const QString& method) {
    method_ = method;
    methodRow_->setSelection(method);
}

void RegisterPaymentSheet::setNotes(const QString& notes) {
    notes_ = notes;
    if (notesRow_->text() != notes) notesRow_->setText(notes);
}

// Going offline during a request does not stop it; the alert appears and the register button stays
// disabled afterwards until the status changes back.
void RegisterPaymentSheet::setOffline(bool offline) {
    if (offline_ == offline) return;
    offline_ = offline;
    refresh();
}

void RegisterPaymentSheet::setOrgDateFormat(const std::optional<std::string>& dateFormat) {
    const auto format = dateFormat ? std::optional(QString::fromStdString(*dateFormat)) : std::nullopt;
    date_->setOrgFormat(format);
    // The month grid follows the notation too (weeks from Sunday in en-us).
    date_->setGridLocale(ui::dateFieldLocale(format));
}

// The reader works in hundredths, which for an amount in euros are cents: "1.234,56" gives 123456.
// The lower bound of 1 turns down zero.
std::optional<std::int64_t> RegisterPaymentSheet::parsedAmountCents(const QString& text) {
    return readTypedDecimal(text.toStdString(), TypedDecimalBounds{1, kTypedAmountLimitCents}).hundredths;
}

// Static, so that the landing without a screen can use it after the sheet is gone.
QString RegisterPaymentSheet::errorText(const std::exception_ptr& error) {
    return actionErrorMessage(error, ActionErrorTexts{failedText, std::nullopt, std::nullopt});
}

void RegisterPaymentSheet::registerPayment() {
    // The amount is parsed again and the conditions are checked again, because this method is
    // public and can be called without the button.
    const auto cents = parsedAmountCents(amountText_);
    if (!cents || isSending_ || offline_) return;
    // Set before refresh, so that the form and both buttons are disabled before the request
    // starts, and an early second call returns at the check above.
    isSending_ = true;
    errorMessage_.reset();
    refresh();
    PaymentBody body;
    body.amountCents = *cents;
    body.paymentDate = dayString(paymentDate_);
    body.method = method_.toStdString();
    // An empty note is left out of the body instead of being sent as an empty text.
    if (!notes_.isEmpty()) body.notes = notes_.toStdString();
    // The client is asked for at the moment of sending, so a change of client while the sheet was
    // open is taken into account. Without a source it is null.
    auto client = client_ ? client_() : nullptr;
    const std::string id = invoiceId_;
    // The call holds copies of the id and the body and does not capture the sheet, so it can go on
    // after the sheet has been deleted.
    auto call = [id, body](const SyncAPIClient& c, SessionWork session, std::stop_token stop) {
        try {
            (void)c.invoiceActions().registerPayment(session, id, body, stop);
        } catch (const DecodingError&) {
            // The server answered 2xx, so it took the payment; the reply is not
            // used, and calling it a failure would invite a second payment.
        }
        // The value itself carries no meaning; its presence tells the landing that the call ended
        // without an error.
        return true;
    };
    // The result lands whether or not the sheet is still there.
    runSessionApiCall(sessionWork_, work_, this, std::move(client), std::move(call),
                      [this](std::optional<bool> done, std::exception_ptr error) {
                          // The sync is requested before finishSending, which closes the sheet.
                          if (done && syncNow_) syncNow_();
                          finishSending(done.has_value(), error);
                      },
                      landWithoutScreen(syncNow_, unseenFailure_, &RegisterPaymentSheet::errorText));
}

// The flag is cleared first on both paths: while it is set, reject and closeEvent refuse to let
// the sheet go. On failure the sheet stays open with the typed values intact, so the user can try
// again.
void RegisterPaymentSheet::finishSending(bool done, const std::exception_ptr& error) {
    isSending_ = false;
    if (!done) {
        errorMessage_ = errorText(error);
        refresh();
        return;
    }
    refresh();
    // Emitted before accept, so that listeners hear of the payment while the sheet is still open.
    emit registered();
    accept();
}

void RegisterPaymentSheet::refresh() {
    // The alert is rebuilt on each call instead of updated. Deleting the widget also takes it out
    // of the holder's layout, and the pointer is cleared because it is tested at the next call.
    if (errorAlert_) {
        delete errorAlert_;
        errorAlert_ = nullptr;
    }
    if (errorMessage_) {
        errorAlert_ = ui::BrevantoAlert::line(ui::SemanticTone::danger, *errorMessage_, errorHolder_);
        errorAlert_->setObjectName(QStringLiteral("errorAlert"));
        errorHolder_->layout()->addWidget(errorAlert_);
    }
    errorHolder_->setVisible(errorMessage_.has_value());
    offlineAlert_->setVisible(offline_);
    form_->setEnabled(!isSending_);
    cancel_->setEnabled(!isSending_);
    register_->setEnabled(canRegister());
    registerSpinner_->setVisible(isSending_);
}

// Returns the sheet unopened. The environment must have its clock, work, offline test and status
// subscription set, as they are used here without a check.
RegisterPaymentSheet* makeRegisterPaymentSheet(const InvoicesEnvironment& environment, const std::string& invoiceId,
                                               std::int64_t totalCents, std::vector<InvoicePaymentRecord> payments,
                                               QWidget* parent) {
    auto* sheet = new RegisterPaymentSheet(environment.client, environment.syncNow, invoiceId, totalCents,
                                           std::move(payments), *environment.clock, parent);
    // The sheet deletes itself once closed, so a caller must not use the pointer after that
    // without guarding it.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->runAsSessionWork(*environment.work, environment.reportNotice);
    auto followStatus = [sheet, isOffline = environment.isOffline] { sheet->setOffline(isOffline()); };
    // Applied once by hand, so that a sheet created while offline shows this at once and does not
    // wait for the next status change.
    followStatus();
    environment.onSyncStatusChanged(sheet, followStatus);
    startLiveQuery<std::optional<OrgSettingsRecord>>(
        sheet, environment.org(), [](const OrgRepository& org) { return org.observeOrgSettings(); },
        [sheet](std::optional<OrgSettingsRecord> settings) {
            // Without a settings record the date field gets no notation, the same state in which
            // the constructor created it.
            sheet->setOrgDateFormat(settings ? settings->dateFormat : std::nullopt);
        });
    return sheet;
}

}  // namespace brevanto
