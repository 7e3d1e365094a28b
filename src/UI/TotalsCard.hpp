#pragma once
// The money summary of invoice lines on a card: "Subtotaal", one row per VAT
// treatment in use with its VAT, a divider and "Totaal".
#include <QWidget>

#include <vector>

#include "UI/TotalsBreakdown.hpp"

namespace brevanto::ui {

class TotalsCard : public QWidget {
    Q_OBJECT
public:
    explicit TotalsCard(const TotalsBreakdown& breakdown, QWidget* parent = nullptr);
    TotalsCard(const std::vector<CalcLine>& lines, VatTreatment invoiceVatTreatment, QWidget* parent = nullptr);

    void setBreakdown(const TotalsBreakdown& breakdown);
    const TotalsBreakdown& breakdown() const { return breakdown_; }
    // The rows as shown: label and amount text, top to bottom.
    std::vector<std::pair<QString, QString>> shownRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    TotalsBreakdown breakdown_;
};

}  // namespace brevanto::ui
