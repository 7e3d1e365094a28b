#pragma once
// The history of a record as a vertical list of events: a coloured dot on a
// thin connecting line, a title, an optional detail and a time text the caller
// has already formatted. Items are shown in the given order.
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "UI/SemanticTone.hpp"

namespace brevanto::ui {

enum class TimelineKind { created, sent, reminder, payment, audit, creditCreated };

// The tone of a kind's dot: created and audit muted, sent and creditCreated
// info, reminder warn, payment ok.
SemanticTone timelineTone(TimelineKind kind);

struct TimelineItem {
    QString id;
    TimelineKind kind = TimelineKind::created;
    QString title;
    std::optional<QString> detail;
    QString timeText;
    bool tappable = false;

    bool operator==(const TimelineItem&) const = default;
};

class BrevantoTimeline : public QWidget {
    Q_OBJECT
public:
    explicit BrevantoTimeline(std::vector<TimelineItem> items, QWidget* parent = nullptr);
    void setItems(std::vector<TimelineItem> items);
    const std::vector<TimelineItem>& items() const { return items_; }
    // The row widget of item i, for tests and accessibility.
    QWidget* row(int index) const;

signals:
    // A click on the row of a tappable item.
    void itemTapped(const brevanto::ui::TimelineItem& item);

private:
    void rebuild();
    std::vector<TimelineItem> items_;
};

}  // namespace brevanto::ui
