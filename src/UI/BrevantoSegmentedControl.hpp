#pragma once
// One value out of a short row of labelled segments. The `content` look is
// drawn here (a bordered bar, the chosen segment in the accent colour); the
// `chrome` look is the platform's segmented buttons. A pick always writes,
// even the value already chosen.
#include <vector>

#include <QVariant>
#include <QWidget>

class QButtonGroup;

namespace brevanto::ui {

struct BrevantoSegment {
    QString label;  // shown as it stands
    QVariant value;
    bool disabled = false;
    bool operator==(const BrevantoSegment&) const = default;
};

enum class BrevantoSegmentedControlStyle { content, chrome };

class BrevantoSegmentedControl : public QWidget {
    Q_OBJECT
public:
    BrevantoSegmentedControl(std::vector<BrevantoSegment> segments, const QVariant& selection,
                             BrevantoSegmentedControlStyle style, QWidget* parent = nullptr);

    QVariant selection() const { return selection_; }
    // The owner's write; no signal.
    void setSelection(const QVariant& value);
    void setSegments(std::vector<BrevantoSegment> segments);
    const std::vector<BrevantoSegment>& segments() const { return segments_; }

    // What choosing segment `index` writes: its value, or the current
    // selection when the segment is disabled. Writes and signals.
    void select(int index);

    // Content look: the rectangle of a segment.
    QRect segmentRect(int index) const;
    bool isSegmentSelected(int index) const;
    // The content look: the segments are drawn here (not buttons of their own).
    bool drawsSegments() const { return style_ == BrevantoSegmentedControlStyle::content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Every pick, also of the value already chosen.
    void selectionChanged(const QVariant& value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Content look: the arrows (and Home, End) choose the neighbouring enabled
    // segment, Space or Return picks the chosen one again.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int toggledTo_ = -1;  // the segment a toggle just picked (its click follows)
    int selectedIndex() const;
    // The next enabled segment from `from` in steps of `step`, or -1.
    int enabledFrom(int from, int step) const;
    void describeSelection();
    void rebuildChrome();
    int segmentAt(const QPoint& pos) const;

    std::vector<BrevantoSegment> segments_;
    QVariant selection_;
    BrevantoSegmentedControlStyle style_;
    QButtonGroup* chromeButtons_ = nullptr;
    int pressed_ = -1;
};

}  // namespace brevanto::ui
