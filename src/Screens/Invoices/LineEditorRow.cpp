/*
 * Edits one invoice line in place and reports finished edits through onCommit_. Return, a lost
 * focus or a picked mode leads through commit or chooseMode to handOver, which passes line_ and
 * the base the user began from. typed_ holds which fields the user has changed: setLine refreshes
 * the rest from a newer record, and written tells it what the owner has stored. The numeric fields
 * stay empty until the first showEvent, and loaded_ keeps setLine and shownLine away from them
 * before that; until then line_ alone holds their values.
 */
#include "Screens/Invoices/LineEditorRow.hpp"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Domain/DecimalText.hpp"
#include "Domain/LineMode.hpp"
#include "Domain/RawValue.hpp"
#include "UI/AmountText.hpp"
#include "UI/BrevantoSegmentedControl.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;

namespace {

QString textOf(const std::optional<std::int64_t>& hundredths) {
    return hundredths ? QString::fromStdString(decimalText(*hundredths)) : QString();
}

// "qty_price" and "fixed" as themselves; "hours_rate" and any other text as hours × rate.
LineMode modeOf(const std::string& raw) {
    // fromRaw gives nothing for a text that names no mode; the control still needs a segment to
    // select, so it then gets hours × rate.
    const auto mode = fromRaw<LineMode>(raw);
    return mode ? *mode : LineMode::hoursRate;
}

QLineEdit* plainField(const QString& title, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(title);
    field->setAccessibleName(title);
    field->setFont(ui::BrevantoTokens::Typography::font(Style::bodySm));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, Colors::fg.color());
    field->setPalette(palette);
    return field;
}

// The line's fields the row shows.
const std::vector<std::string>& rowKeys() {
    // These names are also the keys typed_ is asked by and the ones handed to onCommit_, so a
    // spelling that differs here would leave a field out of the refresh in setLine.
    static const std::vector<std::string> keys{"description", "lineMode", "quantityHundredths", "unitPriceCents",
                                               "amountCents"};
    return keys;
}

}  // namespace

LineEditorRow::LineEditorRow(InvoiceLineRecord line, OnCommit onCommit, QWidget* parent)
    : QWidget(parent), line_(std::move(line)), onCommit_(std::move(onCommit)) {
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Stretch;
    description_ = plainField(QStringLiteral("Omschrijving"), this);
    description_->setText(QString::fromStdString(line_.description));

    std::vector<ui::BrevantoSegment> segments{
        {QStringLiteral("Uren \u00D7 tarief"), QString::fromUtf8(raw(LineMode::hoursRate).data())},
        {QStringLiteral("Stuks \u00D7 prijs"), QString::fromUtf8(raw(LineMode::qtyPrice).data())},
        {QStringLiteral("Vast bedrag"), QString::fromUtf8(raw(LineMode::fixed).data())},
    };
    mode_ = new ui::BrevantoSegmentedControl(std::move(segments),
                                             QString::fromUtf8(raw(modeOf(line_.lineMode)).data()),
                                             ui::BrevantoSegmentedControlStyle::content, this);
    mode_->setAccessibleName(QStringLiteral("Regeltype"));

    // The field is passed by reference to its pointer, so the call sets the member itself; label
    // is null for the amount, whose title showFieldsOfMode never changes.
    auto titled = [this](const QString& title, QLineEdit*& field, QLabel** label) {
        auto* box = new QWidget(this);
        auto* name = new ui::TokenLabel(title, Style::caption, Colors::fgMuted, box);
        if (label) *label = name;
        field = plainField(title, box);
        field->setMaximumWidth(96);
        Row{Gap(Spacing::xs), name, field}.attachTo(box);
        return box;
    };
    quantityBox_ = titled(QStringLiteral("Uren"), quantity_, &quantityTitle_);
    priceBox_ = titled(QStringLiteral("Tarief"), price_, &priceTitle_);
    amountBox_ = titled(QStringLiteral("Bedrag"), amount_, nullptr);
    total_ = new ui::AmountText(line_.lineTotalCents.value_or(0), {}, this);
    refusal_ = new ui::TokenLabel(QString(), Style::labelSm, Colors::dangerFg, this);
    refusal_->setObjectName(QStringLiteral("lineRefusal"));
    refusal_->setTextFormat(Qt::PlainText);
    refusal_->setWordWrap(true);
    refusal_->setVisible(false);
    Column{
        Margins(Spacing::none, Spacing::xs),
        Gap(Spacing::sm),
        description_,
        Aligned(mode_, Qt::AlignLeft),
        Row{Gap(Spacing::sm), quantityBox_, priceBox_, amountBox_, Stretch, Aligned(total_, Qt::AlignVCenter)},
        refusal_,
    }.attachTo(this);

    // The line serves as both the stored and the shown record here: nothing is typed yet, so
    // typed_ starts with this line as the base for later comparisons.
    line_ = typed_.arrived(line_, line_, rowKeys());
    for (QLineEdit* field : {description_, quantity_, price_, amount_}) field->installEventFilter(this);
    // textChanged fires for setText as well as for typing, so line_.description follows the field
    // without a commit; the textEdited connections below fire for the user's typing only, so a
    // refresh by setLine marks nothing as typed.
    connect(description_, &QLineEdit::textChanged, this,
            [this](const QString& text) { line_.description = text.toStdString(); });
    // From the first key a field keeps what is typed.
    const std::pair<QLineEdit*, const char*> keyed[] = {{description_, "description"},
                                                        {quantity_, "quantityHundredths"},
                                                        {price_, "unitPriceCents"},
                                                        {amount_, "amountCents"}};
    for (const auto& [field, key] : keyed)
        connect(field, &QLineEdit::textEdited, this, [this, key = std::string(key)] { typed_.typed(key); });
    connect(description_, &QLineEdit::returnPressed, this, [this] { commit(Field::description); });
    connect(quantity_, &QLineEdit::returnPressed, this, [this] { commit(Field::quantity); });
    connect(price_, &QLineEdit::returnPressed, this, [this] { commit(Field::price); });
    connect(amount_, &QLineEdit::returnPressed, this, [this] { commit(Field::amount); });
    connect(mode_, &ui::BrevantoSegmentedControl::selectionChanged, this, &LineEditorRow::chooseMode);
    showFieldsOfMode();
}

void LineEditorRow::setLine(InvoiceLineRecord line) {
    // A field typed in keeps what is typed; the others show the newer values
    // (a sync, a saved total).
    std::vector<std::string> typed;
    for (const auto& key : rowKeys())
        if (typed_.isTyped(key)) typed.push_back(key);
    InvoiceLineRecord shown = applyChangedFields(line, line_, typed);
    // line_ changes before the fields are refilled: show gets its texts from line_, and the
    // textChanged that setText raises then writes back the description already there.
    line_ = typed_.arrived(line, std::move(shown), rowKeys());
    const auto show = [&](QLineEdit* field, const char* key, const QString& text) {
        // Setting an equal text is skipped because setText moves the cursor to the end and drops
        // the selection and the undo history.
        if (typed_.isTyped(key) || field->text() == text) return;
        field->setText(text);
    };
    show(description_, "description", QString::fromStdString(line_.description));
    // Before the first show the numeric fields are still empty; showEvent fills them from line_,
    // which already holds the newer values.
    if (loaded_) {
        show(quantity_, "quantityHundredths", textOf(line_.quantityHundredths));
        show(price_, "unitPriceCents", textOf(line_.unitPriceCents));
        show(amount_, "amountCents", textOf(line_.amountCents));
    }
    total_->setCents(line_.lineTotalCents.value_or(0));
    mode_->setSelection(QString::fromUtf8(raw(modeOf(line_.lineMode)).data()));
    showFieldsOfMode();
}

void LineEditorRow::written(const InvoiceLineRecord& edited, const std::vector<std::string>& fields) {
    // A write that finished for another line must not move this line's bases.
    if (edited.id != line_.id) return;
    typed_.written(edited, shownLine(), fields);
}

InvoiceLineRecord LineEditorRow::shownLine() const {
    InvoiceLineRecord shown = line_;
    shown.description = description_->text().toStdString();
    const auto read = [](QLineEdit* field, TypedDecimalBounds bounds) {
        return readTypedDecimal(field->text().toStdString(), bounds).hundredths;
    };
    // Fields not filled yet would read as empty and look like amounts the user removed, so before
    // the first show line_'s own numbers stand.
    if (loaded_) {
        shown.quantityHundredths = read(quantity_, TypedDecimalBounds::quantity());
        shown.unitPriceCents = read(price_, TypedDecimalBounds::amount());
        shown.amountCents = read(amount_, TypedDecimalBounds::amount());
    }
    return shown;
}

// Reports line_ together with its base. With a base price of 5000 hundredths and 6000 in line_,
// unitPriceCents is marked typed, so a setLine that arrives before written keeps 6000; a value
// equal to its base is not marked here. Without a base, the line itself is given as the start.
void LineEditorRow::handOver(const std::vector<std::string>& fields) {
    // A value handed over that differs from its base is the user's until it is written.
    if (const auto& base = typed_.base())
        for (const auto& key : differingFields(*base, line_, fields)) typed_.typed(key);
    if (onCommit_) onCommit_(line_, typed_.base().value_or(line_), fields);
}

void LineEditorRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (loaded_) return;
    // setText raises no textEdited, so this filling leaves the fields open to newer values from
    // setLine.
    loaded_ = true;
    // Once: later changes of the record do not overwrite what is typed.
    quantity_->setText(textOf(line_.quantityHundredths));
    price_->setText(textOf(line_.unitPriceCents));
    amount_->setText(textOf(line_.amountCents));
}

// Fixed shows the amount alone, other modes quantity and price. The two titles double as
// placeholder and accessible name, and commitNumber's refusal text takes its name from the title
// label, so the labels must be renamed with the mode.
void LineEditorRow::showFieldsOfMode() {
    const std::string& raw = line_.lineMode;
    const bool fixed = raw == "fixed";
    const bool hours = raw == "hours_rate";
    amountBox_->setVisible(fixed);
    quantityBox_->setVisible(!fixed);
    priceBox_->setVisible(!fixed);
    const QString quantityTitle = hours ? QStringLiteral("Uren") : QStringLiteral("Stuks");
    const QString priceTitle = hours ? QStringLiteral("Tarief") : QStringLiteral("Prijs");
    quantityTitle_->setText(quantityTitle);
    priceTitle_->setText(priceTitle);
    quantity_->setPlaceholderText(quantityTitle);
    quantity_->setAccessibleName(quantityTitle);
    price_->setPlaceholderText(priceTitle);
    price_->setAccessibleName(priceTitle);
}

// The mode needs no Return or loss of focus: a pick is handed over at once, and handOver marks it
// typed if it differs from the base.
void LineEditorRow::chooseMode(const QVariant& value) {
    // Also a pick of the mode already chosen is reported.
    line_.lineMode = value.toString().toStdString();
    showFieldsOfMode();
    handOver({"lineMode"});
}

void LineEditorRow::commit(Field field) {
    switch (field) {
    case Field::description:
        line_.description = description_->text().toStdString();
        handOver({"description"});
        return;
    case Field::quantity:
        commitNumber(quantity_, quantityTitle_->text(), TypedDecimalBounds::quantity(), line_.quantityHundredths,
                     "quantityHundredths");
        return;
    case Field::price:
        commitNumber(price_, priceTitle_->text(), TypedDecimalBounds::amount(), line_.unitPriceCents,
                     "unitPriceCents");
        return;
    case Field::amount:
        commitNumber(amount_, QStringLiteral("Bedrag"), TypedDecimalBounds::amount(), line_.amountCents,
                     "amountCents");
        return;
    }
}

void LineEditorRow::commitNumber(QLineEdit* field, const QString& name, TypedDecimalBounds bounds,
                                 std::optional<std::int64_t>& value, const char* recordField) {
    const TypedDecimal typed = readTypedDecimal(field->text().toStdString(), bounds);
    // An empty field is a line without that value; a refused text stays in
    // its field with the reason, and the line keeps what it had.
    if (typed.refusal && *typed.refusal != TypedDecimalRefusal::empty) {
        // One refusal label serves the three numeric fields, so the row remembers whose reason it
        // shows. After a refused price, a valid quantity leaves the price's reason standing; a
        // valid or empty price clears it.
        refusedField_ = field;
        refusal_->setText(QString::fromStdString(typedDecimalRefusalText(*typed.refusal, name.toStdString(), bounds)));
        refusal_->setVisible(true);
        field->setAccessibleDescription(refusal_->text());
        return;
    }
    if (refusedField_ == field) {
        refusedField_ = nullptr;
        refusal_->clear();
        refusal_->setVisible(false);
    }
    field->setAccessibleDescription(QString());
    // value refers into line_, so it is assigned before the hand-over, which reports line_. An
    // empty field arrives here too and stores no value.
    value = typed.hundredths;
    handOver({recordField});
}

bool LineEditorRow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A context menu or another window taking the focus for a while ends no edit.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            if (watched == description_) commit(Field::description);
            else if (watched == quantity_) commit(Field::quantity);
            else if (watched == price_) commit(Field::price);
            else if (watched == amount_) commit(Field::amount);
        }
    }
    // The event is only observed: the base filter lets it through, so the field still handles its
    // own loss of focus.
    return QWidget::eventFilter(watched, event);
}

}  // namespace brevanto
