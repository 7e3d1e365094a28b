#pragma once
// Rows of records on one surface card with 1-pixel dividers between them,
// either on its own scrolling screen area or embedded in a larger layout; and
// the row chrome those rows are made of. For long record lists, use a list
// view with a painted delegate instead: this card builds a widget per row.
#include <vector>

#include <QScrollArea>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace brevanto::ui {

class TokenIconView;

// The caller's content, an optional trailing chevron, padding, 44 high at least.
class BrevantoListRow : public QWidget {
    Q_OBJECT
public:
    BrevantoListRow(int horizontalPadding, bool selected, bool showChevron, QWidget* content,
                    QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QWidget* content() const { return content_; }
    TokenIconView* chevron() const { return chevron_; }
    // At least 44 px high, and never lower than its content: a list that is
    // taller than its scroll area scrolls instead of pressing rows together.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    // A click anywhere in the row.
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QWidget* content_;
    // The release that ends a double click: its first click opened the row already.
    bool endsDoubleClick_ = false;
    TokenIconView* chevron_ = nullptr;
    bool selected_;
};

class BrevantoListCard : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString id;
        QWidget* row;  // taken over by the card
    };

    BrevantoListCard(std::vector<Item> items, bool embedded, QWidget* parent = nullptr);

    // Replaces the rows; a row widget that was shown and is given again stays
    // (with its focus), the others go. A row gets a divider below it unless
    // its id equals the last item's id.
    void setItems(std::vector<Item> items);
    // The card itself (the widget with the rows), inside the scroll area when
    // not embedded.
    QWidget* card() const { return card_; }
    QScrollArea* scrollArea() const { return scroll_; }
    int dividerCount() const { return dividers_; }

private:
    QWidget* card_;
    QVBoxLayout* rows_;
    QScrollArea* scroll_ = nullptr;
    int dividers_ = 0;
};

}  // namespace brevanto::ui
