#pragma once
// A row that opens what it shows (a search result to link, a customer's
// invoice): the whole row takes a click, Space and Return; it takes the
// keyboard's focus, Up and Down move to the row above or below it (which
// scrolls into view when the keyboard reaches it), and to a screen reader it
// is a button (named by the caller) whose press opens it.
#include <QWidget>
#include <functional>

namespace brevanto::ui {

class OpeningRow : public QWidget {
    Q_OBJECT
public:
    // Holds `content` (the row's look), which lets its clicks through.
    explicit OpeningRow(QWidget* content, QWidget* parent = nullptr);

signals:
    void opened();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// Gives a focusable row made elsewhere what an OpeningRow has: Return, Enter
// and Space run `open`, and a screen reader sees a button that presses it.
void opensByKeys(QWidget* row, std::function<void()> open);

// Down in `field` (a search field above its results) moves to the first shown
// row of `rows`.
void downToRows(QWidget* field, QWidget* rows);

}  // namespace brevanto::ui
