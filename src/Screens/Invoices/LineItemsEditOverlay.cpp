/*
 * Lays clickable areas, delete buttons and an add button over the line rows of a laid-out invoice
 * block, and opens a popover form for one line at a time. arrange matches the block's rows to
 * content_.lines by id and reuses the widgets that still apply; setEditingLineId opens and closes
 * the form. LineEditorForm keeps the typed texts as strings, turns them into a record in
 * editedLine, and hands it over from save or, when the popover is dismissed other than by Escape,
 * from handOverIfChanged. The overlay stores nothing itself: changes leave through the callbacks,
 * and newer content comes in through refill.
 */
#include "Screens/Invoices/LineItemsEditOverlay.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "Domain/DecimalText.hpp"
#include "Domain/LineAmountText.hpp"
#include "Domain/RawValue.hpp"
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"
#include "UI/Accessibility.hpp"
#include "UI/AdaptivePresentation.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;

namespace {

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

QString moneyText(const std::optional<std::int64_t>& cents) {
    return cents ? fromStd(moneyFormText(*cents)) : QString();
}

// The popover's content box: at least 340 × 460, ideally 380 × 520.
class FormBox : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return QSize(380, 520).expandedTo(QWidget::sizeHint()); }
};

// The delete button beside a row: one control that paints its own icon (a
// long invoice has one per line, and every child widget is a paint of its own).
class LineDeleteButton final : public ui::PlainButton {
public:
    explicit LineDeleteButton(QWidget* parent) : ui::PlainButton(0, parent) {}
    QSize sizeHint() const override { return {16, 16}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        ui::PlainButton::paintEvent(event);  // the focus ring
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF icon(QPointF((width() - 14) / 2.0, (height() - 14) / 2.0), QSizeF(14, 14));
        ui::paintBrevantoIcon(painter, icon, ui::BrevantoIcon::xCircle, Colors::dangerDot.color());
    }
};

}  // namespace

// MARK: - Line editor form

QString LineEditorForm::vatLabel(VatTreatment treatment) {
    switch (treatment) {
    case VatTreatment::nl21: return QStringLiteral("21%");
    case VatTreatment::nl9: return QStringLiteral("9%");
    case VatTreatment::nl0: return QStringLiteral("0%");
    case VatTreatment::verlegd: return QStringLiteral("Verlegd");
    }
    // Reached only by a value none of the cases names; the switch has no default, so a compiler
    // can warn when the enum gains a treatment.
    return QStringLiteral("21%");
}

LineEditorForm::LineEditorForm(InvoiceLineRecord line, std::optional<std::int64_t> defaultHourlyRate,
                               VatTreatment invoiceVatTreatment, OnCommit onCommit, QWidget* parent)
    : QWidget(parent),
      line_(std::move(line)),
      defaultHourlyRate_(defaultHourlyRate),
      invoiceVatTreatment_(invoiceVatTreatment),
      onCommit_(std::move(onCommit)) {
    setObjectName(QStringLiteral("lineEditorForm"));
    // Sets the line as the base of the fields before any is typed in; the strings below are then
    // filled from the result.
    line_ = typed_.arrived(line_, line_, formKeys());
    description_ = fromStd(line_.description);
    mode_ = fromRaw<LineMode>(line_.lineMode).value_or(LineMode::hoursRate);
    qty_ = line_.quantityHundredths ? fromStd(quantityFormText(*line_.quantityHundredths)) : QString();
    unitPrice_ = moneyText(line_.unitPriceCents);
    fixedAmount_ = moneyText(line_.amountCents);
    // An empty string means no override: the select offers it as the invoice's own VAT treatment,
    // and editedLine turns it back into no value.
    vat_ = line_.vatTreatmentOverride ? fromStd(*line_.vatTreatmentOverride) : QString();

    group_ = new ui::SettingsGroup(false, this);
    descriptionRow_ = new ui::SettingsFieldRow(QStringLiteral("Omschrijving"), {.text = description_, .placeholder = QStringLiteral("Omschrijving"), .multiline = true});
    descriptionRow_->setObjectName(QStringLiteral("lineDescriptionField"));
    if (descriptionRow_->textEdit()) descriptionRow_->textEdit()->setAccessibleName(QStringLiteral("Omschrijving"));
    connect(descriptionRow_, &ui::SettingsFieldRow::textEdited, this, [this](const QString& text) {
        typed_.typed("description");
        description_ = text;
    });
    group_->addRow(descriptionRow_);

    modeRow_ = new ui::SettingsSelectRow(QStringLiteral("Modus"), fromStd(std::string(raw(mode_))),
                                         {{fromStd(std::string(raw(LineMode::hoursRate))), QStringLiteral("Uren × tarief")},
                                          {fromStd(std::string(raw(LineMode::qtyPrice))), QStringLiteral("Stuks × prijs")},
                                          {fromStd(std::string(raw(LineMode::fixed))), QStringLiteral("Vast bedrag")}},
                                         false);
    modeRow_->setObjectName(QStringLiteral("lineModeSelect"));
    connect(modeRow_, &ui::SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
        if (const auto mode = fromRaw<LineMode>(value.toString().toStdString())) chooseMode(*mode);
    });
    group_->addRow(modeRow_);

    vatRow_ = new ui::SettingsSelectRow(
        QStringLiteral("BTW"), vat_,
        {{QString(), QStringLiteral("Standaard (") + vatLabel(invoiceVatTreatment_) + QStringLiteral(")")},
         {QStringLiteral("nl_21"), QStringLiteral("21%")},
         {QStringLiteral("nl_9"), QStringLiteral("9%")},
         {QStringLiteral("nl_0"), QStringLiteral("0%")},
         {QStringLiteral("verlegd"), QStringLiteral("Verlegd")}},
        false);
    vatRow_->setObjectName(QStringLiteral("lineVatSelect"));
    connect(vatRow_, &ui::SettingsSelectRow::selectionPicked, this,
            [this](const QVariant& value) { chooseVat(value.toString()); });
    group_->addRow(vatRow_);
    showAmountFields();

    save_ = new ui::BrevantoButton(QStringLiteral("Opslaan"), ui::ButtonTreatment::primary, this);
    save_->setObjectName(QStringLiteral("lineSaveButton"));
    save_->setAccessibleName(QStringLiteral("Opslaan"));
    connect(save_, &QAbstractButton::clicked, this, &LineEditorForm::save);
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Stretch;
    Column{Gap(Spacing::md), group_, Aligned(save_, Qt::AlignLeft), Stretch}.attachTo(this);
    followVisualTabOrder();
}

// Replaces the amount rows by those of mode_. The typed texts live in qty_, unitPrice_ and
// fixedAmount_, not in the rows, so they outlast the rebuild, and the strings must be up to date
// before this is called.
void LineEditorForm::showAmountFields() {
    for (ui::SettingsFieldRow* row : {firstAmount_, secondAmount_})
        if (row) group_->removeRow(row);
    firstAmount_ = secondAmount_ = nullptr;
    const auto field = [this](const QString& label, const QString& placeholder, QString* state, const char* name) {
        auto* row = new ui::SettingsFieldRow(label, {.text = *state, .placeholder = placeholder});
        row->setObjectName(QString::fromLatin1(name));
        if (row->lineEdit()) row->lineEdit()->setAccessibleName(label);
        // Which string the row edits decides the record key it marks as typed; the handler keeps a
        // pointer to that member, valid as long as the form lives.
        const std::string key = state == &qty_ ? "quantityHundredths" : state == &unitPrice_ ? "unitPriceCents" : "amountCents";
        connect(row, &ui::SettingsFieldRow::textEdited, this, [this, state, key](const QString& text) {
            typed_.typed(key);
            *state = text;
        });
        return row;
    };
    switch (mode_) {
    case LineMode::hoursRate:
        firstAmount_ = field(QStringLiteral("Uren"), QStringLiteral("0"), &qty_, "lineQuantityField");
        secondAmount_ = field(QStringLiteral("Tarief (€)"), QStringLiteral("0,00"), &unitPrice_, "linePriceField");
        break;
    case LineMode::qtyPrice:
        firstAmount_ = field(QStringLiteral("Stuks"), QStringLiteral("0"), &qty_, "lineQuantityField");
        secondAmount_ = field(QStringLiteral("Prijs (€)"), QStringLiteral("0,00"), &unitPrice_, "linePriceField");
        break;
    case LineMode::fixed:
        firstAmount_ = field(QStringLiteral("Bedrag (€)"), QStringLiteral("0,00"), &fixedAmount_, "lineAmountField");
        break;
    }
    // Between the mode and the VAT choice.
    group_->insertRow(2, firstAmount_);
    // With two amount rows the VAT row ends at index 4, in fixed mode at 3; both counts rest on
    // the description and mode rows being added first.
    if (secondAmount_) group_->insertRow(3, secondAmount_);
    followVisualTabOrder();
}

void LineEditorForm::followVisualTabOrder() {
    // Tab goes down the form as it reads: the amount fields are made after
    // the VAT row (anew at each change of mode) but stand above it.
    QList<QWidget*> order;
    const auto add = [&order](QWidget* widget) {
        if (widget == nullptr) return;
        // A row is a stop through the control in it.
        if ((widget->focusPolicy() & Qt::TabFocus) == 0) {
            // The first descendant that Tab can reach stands for the row; if there is none, the
            // row itself is put in the order.
            for (QWidget* child : widget->findChildren<QWidget*>()) {
                if (child->focusPolicy() & Qt::TabFocus) {
                    widget = child;
                    break;
                }
            }
        }
        order << widget;
    };
    if (descriptionRow_->textEdit() != nullptr) add(descriptionRow_->textEdit());
    else add(descriptionRow_->lineEdit());
    add(modeRow_);
    for (ui::SettingsFieldRow* row : {firstAmount_, secondAmount_})
        if (row != nullptr) add(row->lineEdit());
    add(vatRow_);
    // The first call comes from the constructor's showAmountFields, before the save button is
    // made, so the constructor calls this method again once it exists.
    add(save_);
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

// Switches the form to another mode and adjusts its amounts. Pieces start with an empty price and
// fixed starts with an empty amount, while the quantity text is kept. For hours, a price that can
// be read and is not zero stays; an empty, unreadable or zero one gives way to the default rate,
// or to nothing when there is no default. A default of 7500 cents thus fills an empty price but
// leaves a typed 50 alone.
void LineEditorForm::chooseMode(LineMode mode) {
    // Before the early return, so the select shows the mode also when it is the one already set.
    modeRow_->setSelection(fromStd(std::string(raw(mode))));
    if (mode == mode_) return;  // no change of mode, nothing to clear
    // The mode and the amounts it reshapes are the user's now.
    for (const char* key : {"lineMode", "quantityHundredths", "unitPriceCents", "amountCents"}) typed_.typed(key);
    mode_ = mode;
    switch (mode) {
    case LineMode::qtyPrice: unitPrice_.clear(); break;
    case LineMode::fixed: fixedAmount_.clear(); break;
    case LineMode::hoursRate: {
        const auto price = parseDecimalText(unitPrice_.toStdString());
        if (!price || *price == 0) unitPrice_ = moneyText(defaultHourlyRate_);
        break;
    }
    }
    showAmountFields();
}

void LineEditorForm::chooseVat(const QString& value) {
    typed_.typed("vatTreatmentOverride");
    vat_ = value;
    vatRow_->setSelection(value);
}

const std::vector<std::string>& LineEditorForm::formKeys() {
    // The position follows the line too: the form never changes it.
    static const std::vector<std::string> keys{"description",    "lineMode",    "quantityHundredths",
                                               "unitPriceCents", "amountCents", "vatTreatmentOverride",
                                               "sortOrder"};
    return keys;
}

// Takes a newer stored version of the same line while the form is open. line_ is renewed first,
// since the strings are refilled from it and handOverIfChanged later compares with it; a field the
// user typed in keeps its string and its row.
void LineEditorForm::refill(const InvoiceLineRecord& stored) {
    if (stored.id != line_.id) return;
    line_ = typed_.arrived(stored, line_, formKeys());
    const auto follows = [&](const char* key) { return !typed_.isTyped(key); };
    if (follows("description")) {
        description_ = fromStd(line_.description);
        if (descriptionRow_->text() != description_) descriptionRow_->setText(description_);
    }
    if (follows("quantityHundredths"))
        qty_ = line_.quantityHundredths ? fromStd(quantityFormText(*line_.quantityHundredths)) : QString();
    if (follows("unitPriceCents")) unitPrice_ = moneyText(line_.unitPriceCents);
    if (follows("amountCents")) fixedAmount_ = moneyText(line_.amountCents);
    const LineMode mode = fromRaw<LineMode>(line_.lineMode).value_or(LineMode::hoursRate);
    // The amount strings are refreshed above this point, because the rebuilt rows take their text
    // from them.
    if (follows("lineMode") && mode != mode_) {
        mode_ = mode;
        modeRow_->setSelection(fromStd(std::string(raw(mode_))));
        showAmountFields();
    } else {
        const auto show = [](ui::SettingsFieldRow* row, const QString& text) {
            if (row && row->text() != text) row->setText(text);
        };
        if (mode_ == LineMode::fixed) {
            if (follows("amountCents")) show(firstAmount_, fixedAmount_);
        } else {
            if (follows("quantityHundredths")) show(firstAmount_, qty_);
            if (follows("unitPriceCents")) show(secondAmount_, unitPrice_);
        }
    }
    if (follows("vatTreatmentOverride")) {
        vat_ = line_.vatTreatmentOverride ? fromStd(*line_.vatTreatmentOverride) : QString();
        vatRow_->setSelection(vat_);
    }
}

// Starts from line_, so fields the form does not edit, such as id and sortOrder, pass through.
// Amounts that do not belong to the mode are removed: a fixed line leaves without quantity and
// price, even if their texts are still held in the form.
InvoiceLineRecord LineEditorForm::editedLine() const {
    InvoiceLineRecord edited = line_;
    edited.description = description_.toStdString();  // not trimmed
    edited.lineMode = std::string(raw(mode_));
    const auto read = [](const QString& text, TypedDecimalBounds bounds) {
        return readTypedDecimal(text.toStdString(), bounds).hundredths;
    };
    if (mode_ == LineMode::fixed) {
        edited.amountCents = read(fixedAmount_, TypedDecimalBounds::amount());
        edited.quantityHundredths.reset();
        edited.unitPriceCents.reset();
    } else {
        edited.quantityHundredths = read(qty_, TypedDecimalBounds::quantity());
        edited.unitPriceCents = read(unitPrice_, TypedDecimalBounds::amount());
        edited.amountCents.reset();
    }
    edited.vatTreatmentOverride = vat_.isEmpty() ? std::nullopt : std::optional<std::string>(vat_.toStdString());
    return edited;
}

bool LineEditorForm::checkAmounts() {
    // An empty field is no amount (the line keeps none); anything else typed
    // must be a number the line can hold.
    const auto check = [](ui::SettingsFieldRow* row, const QString& text, const QString& name,
                          TypedDecimalBounds bounds) {
        if (!row) return true;
        const TypedDecimal typed = readTypedDecimal(text.toStdString(), bounds);
        if (typed.refusal && *typed.refusal != TypedDecimalRefusal::empty) {
            row->setError(QString::fromStdString(typedDecimalRefusalText(*typed.refusal, name.toStdString(), bounds)));
            return false;
        }
        row->setError(std::nullopt);
        return true;
    };
    bool fine = true;
    switch (mode_) {
    case LineMode::hoursRate:
        // The &= evaluates check even after a failure, where && would stop; with two wrong amounts
        // both rows get their error.
        fine &= check(firstAmount_, qty_, QStringLiteral("Uren"), TypedDecimalBounds::quantity());
        fine &= check(secondAmount_, unitPrice_, QStringLiteral("Tarief"), TypedDecimalBounds::amount());
        break;
    case LineMode::qtyPrice:
        fine &= check(firstAmount_, qty_, QStringLiteral("Stuks"), TypedDecimalBounds::quantity());
        fine &= check(secondAmount_, unitPrice_, QStringLiteral("Prijs"), TypedDecimalBounds::amount());
        break;
    case LineMode::fixed:
        fine &= check(firstAmount_, fixedAmount_, QStringLiteral("Bedrag"), TypedDecimalBounds::amount());
        break;
    }
    return fine;
}

void LineEditorForm::save() {
    if (!onCommit_) return;
    // A refused value keeps the form open with everything typed in it.
    if (!checkAmounts()) return;
    auto onCommit = onCommit_;  // the owner closes the popover, and this form with it
    onCommit(editedLine());
}

bool LineEditorForm::handOverIfChanged() {
    if (!onCommit_) return false;
    const InvoiceLineRecord edited = editedLine();
    // Compares the values read from the texts, not the texts, with the line as last refilled; a
    // text changed and restored is therefore no change. The amounts are checked only after a
    // change is found, so a form without changes closes without error marks.
    const bool changed = edited.description != line_.description || edited.lineMode != line_.lineMode ||
                         edited.quantityHundredths != line_.quantityHundredths ||
                         edited.unitPriceCents != line_.unitPriceCents || edited.amountCents != line_.amountCents ||
                         edited.vatTreatmentOverride != line_.vatTreatmentOverride;
    // A value the line cannot take stays in the form, marked, and is not stored.
    if (!changed || !checkAmounts()) return false;
    // Copied as in save: the call can close the popover, and the member would go with the form
    // while it runs.
    auto onCommit = onCommit_;
    onCommit(edited);
    return true;
}

// MARK: - Row hit area

LineRowHitArea::LineRowHitArea(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    // Tab reaches the row but a click does not move the focus to it, as TabFocus excludes clicks.
    setFocusPolicy(Qt::TabFocus);
    ui::actAsButton(this);  // Return opens the line's form, and so does a screen reader's press
    setCursor(Qt::PointingHandCursor);
}

void LineRowHitArea::setEditing(bool editing) {
    if (editing_ == editing) return;
    editing_ = editing;
    update();
}

void LineRowHitArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = Colors::accent.color();
    colour.setAlphaF(editing_ ? 1.0 : 0.35);
    const double width = editing_ ? 2 : 1;
    QPen pen(colour, width);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so half its width is taken off each side: 1 point for the
    // 2-point outline of the edited row, 0.5 for the others. Without it the outer half would be
    // clipped.
    const double inset = width / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 2, 2);
}

// An accepted press makes this widget receive the release too and keeps the press from the page
// below.
void LineRowHitArea::mousePressEvent(QMouseEvent* event) { event->accept(); }

void LineRowHitArea::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A release after dragging off the row cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

// Keeps a double click from the page. Its second release emits clicked again, which
// setEditingLineId ignores while the same line is open.
void LineRowHitArea::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void LineRowHitArea::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

// MARK: - Line items overlay

LineItemsEditOverlay::LineItemsEditOverlay(Content content, OnLine onCommit, OnAdd onAdd, OnLine onDelete,
                                           QWidget* parent)
    : QWidget(parent),
      content_(std::move(content)),
      onCommit_(std::move(onCommit)),
      onAdd_(std::move(onAdd)),
      onDelete_(std::move(onDelete)) {
    setObjectName(QStringLiteral("lineItemsOverlay"));
    // Clicks between the rows reach the page below (selection, double click).
    setAttribute(Qt::WA_NoSystemBackground);
    add_ = new ui::BrevantoButton(QStringLiteral("Regel toevoegen"), ui::ButtonTreatment::secondary, this);
    add_->setLeadingIcon(ui::BrevantoIcon::plus);
    add_->setObjectName(QStringLiteral("addLineButton"));
    add_->setAccessibleName(QStringLiteral("Regel toevoegen"));
    connect(add_, &QAbstractButton::clicked, this, [this] {
        if (auto onAdd = onAdd_) onAdd();
    });
    arrange();
}

LineItemsEditOverlay::~LineItemsEditOverlay() {
    // The page goes (the user went back or elsewhere): the open form's typing is kept.
    commitOpenForm();
    // commitOpenForm has taken the form by now, so the handler of this close finds nothing to hand
    // over a second time.
    if (presentation_) presentation_->setPresented(false);
    // The delete buttons are children of the page, not of this overlay, so Qt does not remove them
    // with it. The QPointer is null for one the page has already deleted, and deleting null does
    // nothing.
    for (auto& [id, button] : deletes_) delete button.data();
}

// The table's rows without its header and section headers. The pointers reach into block.rows and
// end with it, so they are used at once and not kept.
std::vector<const LayoutTableRow*> LineItemsEditOverlay::lineRows(const LaidOutBlock& block) {
    std::vector<const LayoutTableRow*> rows;
    if (!block.rows) return rows;
    for (const auto& row : *block.rows)
        if (!row.isHeader && !row.isSectionHeader.value_or(false)) rows.push_back(&row);
    return rows;
}

// Points of this widget per point of the layout: a block 500 wide shown 750 wide gives 1.5. A
// block without width gives 1, which avoids a division by zero.
double LineItemsEditOverlay::scale() const {
    return content_.block.width > 0 ? width() / content_.block.width : 1.0;
}

// Finds the lowest row bottom, header rows included, without relying on the order of the rows.
// With the block at y 100, a lowest bottom of 160 and a scale of 1.5 the button comes at 1.5 × 60
// + 4 = 94; a block without rows gives 4.
double LineItemsEditOverlay::addRowTop(const LaidOutBlock& block, double scale) {
    double bottom = block.y;
    if (block.rows && !block.rows->empty()) {
        bottom = block.rows->front().y + block.rows->front().height;
        for (const auto& row : *block.rows) bottom = std::max(bottom, row.y + row.height);
    }
    return scale * (bottom - block.y) + 4;
}

// Relative to the block's own corner, which is this overlay's origin. The height is at least 16,
// so a small row can still be hit: a row 20 high at scale 0.5 would be 10 and becomes 16.
QRectF LineItemsEditOverlay::rowRect(const LaidOutBlock& block, const LayoutTableRow& row, double scale) {
    return QRectF(0, scale * (row.y - block.y), scale * block.width, std::max(16.0, scale * row.height));
}

// The pointer reaches into content_.lines, so it must not be kept across a refill; code that calls
// out copies the record first.
const InvoiceLineRecord* LineItemsEditOverlay::line(const std::string& id) const {
    const auto found = std::find_if(content_.lines.begin(), content_.lines.end(),
                                    [&](const InvoiceLineRecord& l) { return l.id == id; });
    return found == content_.lines.end() ? nullptr : &*found;
}

void LineItemsEditOverlay::refill(Content content) {
    content_ = std::move(content);
    // arrange ends the editing of a line that has no row left, so the test below must come after
    // it.
    arrange();
    // The open form follows its line in the fields not typed in.
    if (form_ && editingLineId_)
        if (const InvoiceLineRecord* shown = line(*editingLineId_)) form_->refill(*shown);
}

std::optional<InvoiceLineRecord> LineItemsEditOverlay::editingStartedLine() const {
    if (form_ && form_->base()) return form_->base();
    return editingStarted_;
}

LineRowHitArea* LineItemsEditOverlay::rowArea(const std::string& lineId) const {
    const auto found = rows_.find(lineId);
    return found == rows_.end() ? nullptr : found->second;
}

ui::PlainButton* LineItemsEditOverlay::deleteButton(const std::string& lineId) const {
    const auto found = deletes_.find(lineId);
    return found == deletes_.end() ? nullptr : found->second.data();
}

QList<QWidget*> LineItemsEditOverlay::tabStops() const {
    QList<QWidget*> stops;
    for (const QPointer<QWidget>& stop : tabStops_)
        if (stop) stops << stop.data();
    return stops;
}

std::vector<std::string> LineItemsEditOverlay::shownLineIds() const {
    std::vector<std::string> ids;
    for (const LayoutTableRow* row : lineRows(content_.block))
        if (rows_.count(row->lineItemId)) ids.push_back(row->lineItemId);
    return ids;
}

void LineItemsEditOverlay::arrange() {
    // Called at every move of the page (a relayout, a resize, a show): it
    // touches a row's widgets only where something about them changed.
    const double s = scale();
    // An index by id spares a search through the lines for each row. Its keys are views of the ids
    // in content_.lines, which must stay untouched for as long as the index is used.
    std::unordered_map<std::string_view, const InvoiceLineRecord*> byId;
    byId.reserve(content_.lines.size());
    for (const InvoiceLineRecord& l : content_.lines) byId.emplace(l.id, &l);
    // Areas still in use move from rows_ to kept; what is left in rows_ after the loop belongs to
    // rows that are gone.
    std::map<std::string, LineRowHitArea*> kept;
    int index = 0;
    QList<QWidget*> order;
    // A row made after the window's other controls would join the end of the
    // focus chain, behind the toolbar and the sidebar: the rows follow the
    // page they lie on (the nearest enclosing control Tab stops on) instead.
    for (QWidget* around = parentWidget(); around != nullptr && !around->isWindow(); around = around->parentWidget()) {
        if ((around->focusPolicy() & Qt::TabFocus) != 0) {
            order << around;
            break;
        }
    }
    // 1 when an enclosing control was found, otherwise 0: that control takes part in the Tab chain
    // but is left out of tabStops_.
    const qsizetype firstStop = order.size();
    for (const LayoutTableRow* row : lineRows(content_.block)) {
        const auto shownAt = byId.find(row->lineItemId);
        // A line that appears in more than one row gets an area on its first row only.
        if (shownAt == byId.end() || kept.count(row->lineItemId)) continue;  // a row without its line gets no hit area
        const InvoiceLineRecord* shown = shownAt->second;
        LineRowHitArea* area = nullptr;
        if (const auto found = rows_.find(row->lineItemId); found != rows_.end()) {
            area = found->second;
            rows_.erase(found);
        } else {
            area = new LineRowHitArea(this);
            // The handler holds a copy of the id, since the row it came from does not outlast the
            // next refill.
            const std::string id = row->lineItemId;
            connect(area, &LineRowHitArea::clicked, this, [this, id] { setEditingLineId(id); });
        }
        area->setObjectName(QStringLiteral("lineRow%1").arg(index));
        const QString name = QStringLiteral("Regel bewerken: ") + fromStd(shown->description);
        if (area->accessibleName() != name) area->setAccessibleName(name);
        area->setGeometry(rowRect(content_.block, *row, s).toAlignedRect());
        area->setEditing(editingLineId_ && *editingLineId_ == row->lineItemId);
        area->show();
        kept[row->lineItemId] = area;

        // Indexing makes an empty entry when there is none; while the overlay has no parent it
        // stays empty, and a later pass makes the button.
        QPointer<ui::PlainButton>& button = deletes_[row->lineItemId];
        if (!button && parentWidget()) {
            // In the page beside the row, so that it is not clipped by this overlay.
            button = new LineDeleteButton(parentWidget());
            button->setToolTip(QStringLiteral("Regel verwijderen"));
            button->setAccessibleName(QStringLiteral("Regel verwijderen"));
            button->setVisible(false);  // placed and shown with the others below
            const std::string id = row->lineItemId;
            connect(button, &QAbstractButton::clicked, this, [this, id] {
                // Looked up at the click, so the line is deleted as it stands now, not as it was
                // when the button was made; the copy holds even if onDelete brings in new content.
                const InvoiceLineRecord* target = line(id);
                if (!target || !onDelete_) return;
                const InvoiceLineRecord copy = *target;
                auto onDelete = onDelete_;
                onDelete(copy);  // the editing state stays as it is
            });
        }
        if (button) {
            button->setObjectName(QStringLiteral("lineDeleteButton%1").arg(index));
            // Named by the line it removes: every row has one.
            const QString removes = QStringLiteral("Regel verwijderen: ") + fromStd(shown->description);
            if (button->accessibleName() != removes) button->setAccessibleName(removes);
        }
        order << area;
        if (button) order << button.data();
        ++index;
    }
    // Rows made again take their Tab place as they stand: each row, its delete
    // button, then "Regel toevoegen" below them.
    order << add_;
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    tabStops_.clear();
    for (QWidget* stop : order.mid(firstStop)) tabStops_.emplace_back(stop);
    // On a page, Tab comes to the rows from the block above them (the intro's editor, when open).
    if (auto* page = qobject_cast<InteractionOverlay*>(parentWidget())) page->chainEditorTabOrder();
    // Rows whose line went: an editor open on such a line closes, then their area and button go.
    if (editingLineId_ && !kept.count(*editingLineId_)) setEditingLineId(std::nullopt);
    // The editor has been closed by now if its line went; its popover is anchored to one of the
    // areas deleted here.
    for (auto& [id, area] : rows_) delete area;
    rows_ = std::move(kept);
    for (auto it = deletes_.begin(); it != deletes_.end();) {
        if (rows_.count(it->first)) {
            ++it;
            continue;
        }
        delete it->second.data();
        it = deletes_.erase(it);
    }
    add_->setVisible(content_.showAddRow);
    if (content_.showAddRow) {
        const QSize hint = add_->sizeHint();
        add_->setGeometry(0, static_cast<int>(std::round(addRowTop(content_.block, s))), hint.width(), hint.height());
        add_->raise();
    }
    placeDeleteButtons();
}

void LineItemsEditOverlay::placeDeleteButtons() {
    const double s = scale();
    const bool shown = isVisible();
    for (const LayoutTableRow* row : lineRows(content_.block)) {
        const auto found = deletes_.find(row->lineItemId);
        if (found == deletes_.end() || !found->second) continue;
        ui::PlainButton* button = found->second;
        // The buttons lie in the page's coordinates, so the row's rectangle is shifted by this
        // overlay's position.
        const QRectF box = rowRect(content_.block, *row, s).translated(pos());
        const QSize size = button->sizeHint().expandedTo(QSize(16, 16));
        // Its trailing edge 20 points beyond the row's.
        const int x = static_cast<int>(std::round(box.right() + 20 - size.width()));
        // For a row ending at 500 and a button 16 wide, x is 504 and the button ends at 520;
        // vertically it is centred on the row.
        const int y = static_cast<int>(std::round(box.center().y() - size.height() / 2.0));
        button->setGeometry(x, y, size.width(), size.height());
        // Shown above the page's other editors; they stand within the page's
        // text area, the buttons in its margin.
        if (shown && button->isHidden()) button->raise();
        // As the buttons are not children of this overlay, hiding it does not hide them; their
        // visibility is set here to match.
        button->setVisible(shown);
    }
}

void LineItemsEditOverlay::commitOpenForm() {
    // Once: the close that follows the hand-over finds no form.
    QPointer<LineEditorForm> form = form_;
    form_ = nullptr;
    if (form) form->handOverIfChanged();
}

void LineItemsEditOverlay::setEditingLineId(std::optional<std::string> id) {
    // Ends the nested calls: closing a popover reports back through presentedChanged or the form's
    // commit, which can ask for the same id again.
    if (id == editingLineId_) return;
    if (presentation_) {
        // One editor at a time: the open one goes first.
        QPointer<ui::BrevantoAdaptivePresentation> closing = presentation_;
        // Cleared before the close, so the presentedChanged handler finds that its popover is no
        // longer the current one and returns instead of starting a second close.
        presentation_ = nullptr;
        closing->setPresented(false);
        // deleteLater, since this can run inside a signal of the very popover; the QPointer covers
        // the case that the close already deleted it.
        if (closing) closing->deleteLater();
    }
    editingLineId_ = std::move(id);
    editingStarted_.reset();
    for (auto& [lineId, area] : rows_) area->setEditing(editingLineId_ && *editingLineId_ == lineId);
    if (!editingLineId_) return;
    LineRowHitArea* anchor = rowArea(*editingLineId_);
    const InvoiceLineRecord* edited = line(*editingLineId_);
    // Opening needs both the row to point at and the line to edit; without either the request is
    // dropped and editingLineId_ is empty again.
    if (!anchor || !edited) {
        editingLineId_.reset();
        return;
    }
    // The popover's content is built from a copy, as the pointer into content_.lines would not
    // survive a refill.
    const InvoiceLineRecord copy = *edited;
    editingStarted_ = copy;
    presentation_ = new ui::BrevantoAdaptivePresentation(
        anchor, ui::ArrowEdge::leading, ui::BrevantoPresentationDetents::mediumAndLarge, [this, copy]() -> QWidget* {
            // The form takes the line as it is now and is not refreshed while it is open.
            auto* box = new FormBox;
            box->setMinimumSize(340, 460);
            QPointer<LineItemsEditOverlay> guard(this);
            form_ = new LineEditorForm(copy, content_.defaultHourlyRate, content_.invoiceVatTreatment,
                                       [guard](const InvoiceLineRecord& edited) {
                                           // Storing the line can destroy the overlay, so the
                                           // guard is tested again after the call; if it still
                                           // stands, the save closes the form.
                                           if (!guard) return;
                                           auto onCommit = guard->onCommit_;
                                           if (onCommit) onCommit(edited);
                                           if (guard) guard->setEditingLineId(std::nullopt);
                                       });
            ui::layout::Column{ui::layout::Margins(Spacing::md), ui::layout::Gap(Spacing::sm), form_.data()}.attachTo(box);
            return box;
        });
    ui::BrevantoAdaptivePresentation* opened = presentation_;
    connect(opened, &ui::BrevantoAdaptivePresentation::presentedChanged, this, [this, opened](bool presented) {
        // Dismissed by a click outside or Escape: no line is edited any more;
        // only Escape drops what the form holds.
        if (presented || presentation_ != opened) return;
        // When the form hands over a change, its callback has already ended the editing and the
        // next call returns at once; that call is there for a form without changes and for Escape.
        if (!opened->lastClosedByEscape()) commitOpenForm();
        setEditingLineId(std::nullopt);
    });
    presentation_->setPresented(true);
}

void LineItemsEditOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// A move leaves the scale and the rows inside the overlay as they are; only the buttons beside it,
// placed in the page, have to follow.
void LineItemsEditOverlay::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeDeleteButtons();
}

void LineItemsEditOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    arrange();  // the page is its parent by now: the delete buttons can be made
}

void LineItemsEditOverlay::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    for (auto& [id, button] : deletes_)
        if (button) button->hide();
}

}  // namespace brevanto
