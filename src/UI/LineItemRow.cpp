/*
 * Lays out a description and a detail line at the left and an amount at the right, then fills them
 * through one path: the constructor starts with empty labels and a zero amount and ends by calling
 * setLine, which is also the way to show another line later. setLine gets its text and figure from
 * the static helpers detailText and shownCents. The row keeps no copy of the line, only what the
 * labels hold.
 */
#include "UI/LineItemRow.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "UI/AmountText.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/ComponentSupport.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;

LineItemRow::LineItemRow(const QString& description, const CalcLine& line, VatTreatment invoiceVatTreatment,
                         QWidget* parent)
    : QWidget(parent),
      description_(wrappedLabel(QString(), Style::bodyMd, Colors::fg, this)),
      detail_(wrappedLabel(QString(), Style::bodySm, Colors::fg, this)),
      amount_(new AmountText(0, {}, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(QMargins());
    row->setSpacing(BrevantoTokens::Spacing::md);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(BrevantoTokens::Spacing::xxs);
    texts->addWidget(description_);
    texts->addWidget(detail_);
    // The texts have the only stretch factor, so they take the spare width. The amount is aligned
    // to the top and stays level with the start of a description that wraps.
    row->addLayout(texts, 1);
    row->addSpacing(BrevantoTokens::Spacing::sm);
    row->addWidget(amount_, 0, Qt::AlignTop);
    setLine(description, line, invoiceVatTreatment);
}

std::optional<QString> LineItemRow::detailText(const CalcLine& line) {
    const QString times = QStringLiteral(" \u00D7 ");
    // The quantity is in hundredths, so 150 stands for 1,5. A missing quantity or price counts as
    // zero, so an hours line without a rate still gets a detail line.
    const QString quantity = BrevantoFormat::quantity(line.quantityHundredths.value_or(0));
    const QString price = BrevantoFormat::euro(line.unitPriceCents.value_or(0));
    switch (line.lineMode) {
        case LineMode::hoursRate: return quantity + QStringLiteral(" uur") + times + price;
        case LineMode::qtyPrice: return quantity + times + price;
        case LineMode::fixed: break;
    }
    return std::nullopt;
}

std::int64_t LineItemRow::shownCents(const CalcLine& line, VatTreatment invoiceVatTreatment) {
    return line.totals(invoiceVatTreatment).exclCents;
}

void LineItemRow::setLine(const QString& description, const CalcLine& line, VatTreatment invoiceVatTreatment) {
    const bool empty = description.isEmpty();
    description_->setText(empty ? QStringLiteral("Zonder omschrijving") : description);
    description_->setColor(empty ? Colors::fgSubtle : Colors::fg);
    const auto detail = detailText(line);
    detail_->setVisible(detail.has_value());
    detail_->setText(detail.value_or(QString()));
    const std::int64_t cents = shownCents(line, invoiceVatTreatment);
    amount_->setCents(cents);
    // Read back from the labels, so it has to come after their texts are set; a line without a
    // description is announced with the placeholder.
    setAccessibleName(description_->text() + (detail ? QStringLiteral(", ") + *detail : QString()) +
                      QStringLiteral(", ") + amount_->text());
}

QString LineItemRow::descriptionText() const { return description_->text(); }
QString LineItemRow::amountText() const { return amount_->text(); }

}  // namespace brevanto::ui
