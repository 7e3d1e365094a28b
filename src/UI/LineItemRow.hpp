#pragma once
// One invoice line shown read-only: its description, a detail line with the
// quantity and unit price, and the line's amount excluding VAT at the right,
// computed with the domain's line rules.
#include <QString>
#include <QWidget>

#include <optional>

#include "Domain/Money.hpp"

namespace brevanto::ui {

class TokenLabel;
class AmountText;

class LineItemRow : public QWidget {
    Q_OBJECT
public:
    LineItemRow(const QString& description, const CalcLine& line, VatTreatment invoiceVatTreatment,
                QWidget* parent = nullptr);
    void setLine(const QString& description, const CalcLine& line, VatTreatment invoiceVatTreatment);

    // "1,5 uur × € 95,00" for hours, "3 × € 12,50" for a quantity, none for a fixed amount.
    static std::optional<QString> detailText(const CalcLine& line);
    // The amount shown: the line's total excluding VAT (the treatment never changes it).
    static std::int64_t shownCents(const CalcLine& line, VatTreatment invoiceVatTreatment);

    QString descriptionText() const;
    QString amountText() const;

private:
    TokenLabel* description_;
    TokenLabel* detail_;
    AmountText* amount_;
};

}  // namespace brevanto::ui
