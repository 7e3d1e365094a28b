#include "Screens/Dashboard/BtwRows.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "APIClient/VatCalls.hpp"
#include "UI/AmountText.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoMenuLabel.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"

namespace brevanto {

using ui::AmountText;
using ui::TokenLabel;
using Style = ui::BrevantoTokens::Typography::Style;
namespace Colors = ui::BrevantoTokens::Colors;

namespace {

QVBoxLayout* rowStack(QWidget* row) {
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 4, 0, 4);
    stack->setSpacing(4);
    return stack;
}

TokenLabel* text(const QString& value, Style style, const ui::ColorToken& color, QWidget* parent) {
    auto* label = new TokenLabel(value, style, color, parent);
    label->setWordWrap(true);
    return label;
}

AmountText* amount(std::int64_t cents, bool emphasized, AmountText::Tone tone = AmountText::Tone::automatic) {
    return new AmountText(cents, emphasized, tone, AmountText::Size::regular, AmountText::Sign::none);
}

// A name (wrapping), a flexible space and a trailing widget on one line.
QHBoxLayout* leadingAndTrailing(QWidget* leading, QWidget* trailing) {
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(leading, 1, Qt::AlignVCenter);
    line->addWidget(trailing, 0, Qt::AlignVCenter);
    return line;
}

QString date(const std::string& wire) { return ui::BrevantoFormat::displayDate(wire); }

}  // namespace

RubriekRij::RubriekRij(const QString& label, std::int64_t omzetCents, std::int64_t btwCents, std::int64_t count,
                       QWidget* parent)
    : QWidget(parent) {
    auto* stack = rowStack(this);
    stack->addWidget(text(label, Style::bodySm, Colors::fg, this));
    auto* figures = new QHBoxLayout;
    auto column = [this](const QString& title, AmountText* value, Qt::Alignment alignment) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        box->addWidget(new TokenLabel(title, Style::labelSm, Colors::fgSubtle, this), 0, alignment);
        box->addWidget(value, 0, alignment);
        return box;
    };
    figures->addLayout(column(QStringLiteral("Omzet"), amount(omzetCents, false), Qt::AlignLeft));
    figures->addStretch(1);
    figures->addLayout(column(QStringLiteral("BTW"), amount(btwCents, true), Qt::AlignRight));
    stack->addLayout(figures);
    if (count >= 1) stack->addWidget(new TokenLabel(countText(count), Style::caption, Colors::fg, this));
}

QString RubriekRij::countText(std::int64_t count) {
    if (count < 1) return {};
    return QString::number(count) + (count == 1 ? QStringLiteral(" factuur") : QStringLiteral(" facturen"));
}

OverigeKostenRij::OverigeKostenRij(const BtwOverigeKosten& item, bool isSaving, std::function<void(int)> onRateChange,
                                   QWidget* parent)
    : QWidget(parent) {
    auto* stack = rowStack(this);
    const QString name = item.counterpartyName ? QString::fromStdString(*item.counterpartyName) : QStringLiteral("—");
    stack->addLayout(leadingAndTrailing(text(name, Style::bodySm, Colors::fg, this), amount(item.amountCents, false)));

    auto* vat = new QWidget(this);
    vat->setMinimumHeight(26);  // the same with the spinner as with the menu
    auto* vatLine = new QHBoxLayout(vat);
    vatLine->setContentsMargins(0, 0, 0, 0);
    vatLine->setSpacing(8);
    auto* estimate = new QHBoxLayout;
    estimate->setSpacing(4);
    estimate->addWidget(amount(item.btwCents, false, AmountText::Tone::positive));
    estimate->addWidget(new TokenLabel(QStringLiteral("btw (geschat)"), Style::caption, Colors::fgSubtle, vat));
    vatLine->addLayout(estimate);
    if (isSaving) {
        spinner_ = new ui::ActivitySpinner(14, vat);
        spinner_->setAccessibleName(QStringLiteral("Tarief wordt bewaard"));
        vatLine->addWidget(spinner_, 0, Qt::AlignVCenter);
    } else {
        rateButton_ = new QToolButton(vat);
        rateButton_->setAccessibleName(QStringLiteral("BTW-tarief"));
        rateButton_->setAutoRaise(true);
        rateButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The text comes first and the chevrons after it.
        rateButton_->setLayoutDirection(Qt::RightToLeft);
        rateButton_->setFont(ui::BrevantoTokens::Typography::font(Style::bodySm));
        rateButton_->setText(QString::number(item.vatRatePercent) + QLatin1Char('%'));
        paintChevrons();
        rateButton_->setIconSize(QSize(11, 11));
        // The menu opens under the button on a click; the button draws no arrow of its own.
        auto* menu = new QMenu(rateButton_);
        rateMenu_ = menu;
        menu->setLayoutDirection(Qt::LeftToRight);
        const std::int64_t current = item.vatRatePercent;
        for (const int rate : rateOptions) {
            const QString label = QString::number(rate) + QLatin1Char('%');
            QAction* entry = rate == current ? ui::BrevantoMenuLabel::action(label, ui::BrevantoIcon::check, menu)
                                             : new QAction(label, menu);
            entry->setData(rate);
            menu->addAction(entry);
            connect(entry, &QAction::triggered, this, [rate, current, onRateChange] {
                if (rate != current && onRateChange) onRateChange(rate);
            });
        }
        connect(rateButton_, &QToolButton::clicked, menu, [button = rateButton_, menu] {
            menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        });
        vatLine->addWidget(rateButton_, 0, Qt::AlignVCenter);
    }
    stack->addLayout(leadingAndTrailing(new TokenLabel(date(item.transactionDate), Style::caption, Colors::fg, this), vat));
}

void OverigeKostenRij::paintChevrons() {
    if (!rateButton_) return;
    rateButton_->setIcon(QIcon(
        ui::brevantoIconPixmap(ui::BrevantoIcon::chevronsUpDown, 11, Colors::fgSubtle.color(), devicePixelRatioF())));
}

void OverigeKostenRij::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) paintChevrons();
}

MissingInvoiceRij::MissingInvoiceRij(const BtwMissingInvoice& item, QWidget* parent) : QWidget(parent) {
    auto* stack = rowStack(this);
    stack->addLayout(leadingAndTrailing(
        text(QString::fromStdString(item.counterpartyName), Style::bodySm, Colors::fg, this), amount(item.amountCents, false)));
    stack->addWidget(new TokenLabel(date(item.transactionDate), Style::caption, Colors::fg, this));
}

}  // namespace brevanto
