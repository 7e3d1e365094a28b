#pragma once
// The edit overlay over the line table on the canvas: an outlined hit area
// over every row that shows a line (a click opens the line's editor form in
// a popover), a delete button beside each row, and below the table, on the
// table's last fragment, "Regel toevoegen". The form edits one line and hands
// the edited copy over on "Opslaan"; the canvas saves it.
//
// The delete buttons are siblings of the overlay in the page, not children,
// so that they may stand beside the table without being clipped. The canvas
// refills the overlay after a relayout; the row widgets are kept by line id,
// so that an open editor stays anchored to its row.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "App/TypedFields.hpp"
#include "Domain/LineMode.hpp"
#include "Domain/VatTreatment.hpp"
#include "Layout/LaidOutDocument.hpp"
#include "Persistence/InvoiceRecords.hpp"
#include "Screens/Invoices/PageEditorTabStops.hpp"

namespace brevanto {

namespace ui {
class BrevantoAdaptivePresentation;
class BrevantoButton;
class PlainButton;
class SettingsFieldRow;
class SettingsGroup;
class SettingsSelectRow;
}  // namespace ui

class LineEditorForm : public QWidget {
    Q_OBJECT
public:
    using OnCommit = std::function<void(const InvoiceLineRecord&)>;

    LineEditorForm(InvoiceLineRecord line, std::optional<std::int64_t> defaultHourlyRate,
                   VatTreatment invoiceVatTreatment, OnCommit onCommit, QWidget* parent = nullptr);

    // "21%", "9%", "0%" or "Verlegd".
    static QString vatLabel(VatTreatment treatment);

    const QString& description() const { return description_; }
    LineMode mode() const { return mode_; }
    const QString& qty() const { return qty_; }
    const QString& unitPrice() const { return unitPrice_; }
    const QString& fixedAmount() const { return fixedAmount_; }
    const QString& vat() const { return vat_; }

    // What the user's choices do.
    void chooseMode(LineMode mode);
    void chooseVat(const QString& value);
    // The edited copy of the line, as "Opslaan" hands it over.
    InvoiceLineRecord editedLine() const;
    // The line as stored now: each field not typed in shows it.
    void refill(const InvoiceLineRecord& stored);
    // What the form's save starts from: each field's base (TypedFields).
    const std::optional<InvoiceLineRecord>& base() const { return typed_.base(); }
    // Hands the edited line over, unless an amount field holds a value the
    // line cannot take: then that field shows why, and nothing is handed over.
    void save();
    // The way out of the form other than Escape (the page going, the program
    // quitting, a click outside): hands the edited line over as "Opslaan"
    // does when the user changed it and the line can take it; false when
    // nothing was handed over.
    bool handOverIfChanged();

    ui::SettingsFieldRow* descriptionRow() const { return descriptionRow_; }
    ui::SettingsSelectRow* modeRow() const { return modeRow_; }
    // The first and second amount field of the mode (the second is null for a fixed amount).
    ui::SettingsFieldRow* firstAmountRow() const { return firstAmount_; }
    ui::SettingsFieldRow* secondAmountRow() const { return secondAmount_; }
    ui::SettingsSelectRow* vatRow() const { return vatRow_; }
    ui::BrevantoButton* saveButton() const { return save_; }

private:
    // The line's keys the form shows (and the position, which it keeps).
    static const std::vector<std::string>& formKeys();
    void followVisualTabOrder();
    void showAmountFields();
    // Marks every amount field whose text is refused; true when none is.
    bool checkAmounts();

    // The line as the form shows it before any key: the bases of its fields.
    InvoiceLineRecord line_;
    TypedFields<InvoiceLineRecord> typed_;
    std::optional<std::int64_t> defaultHourlyRate_;
    VatTreatment invoiceVatTreatment_;
    OnCommit onCommit_;
    QString description_;
    LineMode mode_ = LineMode::hoursRate;
    QString qty_;
    QString unitPrice_;
    QString fixedAmount_;
    QString vat_;
    ui::SettingsGroup* group_;
    ui::SettingsFieldRow* descriptionRow_;
    ui::SettingsSelectRow* modeRow_;
    ui::SettingsFieldRow* firstAmount_ = nullptr;
    ui::SettingsFieldRow* secondAmount_ = nullptr;
    ui::SettingsSelectRow* vatRow_;
    ui::BrevantoButton* save_ = nullptr;
};

class LineRowHitArea;

class LineItemsEditOverlay : public QWidget, public PageEditorTabStops {
    Q_OBJECT
public:
    using OnLine = std::function<void(const InvoiceLineRecord&)>;
    using OnAdd = std::function<void()>;

    struct Content {
        LaidOutBlock block;
        std::vector<InvoiceLineRecord> lines;
        std::optional<std::int64_t> defaultHourlyRate;
        VatTreatment invoiceVatTreatment = VatTreatment::nl21;
        bool showAddRow = true;
    };

    LineItemsEditOverlay(Content content, OnLine onCommit, OnAdd onAdd, OnLine onDelete, QWidget* parent = nullptr);
    ~LineItemsEditOverlay() override;

    // A relayout or a reloaded draft: rows move and follow the new lines; an
    // open editor stays open while its line is there.
    void refill(Content content);
    const Content& content() const { return content_; }

    // The rows that show a line: neither the header nor section rows.
    static std::vector<const LayoutTableRow*> lineRows(const LaidOutBlock& block);
    // Overlay points per block point: width / block width, 1 without a block width.
    double scale() const;
    // The top of the add row in overlay points: below every row, header rows included.
    static double addRowTop(const LaidOutBlock& block, double scale);
    // A row's hit area in overlay points: the block's width, at least 16 high.
    static QRectF rowRect(const LaidOutBlock& block, const LayoutTableRow& row, double scale);

    const std::optional<std::string>& editingLineId() const { return editingLineId_; }
    // What the open form's save starts from: the line as the form showed it
    // at each field's first key (a field not typed in follows the line).
    std::optional<InvoiceLineRecord> editingStartedLine() const;
    void setEditingLineId(std::optional<std::string> id);
    // Hands the open form's edited line over (LineEditorForm::handOverIfChanged):
    // every way out of the form but Escape keeps what was typed.
    void commitOpenForm();
    // The form of the open editor, if any.
    LineEditorForm* form() const { return form_; }
    ui::BrevantoButton* addButton() const { return add_; }
    // By line id.
    LineRowHitArea* rowArea(const std::string& lineId) const;
    ui::PlainButton* deleteButton(const std::string& lineId) const;
    std::vector<std::string> shownLineIds() const;
    // Each row, its delete button, then "Regel toevoegen".
    QList<QWidget*> tabStops() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void arrange();
    std::vector<QPointer<QWidget>> tabStops_;  // as arrange() last chained them
    void placeDeleteButtons();
    const InvoiceLineRecord* line(const std::string& id) const;

    Content content_;
    OnLine onCommit_;
    OnAdd onAdd_;
    OnLine onDelete_;
    std::optional<std::string> editingLineId_;
    std::optional<InvoiceLineRecord> editingStarted_;
    std::map<std::string, LineRowHitArea*> rows_;
    std::map<std::string, QPointer<ui::PlainButton>> deletes_;
    ui::BrevantoButton* add_;
    QPointer<ui::BrevantoAdaptivePresentation> presentation_;
    QPointer<LineEditorForm> form_;
};

// The outlined, clickable area over one row.
class LineRowHitArea : public QWidget {
    Q_OBJECT
public:
    explicit LineRowHitArea(QWidget* parent = nullptr);
    void setEditing(bool editing);
    bool isEditing() const { return editing_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool editing_ = false;
};

}  // namespace brevanto
