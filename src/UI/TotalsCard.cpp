/*
 * Shows a breakdown as a column of caption and amount rows on a rounded surface. Construction and
 * setBreakdown both go through rebuild, which empties the column and fills it again from
 * breakdown_. shownRows reads the texts back from the widgets, so it depends on the row structure
 * that rebuild makes.
 */
#include "UI/TotalsCard.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "UI/AmountText.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/SectionHeader.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;

namespace {
class Rule : public QWidget {
public:
    explicit Rule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Colors::border.color()); }
};
}  // namespace

TotalsCard::TotalsCard(const TotalsBreakdown& breakdown, QWidget* parent) : QWidget(parent), breakdown_(breakdown) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(BrevantoTokens::Spacing::all(BrevantoTokens::Spacing::lg));
    column->setSpacing(BrevantoTokens::Spacing::sm);
    // Maximum makes the size hint the upper limit, so spare height in the parent does not stretch
    // the card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    rebuild();
}

TotalsCard::TotalsCard(const std::vector<CalcLine>& lines, VatTreatment invoiceVatTreatment, QWidget* parent)
    : TotalsCard(TotalsBreakdown::from(lines, invoiceVatTreatment), parent) {}

void TotalsCard::setBreakdown(const TotalsBreakdown& breakdown) {
    // Equal values keep the existing widgets instead of making them anew.
    if (breakdown == breakdown_) return;
    breakdown_ = breakdown;
    rebuild();
}

void TotalsCard::rebuild() {
    QLayout* column = layout();
    // takeAt hands over the item but leaves its widget alive under the card, so both are deleted.
    // A row is itself a layout item: its parts go first, then its widget() is null and deleting
    // that does nothing.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* part = row->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        }
        delete item->widget();
        delete item;
    }
    // Each row holds caption, stretch and amount at positions 0, 1 and 2, which shownRows relies
    // on.
    auto addRow = [this, column](const QString& label, Style labelStyle, const ColorToken& ink, std::int64_t cents,
                                 bool emphasized) {
        auto* row = new QHBoxLayout;
        row->setSpacing(BrevantoTokens::Spacing::sm);
        auto* caption = wrappedLabel(label, labelStyle, ink, this);
        caption->setWordWrap(false);
        row->addWidget(caption);
        row->addStretch(1);
        row->addWidget(new AmountText(cents, {.emphasized = emphasized}, this));
        static_cast<QVBoxLayout*>(column)->addLayout(row);
    };
    addRow(QStringLiteral("Subtotaal"), Style::bodyMd, Colors::fg, breakdown_.subtotalCents, false);
    for (const auto& vat : breakdown_.vatRows) {
        // The length is passed along because a string_view need not end in a null character.
        addRow(QString::fromUtf8(nlLabel(vat.treatment).data(), static_cast<qsizetype>(nlLabel(vat.treatment).size())),
               Style::bodyMd, Colors::fgMuted, vat.vatCents, false);
    }
    column->addWidget(new Rule(this));
    addRow(QStringLiteral("Totaal"), Style::cardTitle, Colors::fg, breakdown_.totalCents, true);
    updateGeometry();
}

std::vector<std::pair<QString, QString>> TotalsCard::shownRows() const {
    std::vector<std::pair<QString, QString>> rows;
    for (int i = 0; i < layout()->count(); ++i) {
        QLayout* row = layout()->itemAt(i)->layout();
        // The divider is a widget item without a layout, so it is skipped.
        if (!row) continue;
        const auto* caption = qobject_cast<QLabel*>(row->itemAt(0)->widget());
        const auto* amount = qobject_cast<AmountText*>(row->itemAt(2)->widget());
        rows.emplace_back(caption->text(), amount->text());
    }
    return rows;
}

void TotalsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    fillRounded(painter, rect(), BrevantoTokens::Radius::lg, Colors::bgSurface.color());
}

}  // namespace brevanto::ui
