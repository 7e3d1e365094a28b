#pragma once
// A layout that places its items in rows, left to right, wrapping to a new
// row when the next item does not fit the width; an item wider than the width
// stands alone in its row. Items keep their size hints and are never shrunk.
// The same spacing separates items in a row and the rows.
#include <QLayout>
#include <QList>
#include <QSize>
#include <vector>

namespace brevanto {

class ScheduleFlowLayout final : public QLayout {
    Q_OBJECT
public:
    struct Row {
        std::vector<QSize> sizes;
        int width = 0;   // items plus the spacing between them
        int height = 0;  // the tallest item
    };

    explicit ScheduleFlowLayout(int spacing, QWidget* parent = nullptr);
    ~ScheduleFlowLayout() override;

    // Breaks item sizes into rows for an available width (a negative width
    // means unbounded).
    static std::vector<Row> breakRows(const std::vector<QSize>& sizes, int availableWidth, int spacing);
    // The size the rows take in a width: the smaller of the width and the
    // widest row, and the rows' heights with the spacing between them.
    static QSize fittingSize(const std::vector<QSize>& sizes, int availableWidth, int spacing);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSize> itemSizes() const;

    int gap_;
    QList<QLayoutItem*> items_;
};

}  // namespace brevanto
