/*
 * Shows the form for days off, the grouped list and the holiday switches, and runs the server
 * calls behind them. The shown state belongs to the main thread: run() for changes and start() for
 * reads give a worker a copy, and landing() merges the result back. One change runs at a time,
 * guarded by busy_, while a read may overlap with it, so calls are numbered to keep an older list
 * from replacing a newer one. Every path ends in showState(), which brings the widgets in line
 * with the state.
 */
#include "Screens/Schedules/DaysOffSection.hpp"

#include <QToolButton>
#include <QPointer>
#include <QVBoxLayout>

#include "App/BackgroundCall.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SectionSlot.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/QtText.hpp"

namespace brevanto {

namespace {
namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;
}  // namespace

DaysOffSection::DaysOffSection(std::shared_ptr<const SyncAPIClient> client, std::string scheduleId, NLHolidays* holidays,
                               const Clock& clock, QWidget* parent)
    : QWidget(parent),
      state_(std::make_shared<DaysOff>(std::move(client), std::move(scheduleId))),
      holidays_(holidays),
      clock_(clock) {
    // The widgets must exist before start(), which calls showState() at once.
    build();
    // The service pointer and the time are copied into the step, so that the worker does not read
    // members of the section.
    NLHolidays* service = holidays_;
    const TimePoint now = clock_.now();
    // The first read is no action: it leaves the form and the buttons usable.
    start(
        [service, now](DaysOff& days) {
            days.load();
            if (service) days.loadHolidays(*service, now);
        });
}

// Moves later changes to `work`, so that they can finish after the section is gone; the first read
// stays on the section's own workers. Only the address is kept, so `work` has to outlive its use
// here.
void DaysOffSection::runChangesOn(BackgroundWork& work, std::function<void(QString)> reportNotice) {
    changes_ = &work;
    reportNotice_ = std::move(reportNotice);
}

namespace {
QString orgDate(TimePoint moment, const std::optional<QString>& dateFormat) {
    // `code` must live until the call returns, since the string_view points into it. Without a
    // format nullopt is passed, which is not the same as an empty format.
    const std::string code = dateFormat.value_or(QString()).toStdString();
    return ui::BrevantoFormat::date(moment, dateFormat ? std::optional<std::string_view>(code) : std::nullopt);
}
}  // namespace

QString DaysOffSection::rangeText(const DayOffGroup& group, const std::optional<QString>& dateFormat) {
    const QString from = orgDate(group.from, dateFormat);
    // Compared by day and not by moment, so two times on the same day show as one date.
    if (scheduleDateKey(group.from) == scheduleDateKey(group.to)) return from;
    return from + QStringLiteral(" \u2014 ") + orgDate(group.to, dateFormat);
}

void DaysOffSection::run(Change change) {
    if (busy_) return;
    // Set before showState(), which reads it to disable the remove buttons and the holiday
    // switches; landing() clears it again.
    busy_ = true;
    showState();
    // The call works on a copy; what it brings back is merged into the shown
    // state, which the user may have changed meanwhile (a date picked).
    auto copy = std::make_shared<DaysOff>(*state_);
    auto job = [copy, change = std::move(change)](SessionWork session, std::stop_token) {
        change(*copy, session);
        return copy;
    };
    // Made before the job is started, because landing() takes the call's number and remembers the
    // range as it was sent.
    auto shown = landing(true);
    if (changes_ == nullptr) {
        runSessionStep(work_, this, std::move(job),
                       [shown](std::optional<std::shared_ptr<DaysOff>> result, std::exception_ptr) { shown(result); });
        return;
    }
    // The receiver below is the application object, so the callback can come after the section was
    // destroyed. `shown` holds a bare `this` and may be called only while `self` is set.
    QPointer<DaysOffSection> self(this);
    runSessionStep(*changes_, QCoreApplication::instance(), std::move(job),
                   [self, shown, notice = reportNotice_](std::optional<std::shared_ptr<DaysOff>> result,
                                                         std::exception_ptr) {
                       if (self) {
                           shown(result);
                       } else if (result && (*result)->outcome().failure && notice) {
                           // With the section gone there is no error label left, so a failure goes
                           // to the notice. A success is not reported.
                           notice(qs(*(*result)->outcome().failure));
                       }
                   });
}

// Unlike run(), this does not set busy_, so a change can start while the step is still under way.
void DaysOffSection::start(Step step) {
    showState();
    auto copy = std::make_shared<DaysOff>(*state_);
    auto job = [copy, step = std::move(step)](std::stop_token) {
        step(*copy);
        return copy;
    };
    runInBackground(work_, this, std::move(job),
                    [shown = landing(false)](std::optional<std::shared_ptr<DaysOff>> result, std::exception_ptr) {
                        shown(result);
                    });
}

std::function<void(std::optional<std::shared_ptr<DaysOff>>)> DaysOffSection::landing(bool change) {
    // Numbers follow the order of starting, not of finishing. Say the first read is call 1 and an
    // add is call 2. If 2 lands first with a list, daysReadBy_ becomes 2 and the list of call 1 is
    // dropped, though its holidays are still taken. If 2 failed before reading, it does not raise
    // the mark and the list of call 1 counts.
    const std::uint64_t call = ++callsStarted_;
    return [this, call, change, from = state_->rangeFrom, to = state_->rangeTo](
               std::optional<std::shared_ptr<DaysOff>> result) {
        // Cleared even when there is no result, since the controls would otherwise stay disabled
        // for good; it comes before showState(), which reads it.
        if (change) busy_ = false;
        if (result) {
            // A list read by a call started earlier never replaces one read later.
            const bool newest = call > daysReadBy_;
            // A call that read no list must not raise the mark, or it would block a list that is
            // still on its way.
            if ((*result)->outcome().daysRead && newest) daysReadBy_ = call;
            state_->adopt(**result, newest, from, to);
        }
        showState();
        emit callFinished();
    };
}

void DaysOffSection::setRange(std::optional<TimePoint> from, std::optional<TimePoint> to) {
    state_->rangeFrom = from;
    state_->rangeTo = to;
    showState();
}

void DaysOffSection::addRange() {
    if (busy_) return;
    // Checked before a worker is involved, so the message shows at once.
    if (!state_->rangeFrom) {
        state_->markMissingDate();
        showState();
        return;
    }
    // Clear before run() takes its copy: adopt() takes over a new failure but does not wipe an old
    // one.
    state_->clearError();
    run([](DaysOff& days, SessionWork session) { days.addRange(session); });
}

void DaysOffSection::removeGroup(const DayOffGroup& group) {
    // The group is captured by value, because the list it came from can be rebuilt before the
    // worker gets to it.
    run([group](DaysOff& days, SessionWork session) { days.removeGroup(session, group); });
}

void DaysOffSection::setHoliday(const std::string& date, bool on) {
    // run() checks this too, but without the check here an error would vanish although no action
    // starts.
    if (busy_) return;
    state_->clearError();
    run([date, on](DaysOff& days, SessionWork session) { days.setHoliday(session, date, on); });
}

void DaysOffSection::setDateFormat(const std::optional<QString>& dateFormat) {
    // The fields get the format before the comparison below, so also when it equals the one
    // already held: build() made them with no format and a Dutch locale.
    for (ui::BrevantoDateField* field : {from_, to_}) {
        field->setOrgFormat(dateFormat);
        field->setGridLocale(ui::dateFieldLocale(dateFormat));
    }
    if (dateFormat == dateFormat_) return;
    // Stored before showState(), because rebuilt rows read it. The slots compare groups and
    // holidays, not the notation, so without forget() they would keep rows with the old dates.
    dateFormat_ = dateFormat;
    // The list and the holiday rows show their dates anew in this notation.
    groups_->forget();
    holidayRows_->forget();
    showState();
}

void DaysOffSection::build() {
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    setObjectName(QStringLiteral("schedule.daysOff"));
    auto* help = new ui::TokenLabel(
        QStringLiteral("Vakantie-, ziekte- en vrije dagen worden afgetrokken van de automatische facturatie."), Style::bodySm,
        Colors::fgMuted);
    help->setWordWrap(true);

    auto* form = new ui::SettingsGroup(false);
    const QLocale dutch(QStringLiteral("nl_NL"));
    from_ = new ui::BrevantoDateField(QStringLiteral("Van"), state_->rangeFrom, QStringLiteral("Kies datum of periode"),
                                      true, std::nullopt, dutch, clock_);
    from_->setObjectName(QStringLiteral("daysOff.from"));
    connect(from_, &ui::BrevantoDateField::dateChanged, this,
            [this](std::optional<TimePoint> date) {
                // add_ is created further down in build(); the lambda reads the member only when a
                // date changes. The second date needs no such check of the button, as addRange()
                // works without it.
                state_->rangeFrom = date;
                add_->setEnabled(canAdd());
            });
    form->addRow(from_);
    to_ = new ui::BrevantoDateField(QStringLiteral("Tot (optioneel)"), state_->rangeTo, QStringLiteral("Zelfde als van"),
                                    true, std::nullopt, dutch, clock_);
    to_->setObjectName(QStringLiteral("daysOff.to"));
    connect(to_, &ui::BrevantoDateField::dateChanged, this,
            [this](std::optional<TimePoint> date) { state_->rangeTo = date; });
    form->addRow(to_);
    type_ = new ui::SettingsSelectRow(QStringLiteral("Type"), q(state_->newType),
                                      {{QStringLiteral("vakantie"), QStringLiteral("Vakantie")},
                                       {QStringLiteral("ziek"), QStringLiteral("Ziekteverzuim")},
                                       {QStringLiteral("vrij"), QStringLiteral("Vrij")}},
                                      false);
    type_->setObjectName(QStringLiteral("daysOff.type"));
    connect(type_, &ui::SettingsSelectRow::selectionPicked, this,
            [this](const QVariant& value) { state_->newType = value.toString().toStdString(); });
    form->addRow(type_);
    auto* addRow = new QWidget;
    add_ = new ui::BrevantoButton(QStringLiteral("Toevoegen"), ui::ButtonTreatment::secondary);
    add_->setObjectName(QStringLiteral("daysOff.add"));
    connect(add_, &QAbstractButton::clicked, this, &DaysOffSection::addRange);
    Row{Margins(Spacing::md, Spacing::sm), Gap(Spacing::sm), Stretch, add_}.attachTo(addRow);
    form->addRow(addRow);

    error_ = new ui::TokenLabel(QString(), Style::caption, Colors::dangerFg);
    error_->setObjectName(QStringLiteral("daysOff.error"));
    // The error can hold the server's own message, so it is shown literally and not read as rich
    // text.
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    groups_ = new ui::SectionSlot;
    holidayRows_ = new ui::SectionSlot;
    Column{Gap(Spacing::sm), new ui::SectionHeader(QStringLiteral("Vrije dagen")), help, form, error_, groups_,
           holidayRows_, Stretch}
        .attachTo(this);
    showState();
}

void DaysOffSection::showState() {
    const DaysOff& s = *state_;
    from_->setDate(s.rangeFrom);
    to_->setDate(s.rangeTo);
    type_->setSelection(q(s.newType));
    add_->setEnabled(canAdd());
    error_->setVisible(s.error().has_value());
    error_->setText(s.error() ? q(*s.error()) : QString());

    // The lists keep their rows until days off or holidays come or go.
    const auto groups = s.groups();
    // The builder captures a local by reference, which works only if setShape() calls it before
    // returning; it must not be stored for later.
    groups_->setShape(groups, [this, &groups] { return groupList(groups); });
    // Rows that were kept do not pass through groupList() again, so the busy state is applied to
    // them here each time.
    for (auto* remove : groups_->findChildren<QToolButton*>(QStringLiteral("daysOff.remove"))) remove->setEnabled(!busy_);

    holidayRows_->setShape(s.holidays(), [this] { return holidayList(); });
    for (auto* toggle : holidayRows_->findChildren<ui::SettingsToggleRow*>(QStringLiteral("daysOff.holiday"))) {
        // The position comes from the list of days off, not from the click. A switch just flipped
        // is set back while its request runs and moves once the new list has landed; after a
        // failure it stays where it was.
        toggle->setOn(s.isHolidayOn(toggle->property("date").toString().toStdString()));
        toggle->setEnabled(!busy_);
    }
}

QWidget* DaysOffSection::groupList(const std::vector<DayOffGroup>& groups) {
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    if (groups.empty())
        return new ui::TokenLabel(QStringLiteral("Geen vrije dagen ingevoerd."), Style::bodySm, Colors::fgMuted);
    auto* list = new ui::SettingsGroup(false);
    list->setObjectName(QStringLiteral("daysOff.list"));
    for (const DayOffGroup& group : groups) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("daysOff.group"));
        std::vector<ui::layout::BoxItem> texts{Gap(Spacing::xs),
                                               new ui::TokenLabel(rangeText(group, dateFormat_), Style::bodyMd, Colors::fg)};
        if (group.holidayName) {
            auto* name = new ui::TokenLabel(q(*group.holidayName), Style::bodySm, Colors::fgMuted);
            name->setTextFormat(Qt::PlainText);
            texts.emplace_back(name);
        }
        // The number of entries in the group, which is also the number of requests removeGroup()
        // makes for it.
        auto* count = new ui::TokenLabel(QString::number(group.ids.size()), Style::bodySm, Colors::fg);
        count->setMinimumWidth(20);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("daysOff.remove"));
        remove->setAccessibleName(QStringLiteral("Vrije dagen verwijderen"));
        remove->setAutoRaise(true);
        remove->setIcon(ui::brevantoIcon(ui::BrevantoIcon::trash, Colors::dangerDot.color()));
        remove->setIconSize(QSize(15, 15));
        // Captured by value: `groups` is a local of showState() and is gone by the time the button
        // is clicked.
        connect(remove, &QToolButton::clicked, this, [this, group] { removeGroup(group); });
        Row{Margins(Spacing::md, Spacing::sm), Gap(Spacing::md), Column{std::move(texts)}, Stretch,
            new ui::TokenLabel(q(DaysOff::typeLabel(group)), Style::bodySm, Colors::fgMuted), count, remove}
            .attachTo(row);
        list->addRow(row);
    }
    return list;
}

QWidget* DaysOffSection::holidayList() {
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    const DaysOff& s = *state_;
    // No widget at all, so the heading disappears too; an empty list of days off does get a line
    // of text.
    if (s.holidays().empty()) return nullptr;
    auto* list = new ui::SettingsGroup(false);
    list->setObjectName(QStringLiteral("daysOff.holidays"));
    for (const NLHolidayRecord& holiday : s.holidays()) {
        // The text as received is the fallback for a date that does not parse.
        QString when = q(holiday.date);
        if (const auto moment = parseScheduleDate(holiday.date)) when = orgDate(*moment, dateFormat_);
        auto* toggle = new ui::SettingsToggleRow(q(holiday.name) + QStringLiteral(" · ") + when,
                                                 s.isHolidayOn(holiday.date), std::nullopt);
        toggle->setObjectName(QStringLiteral("daysOff.holiday"));
        // showState() finds the holiday of a kept switch through this property, so it must hold
        // the unformatted date.
        toggle->setProperty("date", q(holiday.date));
        toggle->label()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // A copy, because `holiday` refers into the state, whose holidays adopt() may replace
        // while the switch still exists.
        const std::string date = holiday.date;
        connect(toggle, &ui::SettingsToggleRow::toggled, this, [this, date](bool on) { setHoliday(date, on); });
        list->addRow(toggle);
    }
    auto* box = new QWidget;
    // The holidays stand a little apart from the days off above them.
    Column{Margins(Spacing::none, Spacing::sm, Spacing::none, Spacing::none), Gap(Spacing::sm),
           new ui::SectionHeader(QStringLiteral("Feestdagen")), list}
        .attachTo(box);
    return box;
}

}  // namespace brevanto
