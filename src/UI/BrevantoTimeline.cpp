/*
 * Shows events as a column of rows, each with a toned dot, its texts and, when the item can be
 * tapped, an eye; a line leads down from each dot but the last. A new list goes through setItems()
 * to rebuild(), which throws the old rows away and makes new ones, so no row is updated in place.
 * Each row keeps its own copy of its item and reports a click by emitting the timeline's
 * itemTapped signal.
 */
#include "UI/BrevantoTimeline.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "UI/BrevantoIcon.hpp"
#include "UI/ComponentSupport.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
namespace Spacing = BrevantoTokens::Spacing;

SemanticTone timelineTone(TimelineKind kind) {
    switch (kind) {
        case TimelineKind::created:
        case TimelineKind::audit: return SemanticTone::muted;
        case TimelineKind::sent:
        case TimelineKind::creditCreated: return SemanticTone::info;
        case TimelineKind::reminder: return SemanticTone::warn;
        case TimelineKind::payment: return SemanticTone::ok;
    }
    // The switch has no default, so a compiler can warn of a kind left out; only a value outside
    // the listed kinds gets here.
    return SemanticTone::muted;
}

namespace {
constexpr int kDot = 9;
constexpr int kDotTop = 4;

// The dot and, except in the last row, the line down the content's height.
class Marker : public QWidget {
public:
    Marker(TimelineKind kind, bool last, QWidget* parent) : QWidget(parent), kind_(kind), last_(last) {
        setFixedWidth(kDot);
        setMinimumHeight(kDotTop + kDot);
        // Lets the marker grow to the height of the texts beside it, which the line needs to reach
        // their end.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot(timelineTone(kind_)).color());
        painter.drawEllipse(QRectF(0, kDotTop, kDot, kDot));
        // The line sits under the dot's middle: 9 / 2 gives x = 4, with 4 pixels on either side.
        // It starts at 4 + 9 = 13, so in a marker 40 high it is 27 long.
        if (!last_) painter.fillRect(QRect(kDot / 2, kDotTop + kDot, 1, height() - kDotTop - kDot), Colors::border.color());
    }

private:
    TimelineKind kind_;
    bool last_;
};

class Row : public QWidget {
public:
    Row(const TimelineItem& item, bool last, BrevantoTimeline* timeline) : QWidget(timeline), item_(item), timeline_(timeline) {
        auto* row = new QHBoxLayout(this);
        // The gap to the next row is this bottom margin, as the column itself has no spacing. The
        // marker lies inside the margin, so its line stops where the content ends.
        row->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, last ? 0 : Spacing::md);
        row->setSpacing(Spacing::sm);
        row->addWidget(new Marker(item.kind, last, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(Spacing::hairline);
        texts->addWidget(wrappedLabel(item.title, Style::bodyMd, Colors::fg, this));
        if (item.detail) texts->addWidget(wrappedLabel(*item.detail, Style::bodySm, Colors::fg, this));
        texts->addWidget(wrappedLabel(item.timeText, Style::caption, Colors::fg, this));
        row->addLayout(texts, 1);
        if (item.tappable) {
            auto* eye = new TokenIconView(BrevantoIcon::eye, 15, Colors::fgSubtle, this);
            eye->setObjectName(QStringLiteral("timeline-eye"));
            row->addWidget(eye, 0, Qt::AlignTop);
            setCursor(Qt::PointingHandCursor);
        }
        setAccessibleName(item.title);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The whole row takes the click, not just the eye; letting go outside the row cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && item_.tappable) {
            emit timeline_->itemTapped(item_);
        }
    }

private:
    TimelineItem item_;
    BrevantoTimeline* timeline_;
};
}  // namespace

BrevantoTimeline::BrevantoTimeline(std::vector<TimelineItem> items, QWidget* parent) : QWidget(parent) {
    // The layout must be in place before setItems(), since rebuild() fetches it through layout().
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(QMargins());
    column->setSpacing(Spacing::none);
    setItems(std::move(items));
}

void BrevantoTimeline::setItems(std::vector<TimelineItem> items) {
    items_ = std::move(items);
    rebuild();
}

QWidget* BrevantoTimeline::row(int index) const {
    // An index out of range gives null. With an empty list, index 0 is the label that says so, not
    // a row.
    QLayoutItem* item = layout()->itemAt(index);
    return item ? item->widget() : nullptr;
}

void BrevantoTimeline::rebuild() {
    QLayout* column = layout();
    // takeAt() only detaches an entry, so both the widget and its layout item are deleted here,
    // the widget first because it is reached through the item.
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (items_.empty()) {
        column->addWidget(wrappedLabel(QStringLiteral("Nog geen gebeurtenissen"), Style::bodySm, Colors::fgMuted, this));
        return;
    }
    for (std::size_t i = 0; i < items_.size(); ++i) column->addWidget(new Row(items_[i], i + 1 == items_.size(), this));
}

}  // namespace brevanto::ui
