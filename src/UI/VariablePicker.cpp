/*
 * Shows the offered variables as clickable chips and reports a click with a signal that carries
 * the variable's definition. The content widget builds a section per group, a header over a grid
 * that positions its own chips, inside one vertically scrolling area. The dialog puts a title bar
 * above that content and passes the signal on unchanged, so inserting the variable and closing the
 * dialog are both left to whoever opened it. The grid measures and places with one function, which
 * keeps the height it reports equal to the height it uses.
 */
#include "UI/VariablePicker.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/VariableTag.hpp"

namespace brevanto::ui {

namespace Spacing = BrevantoTokens::Spacing;
namespace {

namespace C = BrevantoTokens::Colors;
using BrevantoTokens::Typography::Style;

constexpr int kMinimumColumn = 96;

// A chip without button chrome: the variable's tag.
class PickerChip : public QAbstractButton {
public:
    PickerChip(const VariableDefinition& definition, QWidget* parent)
        : QAbstractButton(parent), label_(QString::fromStdString(definition.label)), tone_(tone(definition.category)) {
        setObjectName(QString::fromStdString("variable-picker-item-" + definition.key));
        setText(label_);
        setAccessibleName(label_);
        setCursor(Qt::PointingHandCursor);
        // The chip can be reached with Tab, but a click does not take the focus.
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override { return VariableTag::chipSize(label_); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Set before VariableTag::paint, so that a pressed chip fades as a whole, capsule and
        // label.
        if (isDown()) painter.setOpacity(0.7);
        QRectF chip(QPointF(0, 0), sizeHint());
        VariableTag::paint(painter, chip, label_, tone_);
        if (hasFocus() && testAttribute(Qt::WA_KeyboardFocusChange)) {
            // Undoes the 0.7 of a pressed chip, which would otherwise carry over to the ring.
            painter.setOpacity(1);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor ring = C::accent.color();
            ring.setAlphaF(0.45f);
            painter.setPen(QPen(ring, 1.5));
            painter.setBrush(Qt::NoBrush);
            // Half of the 1.5 px pen falls on either side of the path, so an inset of 0.75 px
            // keeps the ring within the chip.
            QRectF inner = chip.adjusted(0.75, 0.75, -0.75, -0.75);
            painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
        }
    }

private:
    QString label_;
    TagTone tone_;
};

// Chips in columns at least 96 px wide with 8 px between columns and rows,
// each at the leading edge of its cell; a chip wider than a cell takes as
// many cells of its row as it needs.
class ChipGrid : public QWidget {
public:
    explicit ChipGrid(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The number of rows depends on the width, so the layout has to ask heightForWidth instead
        // of relying on the size hint.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Chips go in before the grid gets its size, since they are moved in resizeEvent and nowhere
    // else.
    void add(QWidget* chip) { chips_.push_back(chip); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override {
        // The preferred height is the one for four columns: 4 * 96 + 3 * 8 = 408 px of width.
        return QSize(kMinimumColumn, heightForWidth(kMinimumColumn * 4 + Spacing::sm * 3));
    }
    QSize minimumSizeHint() const override { return QSize(kMinimumColumn, 0); }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Walks the chips row by row and returns the total height; with move set it also positions
    // them. At a width of 300 there are 308 / 104 = 2 columns of (300 - 8) / 2 = 146 px. A chip of
    // 146 px spans one cell, as 154 / 154 = 1; a chip of 150 px spans two, as 158 / 154 is rounded
    // up.
    int place(int width, bool move) const {
        // The gap added to the width makes up for the last column, which has none behind it. Below
        // 96 px the division gives 0, and max keeps one column so that the next line does not
        // divide by zero.
        int columns = std::max(1, (width + Spacing::sm) / (kMinimumColumn + Spacing::sm));
        double cell = double(width - Spacing::sm * (columns - 1)) / columns;
        int column = 0, y = 0, rowHeight = 0;
        for (QWidget* chip : chips_) {
            QSize size = chip->sizeHint();
            // Capped at the number of columns: a chip wider than the whole grid gets a row to
            // itself and keeps its full width.
            int span =
                std::min(columns, static_cast<int>(std::ceil((size.width() + Spacing::sm) / (cell + Spacing::sm))));
            if (column > 0 && column + span > columns) {
                y += rowHeight + Spacing::sm;
                column = 0;
                rowHeight = 0;
            }
            if (move)
                chip->setGeometry(static_cast<int>(std::round(column * (cell + Spacing::sm))), y, size.width(),
                                  size.height());
            rowHeight = std::max(rowHeight, size.height());
            column += span;
        }
        // y is the top of the last row, so that row's height is still to be added.
        return chips_.empty() ? 0 : y + rowHeight;
    }

    std::vector<QWidget*> chips_;
};

// The app background behind a widget, following the appearance.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), C::bgApp.color()); }
};

}  // namespace

VariablePickerContent::VariablePickerContent(std::vector<VariableGroup> variables, QWidget* parent)
    : QWidget(parent) {
    setObjectName("variable-picker-content");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(QMargins());
    // This tests for groups, not for items: a group without items still gets its header, above a
    // grid of height 0.
    if (variables.empty()) {
        auto* empty = new EmptyState(QStringLiteral("Geen variabelen"), BrevantoIcon::variable,
                                     QStringLiteral("Er zijn geen variabelen beschikbaar voor dit veld."), std::nullopt,
                                     this);
        empty->setObjectName("variable-picker-empty");
        outer->addWidget(empty);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so the grids reflow when the sheet is resized.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar there at all times, the viewport's width and so the number of columns do not
    // depend on how tall the content is.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* body = new Backdrop(scroll);
    scroll->viewport()->setAutoFillBackground(false);
    auto* groups = new QVBoxLayout(body);
    groups->setContentsMargins(Spacing::all(Spacing::lg));
    groups->setSpacing(Spacing::lg);
    for (const auto& group : variables) {
        auto* section = new QVBoxLayout;
        section->setSpacing(Spacing::sm);
        auto name = raw(group.category);
        // The name is passed with its length, so it need not end in a null character.
        section->addWidget(new SectionHeader(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), body));
        auto* grid = new ChipGrid(body);
        for (const auto& definition : group.items) {
            auto* chip = new PickerChip(definition, grid);
            grid->add(chip);
            // The definition is captured by value: the loop variable refers into the constructor's
            // parameter, which is gone by the time a chip is clicked.
            connect(chip, &QAbstractButton::clicked, this, [this, definition] { emit picked(definition); });
        }
        section->addWidget(grid);
        groups->addLayout(section);
    }
    groups->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
}

VariablePickerSheet::VariablePickerSheet(std::vector<VariableGroup> variables, QWidget* parent) : QDialog(parent) {
    setObjectName("variable-picker-sheet");
    setWindowTitle(QStringLiteral("Variabele invoegen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(QMargins());
    column->setSpacing(Spacing::none);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(Spacing::lg, Spacing::md, Spacing::lg, Spacing::md);
    auto* cancel = new BrevantoButton(QStringLiteral("Annuleren"), ButtonTreatment::secondaryCompact, this);
    cancel->setObjectName("variable-picker-cancel");
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // Reads back the title set above, so setWindowTitle has to come first.
    auto* title = new TokenLabel(windowTitle(), Style::cardTitle, C::fg, this);
    title->setTextFormat(Qt::PlainText);
    bar->addWidget(cancel);
    bar->addStretch(1);
    bar->addWidget(title);
    bar->addStretch(1);
    bar->addSpacing(cancel->sizeHint().width());  // the title centred over the sheet
    column->addLayout(bar);

    auto* content = new VariablePickerContent(std::move(variables), this);
    connect(content, &VariablePickerContent::picked, this, &VariablePickerSheet::picked);
    column->addWidget(content, 1);
}

}  // namespace brevanto::ui
