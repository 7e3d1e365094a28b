#pragma once
// "Auto-factuur": the organisation's recurring invoice schedules, live from
// the local database. A row tells the customer, whether the schedule runs,
// its type, rhythm, amount and next moment; it opens the editor.
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Persistence/CustomerRecords.hpp"
#include "Persistence/ScheduleRecords.hpp"
#include "Screens/Schedules/SchedulesEnvironment.hpp"
#include "Support/Clock.hpp"

class QStackedWidget;
class QVBoxLayout;

namespace brevanto {

struct ScreenContext;
namespace ui {
class BrevantoListCard;
class SectionSlot;
}
template <typename T>
class LiveQuery;

class SchedulesScreen : public QWidget {
    Q_OBJECT
public:
    // What a row opens: a stored schedule, or none for a new one.
    using OpenEditor = std::function<void(const std::optional<InvoiceScheduleRecord>&)>;

    SchedulesScreen(SchedulesEnvironment environment, OpenEditor openEditor, QWidget* parent = nullptr);
    ~SchedulesScreen() override;

    const std::vector<InvoiceScheduleRecord>& schedules() const { return schedules_; }
    bool showsEmptyState() const;
    void startNew();
    void open(const InvoiceScheduleRecord& schedule);

    // The row texts.
    static QString weekdayName(std::int64_t day);
    static QString customerName(const std::string& customerId, const std::vector<CustomerRecord>& customers);
    static QString amountText(const InvoiceScheduleRecord& schedule);
    static QString scheduleSummary(const InvoiceScheduleRecord& schedule, TimePoint now);
    static std::optional<QString> workdaySummary(const InvoiceScheduleRecord& schedule);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct RowTexts;
    // Gives the rows the schedules as they are now.
    void showSchedules();
    RowTexts rowTexts(const InvoiceScheduleRecord& schedule) const;
    QWidget* row(const std::string& scheduleId, const RowTexts& texts);

    SchedulesEnvironment environment_;
    OpenEditor openEditor_;
    std::vector<InvoiceScheduleRecord> schedules_;
    std::vector<CustomerRecord> customers_;
    QStackedWidget* pages_;
    QWidget* empty_;
    QWidget* listPage_;
    ui::BrevantoListCard* list_;
    LiveQuery<std::vector<InvoiceScheduleRecord>>* scheduleQuery_ = nullptr;
    LiveQuery<std::vector<CustomerRecord>>* customerQuery_ = nullptr;
};

// The screen for the sidebar's "Auto-factuur".
QWidget* makeSchedulesScreen(ScreenContext& context, QWidget* parent);

}  // namespace brevanto
