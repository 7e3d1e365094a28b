#pragma once
// The compact inline editor of one invoice line: description, line mode and
// the numeric fields of that mode, with the line total. Every finished edit
// is handed to the owner with the one record field it changed and what the
// user began from; the row stores nothing itself. What the user changed is
// the editors' one rule (TypedFields): a field follows the line until its
// first key, and from then on keeps what is typed until the owner says its
// text was written.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/TypedFields.hpp"
#include "Domain/DecimalText.hpp"
#include "Persistence/InvoiceRecords.hpp"

class QLabel;
class QLineEdit;
class QHBoxLayout;

namespace brevanto {

namespace ui {
class AmountText;
class BrevantoSegmentedControl;
}  // namespace ui

class LineEditorRow : public QWidget {
    Q_OBJECT
public:
    enum class Field { description, quantity, price, amount };
    // The line after the change, the line as the user began it (each
    // field's base), and the changed field's name ("description",
    // "quantityHundredths", "unitPriceCents", "amountCents" or "lineMode").
    using OnCommit = std::function<void(const InvoiceLineRecord& edited, const InvoiceLineRecord& started,
                                        const std::vector<std::string>& fields)>;

    LineEditorRow(InvoiceLineRecord line, OnCommit onCommit, QWidget* parent = nullptr);

    const InvoiceLineRecord& line() const { return line_; }
    // The line as stored now (a sync, a saved total): a field not typed in
    // shows it; one typed in keeps what is typed.
    void setLine(InvoiceLineRecord line);
    // The owner wrote `fields` as `edited` holds them (a commit of this
    // row): those values are their bases now, and a field still showing
    // just that follows the line again.
    void written(const InvoiceLineRecord& edited, const std::vector<std::string>& fields);
    bool isTyped(const std::string& field) const { return typed_.isTyped(field); }
    QLineEdit* descriptionField() const { return description_; }
    QLineEdit* quantityField() const { return quantity_; }
    QLineEdit* priceField() const { return price_; }
    QLineEdit* amountField() const { return amount_; }
    ui::BrevantoSegmentedControl* modeControl() const { return mode_; }
    ui::AmountText* totalText() const { return total_; }
    // Why the last typed number was refused; hidden while none is.
    QLabel* refusalText() const { return refusal_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void commit(Field field);
    // Reads `field` within `bounds` into `value` and hands the line over, or
    // shows why the text is refused and hands nothing over.
    void commitNumber(QLineEdit* field, const QString& name, TypedDecimalBounds bounds,
                      std::optional<std::int64_t>& value, const char* recordField);
    void showFieldsOfMode();
    void chooseMode(const QVariant& value);

    // The line as the row holds it: typed fields as committed, the others as stored.
    InvoiceLineRecord line_;
    // What the row shows now, the typed texts read as the line's values.
    InvoiceLineRecord shownLine() const;
    void handOver(const std::vector<std::string>& fields);
    TypedFields<InvoiceLineRecord> typed_;
    OnCommit onCommit_;
    QLineEdit* description_;
    ui::BrevantoSegmentedControl* mode_;
    QLineEdit* quantity_;
    QLineEdit* price_;
    QLineEdit* amount_;
    QWidget* quantityBox_;
    QWidget* priceBox_;
    QWidget* amountBox_;
    class QLabel* quantityTitle_;
    class QLabel* priceTitle_;
    ui::AmountText* total_;
    QLabel* refusal_;
    QLineEdit* refusedField_ = nullptr;
    bool loaded_ = false;
};

}  // namespace brevanto
