#pragma once
// Rows of records on one surface card with 1-pixel dividers between them,
// either on its own scrolling screen area or embedded in a larger layout; and
// the row chrome those rows are made of. The card makes a row's widget only
// when the row comes into view (or near it), so a list of thousands costs the
// rows on screen; rows already made keep their identity by id.
#include <functional>
#include <vector>

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

namespace brevanto::ui {

class TokenIconView;
class ListCardStack;

// The caller's content, an optional trailing chevron, padding, 44 high at
// least. Once something listens to its click it takes the keyboard focus, and
// Return, Enter and Space act as a click.
// To accessibility it is a list item named after its content unless a name
// was set.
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
    // The accessible name: the one set, else the texts the row shows.
    QString spokenName() const;
    // What a click does, for keys and assistive technology.
    void activate();

signals:
    // A click anywhere in the row, Return or Space on it.
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void connectNotify(const QMetaMethod& signal) override;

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
        // Makes the row's widget when the row comes into view; the card owns it.
        std::function<QWidget*()> make;
        // Gives a row made earlier for the same id the item as it is now, so
        // the row (and the focus in it) stays. Without it such a row is made anew.
        std::function<void(QWidget*)> update = {};
    };

    // `rowGap` 0: one card with dividers; more: every row its own card, that
    // far apart (a list of cards).
    BrevantoListCard(std::vector<Item> items, bool embedded, QWidget* parent = nullptr, int rowGap = 0);
    ~BrevantoListCard() override;

    // Replaces the items. A row that was made and whose id is given again
    // with an `update` stays; the others go. A row gets a divider below it
    // unless its id equals the last item's id.
    void setItems(std::vector<Item> items);
    int count() const { return static_cast<int>(items_.size()); }
    const QString& idAt(int index) const { return items_[static_cast<std::size_t>(index)].id; }
    // The row at `index`, made now if it was not yet (for code that must
    // reach a row out of view: a test, a focus to restore).
    QWidget* row(int index);
    // The row at `index` when it was made, else nullptr.
    QWidget* madeRow(int index) const;
    int madeRowCount() const;
    // The index of the row that holds `widget`, or -1.
    int indexOf(const QWidget* widget) const;
    // The card itself (the widget with the rows), inside the scroll area when
    // not embedded.
    QWidget* card() const;
    QScrollArea* scrollArea() const { return scroll_; }
    int dividerCount() const { return dividers_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ListCardStack;
    void makeRowsInView();
    void followFocus(QWidget* now);
    void hookScrollAreas();
    void chainTabs();

    ListCardStack* stack_;
    QScrollArea* scroll_ = nullptr;
    std::vector<Item> items_;
    int dividers_ = 0;
    QList<QPointer<QObject>> hooked_;
    QPointer<QWidget> firstChained_;  // the control that led the rows' Tab chain last time
};

}  // namespace brevanto::ui
