#pragma once
// The standard content of one row of a record list: a title with the record's
// sync-state glyph, an optional subtitle, and trailing content at the right.
// Long lists use ListRowDelegate in a QListView, which paints the same row from
// the model's roles (title, subtitle, sync state, amount, badge); ListRow is
// the widget form for short lists with any trailing widget.
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QPainter;

namespace brevanto::ui {

// The row's text column (title line with glyph, subtitle line) painted into a rectangle.
struct ListRowText {
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> syncState;
    bool selected = false;

    int height() const;
    int idealWidth() const;
    void paint(QPainter& painter, const QRect& rect) const;
    // Where the title text and the sync glyph land inside `rect`, as painted.
    QRect titleRect(const QRect& rect) const;
    QRect glyphRect(const QRect& rect) const;
};

class ListRow : public QWidget {
    Q_OBJECT
public:
    // The row takes over `trailing` (may be null).
    ListRow(ListRowText text, QWidget* trailing, QWidget* parent = nullptr);
    void setText(ListRowText text);
    const ListRowText& text() const { return text_; }
    void setSelected(bool selected);
    QWidget* trailing() const { return trailing_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    ListRowText text_;
    QWidget* trailing_;
};

// Paints list rows from a model. Roles (Qt::UserRole + n) are the ListRowDelegate::Role
// values; amounts are euro cents (qint64), the badge is an invoice's raw status text.
// The delegate is the containing list: it pads the row (12 px sides, 8 px top and
// bottom), fills the selection in the accent colour and draws the row content.
class ListRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::DisplayRole,
        SubtitleRole = Qt::UserRole + 1,
        SyncStateRole,
        AmountCentsRole,
        InvoiceStatusRole,
    };
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static ListRowText textOf(const QModelIndex& index, bool selected);
};

}  // namespace brevanto::ui
