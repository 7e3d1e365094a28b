#pragma once
// A screen's layout as one nested expression:
//
//     using namespace ui::layout;
//     Column{
//         Margins(Spacing::xl), Gap(Spacing::md),
//         title,
//         Row{Gap(Spacing::sm), search, Stretch, newButton},
//         Form{Gap(Spacing::sm), Field(QStringLiteral("Naam"), name), Field(QStringLiteral("E-mail"), email)},
//         Stretch,
//     }.attachTo(this);
//
// Every box starts with no margins and no spacing; `Margins` and `Gap` take
// the spacing tokens (`BrevantoTokens::Spacing`), so a call site never holds a
// number of pixels. A widget or layout placed in a box is reparented by Qt as
// usual. `Bind(&member)` keeps a pointer to the box being built, for a screen
// that fills it later.
#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QLayout>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace brevanto::ui::layout {

// Space around a box's contents, in spacing tokens.
struct Margins {
    explicit constexpr Margins(int all) : left(all), top(all), right(all), bottom(all) {}
    constexpr Margins(int horizontal, int vertical)
        : left(horizontal), top(vertical), right(horizontal), bottom(vertical) {}
    constexpr Margins(int leftSide, int topSide, int rightSide, int bottomSide)
        : left(leftSide), top(topSide), right(rightSide), bottom(bottomSide) {}
    QMargins margins() const { return {left, top, right, bottom}; }
    int left, top, right, bottom;
};

// The space between a box's items, in a spacing token.
struct Gap {
    explicit constexpr Gap(int token) : pixels(token) {}
    int pixels;
};

// A fixed space of its own between two items, in a spacing token.
struct Space {
    explicit constexpr Space(int token) : pixels(token) {}
    int pixels;
};

// What takes up the room left; `Stretch` is the usual one.
struct StretchItem {
    int factor = 1;
};
inline constexpr StretchItem Stretch{};
constexpr StretchItem StretchBy(int factor) { return StretchItem{factor}; }

// A widget (or a nested box) placed with a stretch factor or an alignment of its own.
struct Placed {
    QWidget* widget = nullptr;
    int stretch = 0;
    Qt::Alignment alignment = {};
    QLayout* box = nullptr;
};
inline Placed Stretched(QWidget* widget, int factor = 1) { return {widget, factor, {}}; }
// A nested box taking the room left: `Stretched(Column{...}.create())`.
inline Placed Stretched(QLayout* box, int factor = 1) { return {nullptr, factor, {}, box}; }
inline Placed Aligned(QWidget* widget, Qt::Alignment alignment) { return {widget, 0, alignment}; }

template <typename Box>
class Boxed;
// Items one below the other, and items side by side.
using Column = Boxed<QVBoxLayout>;
using Row = Boxed<QHBoxLayout>;
class Form;
class Grid;

// Keeps a pointer to the box being built.
template <typename Box>
struct Bind {
    explicit Bind(Box** target) : slot(target) {}
    Box** slot;
};

// One item of a column or a row.
class BoxItem {
public:
    BoxItem(QWidget* widget);
    BoxItem(QLayout* layout);
    BoxItem(const Placed& placed);
    BoxItem(const Column& column);
    BoxItem(const Row& row);
    BoxItem(const Form& form);
    BoxItem(const Grid& grid);
    BoxItem(StretchItem stretch);
    BoxItem(Space space);
    BoxItem(Gap gap);
    BoxItem(Margins margins);
    template <typename Box>
    BoxItem(Bind<Box> bind)
        : apply_([slot = bind.slot](QBoxLayout& box) { *slot = dynamic_cast<Box*>(&box); }) {
        static_assert(std::is_base_of_v<QBoxLayout, Box>, "Bind a column or a row to a box layout");
    }

    void applyTo(QBoxLayout& box) const { apply_(box); }

private:
    std::function<void(QBoxLayout&)> apply_;
};

// A column or a row of items.
template <typename Box>
class Boxed {
public:
    Boxed(std::initializer_list<BoxItem> items) : items_(items) {}
    explicit Boxed(std::vector<BoxItem> items) : items_(std::move(items)) {}
    // A new layout holding the items, to be placed in another box.
    Box* create() const;
    // The same, set as the layout of `widget`.
    Box* attachTo(QWidget* widget) const;
    // Adds the items to a box that is already there (a screen that refills one).
    void appendTo(QBoxLayout* box) const;

private:
    std::vector<BoxItem> items_;
};

extern template class Boxed<QVBoxLayout>;
extern template class Boxed<QHBoxLayout>;

// A label beside its field.
struct Field {
    Field(QString label, QWidget* field) : text(std::move(label)), widget(field) {}
    Field(QWidget* label, QWidget* field) : labelWidget(label), widget(field) {}
    QString text;
    QWidget* labelWidget = nullptr;
    QWidget* widget = nullptr;
};

// A widget across both columns of a form.
struct Span {
    explicit Span(QWidget* widget) : widget(widget) {}
    QWidget* widget;
};

class FormItem {
public:
    FormItem(const Field& field);
    FormItem(const Span& span);
    FormItem(Gap gap);
    FormItem(Margins margins);
    FormItem(Bind<QFormLayout> bind);

    void applyTo(QFormLayout& form) const { apply_(form); }

private:
    std::function<void(QFormLayout&)> apply_;
};

// Labels and fields in two columns.
class Form {
public:
    Form(std::initializer_list<FormItem> items) : items_(items) {}
    QFormLayout* create() const;
    QFormLayout* attachTo(QWidget* widget) const;

private:
    std::vector<FormItem> items_;
};

// An empty cell of a grid.
struct EmptyCell {};
inline constexpr EmptyCell Empty{};

// One cell of a grid row: a widget, a layout, a nested box or nothing.
class GridCell {
public:
    GridCell(QWidget* widget);
    GridCell(const Placed& placed);
    GridCell(const Column& column);
    GridCell(const Row& row);
    GridCell(EmptyCell);

    void placeIn(QGridLayout& grid, int row, int column) const { place_(grid, row, column); }

private:
    std::function<void(QGridLayout&, int, int)> place_;
};

struct GridRow {
    GridRow(std::initializer_list<GridCell> cells) : cells(cells) {}
    std::vector<GridCell> cells;
};

class GridItem {
public:
    GridItem(const GridRow& row) : row_(row) {}
    GridItem(Gap gap) : gap_(gap.pixels) {}
    GridItem(Margins margins) : margins_(margins.margins()), hasMargins_(true) {}

private:
    friend class Grid;
    std::optional<GridRow> row_;
    std::optional<int> gap_;
    QMargins margins_;
    bool hasMargins_ = false;
};

// Rows of cells lined up in columns.
class Grid {
public:
    Grid(std::initializer_list<GridItem> items) : items_(items) {}
    QGridLayout* create() const;
    QGridLayout* attachTo(QWidget* widget) const;

private:
    std::vector<GridItem> items_;
};

}  // namespace brevanto::ui::layout
