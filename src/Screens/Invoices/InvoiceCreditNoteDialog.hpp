#pragma once
// "Creditnota maken": the amount in euros to credit, typed in Dutch notation.
// Window-modal; open with open(). The field edits the amount the invoice
// window keeps, so what was typed is still there the next time the dialog
// opens. "Maak creditnota" closes the dialog and hands over to the window.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;

namespace brevanto {

namespace ui {
class BrevantoButton;
class BrevantoTextField;
}  // namespace ui

class InvoiceCreditNoteDialog final : public QDialog {
    Q_OBJECT
public:
    static inline const QString invalidAmountText = QStringLiteral("Vul een geldig bedrag in.");
    static inline const QString failedText = QStringLiteral("Creditnota maken mislukt. Probeer het opnieuw.");
    static inline const QString createdText =
        QStringLiteral("Creditnota aangemaakt \u2014 verschijnt na synchronisatie in je facturen.");

    // The cents to credit, read by the one typed-number rule: one cent up to
    // the largest amount a field takes. Nothing for an empty text, zero, a
    // negative amount, no number or a larger one.
    static std::optional<std::int64_t> creditAmountCents(const QString& typed);
    // What the dialog shows under the field: the amount that will be sent
    // ("Je crediteert € 0,50."), why the text is refused, or nothing while empty.
    static QString parsedAmountText(const QString& typed);

    // `amount` is the kept text and `edited` keeps every keystroke; `create`
    // runs after the dialog closed through "Maak creditnota".
    InvoiceCreditNoteDialog(const QString& amount, std::function<void(const QString&)> edited,
                            std::function<void()> create, QWidget* parent = nullptr);

    ui::BrevantoTextField* amountField() const { return amount_; }
    ui::BrevantoButton* createButton() const { return create_; }
    ui::BrevantoButton* cancelButton() const { return cancel_; }
    QLabel* parsedAmountLabel() const { return parsed_; }

private:
    ui::BrevantoTextField* amount_;
    QLabel* parsed_;
    ui::BrevantoButton* cancel_;
    ui::BrevantoButton* create_;
};

}  // namespace brevanto
