#include "Screens/Schedules/DaysOffSection.hpp"

#include <QHBoxLayout>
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
#include "UI/SectionHeader.hpp"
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
    setObjectName(QStringLiteral("schedule.daysOff"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    NLHolidays* service = holidays_;
    const TimePoint now = clock_.now();
    run(
        [service, now](DaysOff& days) {
            days.load();
            if (service) days.loadHolidays(*service, now);
        },
        false);
}

void DaysOffSection::runChangesOn(BackgroundWork& work, std::function<void(QString)> reportNotice) {
    changes_ = &work;
    reportNotice_ = std::move(reportNotice);
}

QString DaysOffSection::rangeText(const DayOffGroup& group) {
    const QString from = ui::BrevantoFormat::date(group.from, std::nullopt);
    if (scheduleDateKey(group.from) == scheduleDateKey(group.to)) return from;
    return from + QStringLiteral(" \u2014 ") + ui::BrevantoFormat::date(group.to, std::nullopt);
}

void DaysOffSection::run(Step step, bool change) {
    if (busy_) return;
    busy_ = true;
    rebuild();
    auto copy = std::make_shared<DaysOff>(*state_);
    auto job = [copy, step = std::move(step)](std::stop_token) {
        step(*copy);
        return copy;
    };
    auto shown = [this](std::optional<std::shared_ptr<DaysOff>> result) {
        busy_ = false;
        if (result) state_ = *result;
        rebuild();
        emit callFinished();
    };
    if (!change || changes_ == nullptr) {
        runInBackground(work_, this, std::move(job),
                        [shown](std::optional<std::shared_ptr<DaysOff>> result, std::exception_ptr) { shown(result); });
        return;
    }
    QPointer<DaysOffSection> self(this);
    runInBackground(*changes_, QCoreApplication::instance(), std::move(job),
                    [self, shown, notice = reportNotice_](std::optional<std::shared_ptr<DaysOff>> result,
                                                          std::exception_ptr) {
                        if (self) {
                            shown(result);
                        } else if (result && (*result)->error() && notice) {
                            notice(qs(*(*result)->error()));
                        }
                    });
}

void DaysOffSection::setRange(std::optional<TimePoint> from, std::optional<TimePoint> to) {
    state_->rangeFrom = from;
    state_->rangeTo = to;
}

void DaysOffSection::addRange() {
    run([](DaysOff& days) { days.addRange(); });
}

void DaysOffSection::removeGroup(const DayOffGroup& group) {
    run([group](DaysOff& days) { days.removeGroup(group); });
}

void DaysOffSection::setHoliday(const std::string& date, bool on) {
    run([date, on](DaysOff& days) { days.setHoliday(date, on); });
}

void DaysOffSection::rebuild() {
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    DaysOff& s = *state_;
    column_->addWidget(new ui::SectionHeader(QStringLiteral("Vrije dagen")));
    auto* help = new ui::TokenLabel(
        QStringLiteral("Vakantie-, ziekte- en vrije dagen worden afgetrokken van de automatische facturatie."), Style::bodySm,
        Colors::fgMuted);
    help->setWordWrap(true);
    column_->addWidget(help);

    auto* form = new ui::SettingsGroup(false);
    const QLocale dutch(QStringLiteral("nl_NL"));
    auto* from = new ui::BrevantoDateField(QStringLiteral("Van"), s.rangeFrom, QStringLiteral("Kies datum of periode"), true,
                                           std::nullopt, dutch, clock_);
    from->setObjectName(QStringLiteral("daysOff.from"));
    connect(from, &ui::BrevantoDateField::dateChanged, this, [this](std::optional<TimePoint> date) { state_->rangeFrom = date; });
    form->addRow(from);
    auto* to = new ui::BrevantoDateField(QStringLiteral("Tot (optioneel)"), s.rangeTo, QStringLiteral("Zelfde als van"), true,
                                         std::nullopt, dutch, clock_);
    to->setObjectName(QStringLiteral("daysOff.to"));
    connect(to, &ui::BrevantoDateField::dateChanged, this, [this](std::optional<TimePoint> date) { state_->rangeTo = date; });
    form->addRow(to);
    auto* type = new ui::SettingsSelectRow(QStringLiteral("Type"), q(s.newType),
                                           {{QStringLiteral("vakantie"), QStringLiteral("Vakantie")},
                                            {QStringLiteral("ziek"), QStringLiteral("Ziekteverzuim")},
                                            {QStringLiteral("vrij"), QStringLiteral("Vrij")}},
                                           false);
    type->setObjectName(QStringLiteral("daysOff.type"));
    connect(type, &ui::SettingsSelectRow::selectionPicked, this,
            [this](const QVariant& value) { state_->newType = value.toString().toStdString(); });
    form->addRow(type);
    auto* addRow = new QWidget;
    auto* addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(12, 8, 12, 8);
    addLayout->addStretch(1);
    auto* add = new ui::BrevantoButton(QStringLiteral("Toevoegen"), ui::ButtonTreatment::secondary);
    add->setObjectName(QStringLiteral("daysOff.add"));
    add->setEnabled(!busy_);
    connect(add, &QAbstractButton::clicked, this, &DaysOffSection::addRange);
    addLayout->addWidget(add);
    form->addRow(addRow);
    column_->addWidget(form);

    if (s.error()) {
        auto* error = new ui::TokenLabel(q(*s.error()), Style::caption, Colors::dangerFg);
        error->setObjectName(QStringLiteral("daysOff.error"));
        error->setTextFormat(Qt::PlainText);
        error->setWordWrap(true);
        column_->addWidget(error);
    }

    const auto groups = s.groups();
    if (groups.empty()) {
        column_->addWidget(new ui::TokenLabel(QStringLiteral("Geen vrije dagen ingevoerd."), Style::bodySm, Colors::fgMuted));
    } else {
        auto* list = new ui::SettingsGroup(false);
        list->setObjectName(QStringLiteral("daysOff.list"));
        for (const DayOffGroup& group : groups) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("daysOff.group"));
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(12, 8, 12, 8);
            layout->setSpacing(12);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(4);
            texts->addWidget(new ui::TokenLabel(rangeText(group), Style::bodyMd, Colors::fg));
            if (group.holidayName) {
                auto* name = new ui::TokenLabel(q(*group.holidayName), Style::bodySm, Colors::fgMuted);
                name->setTextFormat(Qt::PlainText);
                texts->addWidget(name);
            }
            layout->addLayout(texts);
            layout->addStretch(1);
            layout->addWidget(new ui::TokenLabel(q(DaysOff::typeLabel(group)), Style::bodySm, Colors::fgMuted));
            auto* count = new ui::TokenLabel(QString::number(group.ids.size()), Style::bodySm, Colors::fg);
            count->setMinimumWidth(20);
            count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            layout->addWidget(count);
            auto* remove = new QToolButton;
            remove->setObjectName(QStringLiteral("daysOff.remove"));
            remove->setAccessibleName(QStringLiteral("Vrije dagen verwijderen"));
            remove->setAutoRaise(true);
            remove->setIcon(ui::brevantoIcon(ui::BrevantoIcon::trash, Colors::dangerDot.color()));
            remove->setIconSize(QSize(15, 15));
            remove->setEnabled(!busy_);
            connect(remove, &QToolButton::clicked, this, [this, group] { removeGroup(group); });
            layout->addWidget(remove);
            list->addRow(row);
        }
        column_->addWidget(list);
    }

    if (!s.holidays().empty()) {
        column_->addSpacing(8);
        column_->addWidget(new ui::SectionHeader(QStringLiteral("Feestdagen")));
        auto* list = new ui::SettingsGroup(false);
        list->setObjectName(QStringLiteral("daysOff.holidays"));
        for (const NLHolidayRecord& holiday : s.holidays()) {
            QString when = q(holiday.date);
            if (const auto moment = parseScheduleDate(holiday.date)) when = ui::BrevantoFormat::date(*moment, std::nullopt);
            auto* toggle = new ui::SettingsToggleRow(q(holiday.name) + QStringLiteral(" · ") + when,
                                                     s.isHolidayOn(holiday.date), std::nullopt);
            toggle->setObjectName(QStringLiteral("daysOff.holiday"));
            toggle->label()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            toggle->setEnabled(!busy_);
            const std::string date = holiday.date;
            connect(toggle, &ui::SettingsToggleRow::toggled, this, [this, date](bool on) { setHoliday(date, on); });
            list->addRow(toggle);
        }
        column_->addWidget(list);
    }
    column_->addStretch(1);
}

}  // namespace brevanto
