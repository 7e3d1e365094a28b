/*
 * Builds the row widgets of the VAT quarter from shared helpers for wrapped text, amounts in cents
 * and line layout. Each constructor makes its labels once, and setValue writes new figures into
 * those same labels, so a row survives a reload. The cost row also swaps its rate button for a
 * spinner while a change is being saved. A picked rate leaves through the onRateChange callback;
 * the row itself shows the new rate only when setValue brings it.
 */
#include "Screens/Dashboard/BtwRows.hpp"

#include <QEvent>
#include <QMenu>
#include <QToolButton>

#include "APIClient/VatModels.hpp"
#include "UI/AmountText.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoMenuLabel.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto {

using ui::AmountText;
using ui::TokenLabel;
using Style = ui::BrevantoTokens::Typography::Style;
namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;

namespace {

TokenLabel* text(const QString& value, Style style, const ui::ColorToken& color, QWidget* parent) {
    auto* label = new TokenLabel(value, style, color, parent);
    label->setWordWrap(true);
    return label;
}

AmountText* amount(std::int64_t cents, bool emphasized, QWidget* parent,
                   AmountText::Tone tone = AmountText::Tone::automatic) {
    return new AmountText(cents, {.emphasized = emphasized, .tone = tone}, parent);
}

// A name (wrapping), a flexible space and a trailing widget on one line.
ui::layout::Row leadingAndTrailing(QWidget* leading, QWidget* trailing) {
    using ui::layout::Gap, ui::layout::Placed, ui::layout::Row;
    // The leading widget has stretch 1 and the trailing one 0, so spare width goes to the name
    // while the amount keeps its own width at the end of the line.
    return Row{Gap(Spacing::md), Placed{leading, 1, Qt::AlignVCenter}, Placed{trailing, 0, Qt::AlignVCenter}};
}

// The stack of a row: its lines a little apart, a little inset above and below.
void attachRowStack(QWidget* row, std::initializer_list<ui::layout::BoxItem> lines) {
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins;
    std::vector<ui::layout::BoxItem> items{Margins(Spacing::none, Spacing::xs), Gap(Spacing::xs)};
    items.insert(items.end(), lines.begin(), lines.end());
    Column(std::move(items)).attachTo(row);
}

QString date(const std::string& wire) { return ui::BrevantoFormat::displayDate(wire); }

QString counterpartyText(const BtwOverigeKosten& item) {
    // The name is optional on this record; the dash keeps the line from standing empty.
    return item.counterpartyName ? QString::fromStdString(*item.counterpartyName) : QStringLiteral("—");
}

}  // namespace

RubriekRij::RubriekRij(const QString& label, std::int64_t omzetCents, std::int64_t btwCents, std::int64_t count,
                       QWidget* parent)
    : QWidget(parent) {
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Row, ui::layout::Stretch;
    label_ = text(label, Style::bodySm, Colors::fg, this);
    omzet_ = amount(omzetCents, false, this);
    btw_ = amount(btwCents, true, this);
    count_ = new TokenLabel(countText(count), Style::caption, Colors::fg, this);
    // A box without invoices has no count line: countText gives an empty text below 1, and hiding
    // the label keeps that from taking up a blank line.
    count_->setVisible(count >= 1);
    auto figure = [this](const QString& title, AmountText* value, Qt::Alignment alignment) {
        return Column{Gap(Spacing::xs), Aligned(new TokenLabel(title, Style::labelSm, Colors::fgSubtle, this), alignment),
                      Aligned(value, alignment)};
    };
    attachRowStack(this, {
                             label_,
                             Row{Gap(Spacing::xs), figure(QStringLiteral("Omzet"), omzet_, Qt::AlignLeft), Stretch,
                                 figure(QStringLiteral("BTW"), btw_, Qt::AlignRight)},
                             count_,
                         });
}

void RubriekRij::setValue(const QString& label, std::int64_t omzetCents, std::int64_t btwCents, std::int64_t count) {
    label_->setText(label);
    omzet_->setCents(omzetCents);
    btw_->setCents(btwCents);
    count_->setText(countText(count));
    count_->setVisible(count >= 1);
}

// Zero and negative counts give the empty text, and exactly 1 takes the singular.
QString RubriekRij::countText(std::int64_t count) {
    if (count < 1) return {};
    return QString::number(count) + (count == 1 ? QStringLiteral(" factuur") : QStringLiteral(" facturen"));
}

OverigeKostenRij::OverigeKostenRij(const BtwOverigeKosten& item, bool isSaving, std::function<void(int)> onRateChange,
                                   QWidget* parent)
    : QWidget(parent), onRateChange_(std::move(onRateChange)) {
    using ui::layout::Aligned, ui::layout::Gap, ui::layout::Row;
    name_ = text(counterpartyText(item), Style::bodySm, Colors::fg, this);
    amount_ = amount(item.amountCents, false, this);

    // The estimate, the spinner and the rate button share this holder, so the swap between spinner
    // and button happens inside one widget of the date line.
    auto* vat = new QWidget(this);
    vat->setMinimumHeight(26);  // the same with the spinner as with the menu
    estimate_ = amount(item.btwCents, false, vat, AmountText::Tone::positive);
    spinner_ = new ui::ActivitySpinner(14, vat);
    spinner_->setAccessibleName(QStringLiteral("Tarief wordt bewaard"));
    rateButton_ = new QToolButton(vat);
    rateButton_->setAccessibleName(QStringLiteral("BTW-tarief"));
    rateButton_->setAutoRaise(true);
    rateButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The text comes first and the chevrons after it.
    rateButton_->setLayoutDirection(Qt::RightToLeft);
    rateButton_->setFont(ui::BrevantoTokens::Typography::font(Style::bodySm));
    paintChevrons();
    rateButton_->setIconSize(QSize(11, 11));
    // The menu opens under the button on a click; the button draws no arrow of its own.
    rateMenu_ = new QMenu(rateButton_);
    // The button is mirrored only to put its icon after the text; the menu is set back so that its
    // entries read normally.
    rateMenu_->setLayoutDirection(Qt::LeftToRight);
    // The point (0, height) is the button's lower left corner, so a button 20 pixels high opens
    // its menu 20 pixels below its top edge.
    connect(rateButton_, &QToolButton::clicked, rateMenu_, [button = rateButton_, menu = rateMenu_] {
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    Row{Gap(Spacing::sm),
        Row{Gap(Spacing::xs), estimate_, new TokenLabel(QStringLiteral("btw (geschat)"), Style::caption, Colors::fgSubtle, vat)},
        Aligned(spinner_, Qt::AlignVCenter), Aligned(rateButton_, Qt::AlignVCenter)}
        .attachTo(vat);
    date_ = new TokenLabel(date(item.transactionDate), Style::caption, Colors::fg, this);
    attachRowStack(this, {leadingAndTrailing(name_, amount_), leadingAndTrailing(date_, vat)});
    // Ending in setValue gives the first showing the same path as later updates; it also fills the
    // menu, which is still empty here.
    setValue(item, isSaving);
}

void OverigeKostenRij::setValue(const BtwOverigeKosten& item, bool isSaving) {
    name_->setText(counterpartyText(item));
    amount_->setCents(item.amountCents);
    estimate_->setCents(item.btwCents);
    date_->setText(date(item.transactionDate));
    saving_ = isSaving;
    // A saving row shows the spinner where the menu was, and its menu closes.
    if (isSaving) rateMenu_->hide();
    spinner_->setVisible(isSaving);
    rateButton_->setVisible(!isSaving);
    rateButton_->setText(QString::number(item.vatRatePercent) + QLatin1Char('%'));
    // The menu is rebuilt only for another rate, so a reload with the same rate leaves an open
    // menu alone. shownRate_ starts at -1, which no entry of rateOptions equals, so a new row with
    // one of those rates gets its menu filled.
    if (item.vatRatePercent != shownRate_) fillRateMenu(item.vatRatePercent);
}

// Makes one entry per rate option and puts the check mark on the current one. A rate outside the
// options, say 6, leaves all three entries unmarked.
void OverigeKostenRij::fillRateMenu(std::int64_t current) {
    shownRate_ = current;
    // Clearing deletes the entries the menu owns, and their connections go with them, so no entry
    // keeps an outdated `current`.
    rateMenu_->clear();
    for (const int rate : rateOptions) {
        const QString label = QString::number(rate) + QLatin1Char('%');
        QAction* entry = rate == current ? ui::BrevantoMenuLabel::action(label, ui::BrevantoIcon::check, rateMenu_)
                                         : new QAction(label, rateMenu_);
        entry->setData(rate);
        rateMenu_->addAction(entry);
        // `current` is the rate at the time the menu was filled. With 21 current, picking 21 does
        // nothing and picking 9 calls onRateChange_(9). The callback may be empty, which makes the
        // menu a mere display.
        connect(entry, &QAction::triggered, this, [this, rate, current] {
            if (rate != current && onRateChange_) onRateChange_(rate);
        });
    }
}

void OverigeKostenRij::paintChevrons() {
    // A palette change can arrive while the constructor is still running, before the button
    // exists.
    if (!rateButton_) return;
    rateButton_->setIcon(QIcon(
        ui::brevantoIconPixmap(ui::BrevantoIcon::chevronsUpDown, 11, Colors::fgSubtle.color(), devicePixelRatioF())));
}

void OverigeKostenRij::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icon is a pixmap painted in a fixed colour, so it does not follow a switch of palette by
    // itself and is painted again.
    if (event->type() == QEvent::PaletteChange) paintChevrons();
}

MissingInvoiceRij::MissingInvoiceRij(const BtwMissingInvoice& item, QWidget* parent) : QWidget(parent) {
    name_ = text(QString::fromStdString(item.counterpartyName), Style::bodySm, Colors::fg, this);
    amount_ = amount(item.amountCents, false, this);
    date_ = new TokenLabel(date(item.transactionDate), Style::caption, Colors::fg, this);
    attachRowStack(this, {leadingAndTrailing(name_, amount_), date_});
}

// Replaces everything the row shows, so the same widget can pass from one transaction to another.
void MissingInvoiceRij::setValue(const BtwMissingInvoice& item) {
    name_->setText(QString::fromStdString(item.counterpartyName));
    amount_->setCents(item.amountCents);
    date_->setText(date(item.transactionDate));
}

}  // namespace brevanto
