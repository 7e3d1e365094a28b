/*
 * Turns descriptions of columns, rows, forms and grids into Qt layouts. Each item keeps its
 * argument in a closure, and no layout is touched until create(), attachTo() or appendTo() runs
 * those closures in list order. Nested descriptions are held as copies and built at that moment,
 * while widgets and ready-made layouts are held by pointer and must still be alive then.
 */
#include "UI/LayoutBuilder.hpp"

#include <QLabel>

namespace brevanto::ui::layout {

namespace {

template <typename Box>
Box* emptyBox() {
    auto* box = new Box;
    // Qt takes margins and spacing from the style until they are set, so both are fixed before an
    // item runs; a Gap or Margins item then overrides them.
    box->setContentsMargins(QMargins());
    box->setSpacing(BrevantoTokens::Spacing::none);
    return box;
}

template <typename Box, typename Items>
Box* fillBox(const Items& items) {
    auto* box = emptyBox<Box>();
    for (const auto& item : items) item.applyTo(*box);
    return box;
}

template <typename Box>
Box* setOn(QWidget* widget, Box* box) {
    // The widget takes ownership of the box. It must have no layout yet, because Qt keeps the old
    // one and does not install the second.
    widget->setLayout(box);
    return box;
}

}  // namespace

// MARK: Columns and rows

BoxItem::BoxItem(QWidget* widget) : apply_([widget](QBoxLayout& box) { box.addWidget(widget); }) {}
BoxItem::BoxItem(QLayout* layout) : apply_([layout](QBoxLayout& box) { box.addLayout(layout); }) {}
BoxItem::BoxItem(const Placed& placed)
    : apply_([placed](QBoxLayout& box) {
          if (placed.box) {
              box.addLayout(placed.box, placed.stretch);
          } else {
              box.addWidget(placed.widget, placed.stretch, placed.alignment);
          }
      }) {}
BoxItem::BoxItem(const Column& column) : apply_([column](QBoxLayout& box) { box.addLayout(column.create()); }) {}
BoxItem::BoxItem(const Row& row) : apply_([row](QBoxLayout& box) { box.addLayout(row.create()); }) {}
BoxItem::BoxItem(const Form& form) : apply_([form](QBoxLayout& box) { box.addLayout(form.create()); }) {}
BoxItem::BoxItem(const Grid& grid) : apply_([grid](QBoxLayout& box) { box.addLayout(grid.create()); }) {}
BoxItem::BoxItem(StretchItem stretch) : apply_([stretch](QBoxLayout& box) { box.addStretch(stretch.factor); }) {}
BoxItem::BoxItem(Space space) : apply_([space](QBoxLayout& box) { box.addSpacing(space.pixels); }) {}
// Spacing belongs to the whole box, not to this place in the list: with a Gap of 4 first and a Gap
// of 8 later, every space ends up 8. A Space adds its pixels only where it stands.
BoxItem::BoxItem(Gap gap) : apply_([gap](QBoxLayout& box) { box.setSpacing(gap.pixels); }) {}
BoxItem::BoxItem(Margins margins)
    : apply_([margins](QBoxLayout& box) { box.setContentsMargins(margins.margins()); }) {}

template <typename Box>
Box* Boxed<Box>::create() const {
    return fillBox<Box>(items_);
}
template <typename Box>
Box* Boxed<Box>::attachTo(QWidget* widget) const {
    return setOn(widget, create());
}
template <typename Box>
void Boxed<Box>::appendTo(QBoxLayout* box) const {
    // Works on a box that already exists: its contents stay and the new items follow them, but a
    // Gap or Margins item changes the whole of that box.
    for (const auto& item : items_) item.applyTo(*box);
}
// The member bodies are visible only here, so each box type in use needs its own instantiation.
template class Boxed<QVBoxLayout>;
template class Boxed<QHBoxLayout>;

// MARK: Forms

FormItem::FormItem(const Field& field)
    : apply_([field](QFormLayout& form) {
          if (field.labelWidget != nullptr) {
              form.addRow(field.labelWidget, field.widget);
          } else {
              // Plain before it holds the text, so that the text is never read as markup.
              auto* label = new QLabel;
              label->setTextFormat(Qt::PlainText);
              label->setText(field.text);
              // addRow sets no buddy for a label passed as a widget. With one, "&Naam" underlines
              // the N and its shortcut focuses the field.
              label->setBuddy(field.widget);
              form.addRow(label, field.widget);
          }
      }) {}
FormItem::FormItem(const Span& span) : apply_([span](QFormLayout& form) { form.addRow(span.widget); }) {}
FormItem::FormItem(Gap gap) : apply_([gap](QFormLayout& form) { form.setSpacing(gap.pixels); }) {}
FormItem::FormItem(Margins margins)
    : apply_([margins](QFormLayout& form) { form.setContentsMargins(margins.margins()); }) {}
// The slot is filled while the build runs, so it must live until then; items after this one are
// not in the form yet.
FormItem::FormItem(Bind<QFormLayout> bind) : apply_([slot = bind.slot](QFormLayout& form) { *slot = &form; }) {}

QFormLayout* Form::create() const { return fillBox<QFormLayout>(items_); }
QFormLayout* Form::attachTo(QWidget* widget) const { return setOn(widget, create()); }

// MARK: Grids

GridCell::GridCell(QWidget* widget)
    : place_([widget](QGridLayout& grid, int row, int column) { grid.addWidget(widget, row, column); }) {}
GridCell::GridCell(const Placed& placed)
    : place_([placed](QGridLayout& grid, int row, int column) {
          if (placed.box) {
              grid.addLayout(placed.box, row, column, placed.alignment);
          } else {
              grid.addWidget(placed.widget, row, column, placed.alignment);
          }
      }) {}
GridCell::GridCell(const Column& box)
    : place_([box](QGridLayout& grid, int row, int column) { grid.addLayout(box.create(), row, column); }) {}
GridCell::GridCell(const Row& box)
    : place_([box](QGridLayout& grid, int row, int column) { grid.addLayout(box.create(), row, column); }) {}
// Adds nothing, yet its column is counted: widget, empty, widget land in columns 0 and 2.
GridCell::GridCell(EmptyCell) : place_([](QGridLayout&, int, int) {}) {}

QGridLayout* Grid::create() const {
    auto* grid = emptyBox<QGridLayout>();
    int row = 0;
    for (const auto& item : items_) {
        if (item.gap_) grid->setSpacing(*item.gap_);
        if (item.hasMargins_) grid->setContentsMargins(item.margins_);
        // Items without cells take no row number: a gap, a row, margins and a row fill grid rows 0
        // and 1.
        if (!item.row_) continue;
        int column = 0;
        for (const auto& cell : item.row_->cells) cell.placeIn(*grid, row, column++);
        ++row;
    }
    return grid;
}

QGridLayout* Grid::attachTo(QWidget* widget) const { return setOn(widget, create()); }

}  // namespace brevanto::ui::layout
