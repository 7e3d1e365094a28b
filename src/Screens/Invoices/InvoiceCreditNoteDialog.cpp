/*
 * Asks for the amount of a credit note and shows, at every change of the field, how the typed text
 * is read. Both static readers use the same bounds, so the line under the field and the cents
 * taken from the text cannot disagree about what is valid. The dialog keeps no result of its own:
 * the text goes out through edited, and create runs once the dialog has been accepted.
 */
#include "Screens/Invoices/InvoiceCreditNoteDialog.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

#include "Domain/DecimalText.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FormFields.hpp"
#include "UI/FormSheet.hpp"

namespace brevanto {

using ui::ButtonTreatment;

namespace {

// In cents, the unit of the hundredths that readTypedDecimal gives: from 0,01 euro up to the
// typed-amount limit.
constexpr TypedDecimalBounds kCreditAmountBounds{1, kTypedAmountLimitCents};

}  // namespace

std::optional<std::int64_t> InvoiceCreditNoteDialog::creditAmountCents(const QString& typed) {
    return readTypedDecimal(typed.toStdString(), kCreditAmountBounds).hundredths;
}

QString InvoiceCreditNoteDialog::parsedAmountText(const QString& typed) {
    const TypedDecimal read = readTypedDecimal(typed.toStdString(), kCreditAmountBounds);
    if (read.hundredths) return QStringLiteral("Je crediteert ") + ui::BrevantoFormat::euro(*read.hundredths) + '.';
    // Without hundredths there must be a refusal, as it is read unchecked from here on. An empty
    // field is no mistake yet and shows nothing; 0 falls below the bound of 1 cent and gets the
    // dialog's own text instead of the general one.
    if (*read.refusal == TypedDecimalRefusal::empty) return QString();
    if (*read.refusal == TypedDecimalRefusal::tooSmall) return invalidAmountText;
    return QString::fromStdString(typedDecimalRefusalText(*read.refusal, "Het bedrag", kCreditAmountBounds));
}

InvoiceCreditNoteDialog::InvoiceCreditNoteDialog(const QString& amount, std::function<void(const QString&)> edited,
                                                 std::function<void()> create, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("creditNoteDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = ui::beginFormSheet(this, QStringLiteral("Creditnota maken"),
                                      QStringLiteral("Voer het te crediteren bedrag in euro in."), QSize(380, 230),
                                      QSize(420, 240), parent);

    amount_ = new ui::BrevantoTextField(std::nullopt, amount, QStringLiteral("Bedrag in euro"), std::nullopt,
                                        std::nullopt, this);
    amount_->setObjectName(QStringLiteral("creditAmount"));
    amount_->setAccessibleName(QStringLiteral("Bedrag in euro"));
    amount_->input()->setObjectName(QStringLiteral("creditAmountInput"));
    amount_->input()->setAccessibleName(QStringLiteral("Bedrag in euro"));
    // The amount as it will be sent, read from the field as it is typed.
    parsed_ = new ui::TokenLabel(parsedAmountText(amount), ui::BrevantoTokens::Typography::Style::bodySm,
                                 ui::BrevantoTokens::Colors::fgMuted, this);
    parsed_->setObjectName(QStringLiteral("creditParsedAmount"));
    parsed_->setTextFormat(Qt::PlainText);
    connect(amount_, &ui::BrevantoTextField::textChanged, this, [this, edited](const QString& text) {
        parsed_->setText(parsedAmountText(text));
        if (edited) edited(text);
    });
    column->addWidget(amount_);
    column->addWidget(parsed_);

    cancel_ = new ui::BrevantoButton(QStringLiteral("Annuleer"), ButtonTreatment::secondary, this);
    cancel_->setObjectName(QStringLiteral("creditCancel"));
    cancel_->setAccessibleName(QStringLiteral("Annuleer"));
    create_ = new ui::BrevantoButton(QStringLiteral("Maak creditnota"), ButtonTreatment::primary, this);
    create_->setObjectName(QStringLiteral("creditCreate"));
    create_->setAccessibleName(QStringLiteral("Maak creditnota"));
    ui::finishFormSheet(column, cancel_, create_);

    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    // Runs after the reject above, as slots run in the order they were connected. The field can
    // still be read: WA_DeleteOnClose deletes the dialog later, from the event loop.
    connect(cancel_, &QAbstractButton::clicked, this, [this, edited] {
        if (edited) edited(amount_->text());
    });
    // The order matters: the text is handed over first, so create finds the current amount with
    // whoever keeps it, and the dialog is closed before create runs.
    connect(create_, &QAbstractButton::clicked, this, [this, edited, create = std::move(create)] {
        // The amount as it stands now, however it got into the field.
        if (edited) edited(amount_->text());
        accept();
        if (create) create();
    });
    if (auto* line = qobject_cast<QLineEdit*>(amount_->input())) {
        // Return goes through the button's click, so it takes the same path as the mouse and does
        // nothing while the button is disabled.
        connect(line, &QLineEdit::returnPressed, create_, &QAbstractButton::click);
    }
    setTabOrder(amount_->input(), cancel_);
    setTabOrder(cancel_, create_);
    amount_->input()->setFocus();
}

}  // namespace brevanto
