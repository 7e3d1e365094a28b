/*
 * Shows one schedule, stored or new, as an editable form, and runs its save and delete in the
 * background. The fields live in `editor_`: a control writes its value there and, where other
 * widgets depend on it, calls `rebuild()`, or `refreshLive()` when no section changes shape. While
 * the screen is visible, live queries feed newer stored values, customers and organisation
 * settings into the same form. A write runs on a copy of `editor_` with `saving_` set, and comes
 * back through `finishWrite()`, which leaves the screen on success and shows the message on
 * failure.
 */
#include "Screens/Schedules/ScheduleEditorScreen.hpp"

#include "Screens/Schedules/DaysOffSection.hpp"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/BackgroundCall.hpp"
#include "App/LiveQuery.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Domain/ScheduleRules.hpp"
#include "Screens/Common/CustomerPickerPopover.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Schedules/VariableChips.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoToggle.hpp"
#include "Screens/Common/KeptChangeView.hpp"
#include "UI/ConflictBanner.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Domain/RawValue.hpp"
#include "Domain/SyncVocabulary.hpp"
#include "UI/FormFields.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SectionSlot.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/QtText.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

namespace {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;
using Option = ui::SettingsSelectRow::Option;


// Codes become QString variants here, so a row's selection has to be passed as a QString too, as
// `q(f.billingMode)` does. Rows with numeric choices use qint64 on both sides in the same way.
std::vector<Option> textOptions(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    std::vector<Option> out;
    for (const auto& [code, label] : pairs) out.push_back({QString::fromUtf8(code), QString::fromUtf8(label)});
    return out;
}

// The value is the weekday counted from Monday as 1, so a `billingDay` of 5, the form's default,
// reads `names[4]`, "Vrijdag". Saturday and Sunday cannot be picked as billing day, although
// `kWeekdays` does list them as days that can be worked.
const std::vector<Option>& weekdayOptions() {
    static const std::vector<Option> options = [] {
        std::vector<Option> out;
        const char* names[] = {"Maandag", "Dinsdag", "Woensdag", "Donderdag", "Vrijdag"};
        for (int day = 1; day <= 5; ++day) out.push_back({QVariant(qint64(day)), QString::fromUtf8(names[day - 1])});
        return out;
    }();
    return options;
}

// Value 0 means the last day of the month, whatever its length. The numbered days stop at 28, the
// highest day that February has in each year, so a chosen number exists in any month.
const std::vector<Option>& monthDayOptions() {
    static const std::vector<Option> options = [] {
        std::vector<Option> out{{QVariant(qint64(0)), QStringLiteral("Laatste dag")}};
        for (int day = 1; day <= 28; ++day) out.push_back({QVariant(qint64(day)), QStringLiteral("%1e").arg(day)});
        return out;
    }();
    return options;
}

// The option's value is the same text as its label: hour 9 is padded to two digits and gives
// "09:00", the notation `billingTime` holds in the form. A stored time in another notation would
// match no option.
std::vector<Option> billingTimeOptions() {
    std::vector<Option> out;
    for (int hour = 0; hour < 24; ++hour) {
        const QString text = QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
        out.push_back({text, text});
    }
    return out;
}

// The keys are those that `ScheduleEditor::units()` and `setUnits()` take for a workday. They also
// end up in the object names of the day widgets, by which `showFormValues()` finds the hours
// fields again, so both sides must use this one table.
const char* const kWeekdays[][2] = {{"ma", "Maandag"}, {"di", "Dinsdag"},  {"wo", "Woensdag"}, {"do", "Donderdag"},
                                    {"vr", "Vrijdag"}, {"za", "Zaterdag"}, {"zo", "Zondag"}};

// The code is what a line keeps in `vatTreatment`; the second text is just its label. The VAT menu
// of a line lists the options in this order.
const char* const kVatOptions[][2] = {{"nl_21", "21%"}, {"nl_9", "9%"}, {"nl_0", "0%"}, {"verlegd", "Verlegd"}};

// A code that is not in the table is shown as it is, so a stored line with another treatment still
// displays something instead of an empty label.
QString vatLabel(const std::string& code) {
    for (const auto& option : kVatOptions)
        if (code == option[0]) return QString::fromUtf8(option[1]);
    return q(code);
}

// A row with the settings row chrome: label leading, `trailing` at the end.
QWidget* chromeRow(QWidget* content) {
    auto* row = new QWidget;
    ui::layout::Row{ui::layout::Margins(Spacing::md, Spacing::sm), content}.attachTo(row);
    row->setMinimumHeight(ui::BrevantoTokens::Size::rowHeight);
    return row;
}

// The object name matters beyond styling: `showFormValues()` looks up several of these rows by it
// to update their selection without building the section again. Renaming a row in one place alone
// leaves it showing an old value.
ui::SettingsSelectRow* selectRow(const QString& label, const QVariant& selection, std::vector<Option> options,
                                 const QString& name) {
    auto* row = new ui::SettingsSelectRow(label, selection, std::move(options), true);
    row->setObjectName(name);
    row->setAccessibleName(label);
    return row;
}

}  // namespace

// `environment` must hold a schedules repository and a clock, since both are dereferenced without
// a check. `editor_` is built from `environment_`, and `existing_` copies the record before
// `editor_` moves it away, so the members have to be declared in that order.
ScheduleEditorScreen::ScheduleEditorScreen(SchedulesEnvironment environment,
                                           std::optional<InvoiceScheduleRecord> existing, QWidget* parent)
    : QWidget(parent),
      environment_(std::move(environment)),
      existing_(existing),
      editor_(*environment_.schedules, std::move(existing)) {
    setObjectName(QStringLiteral("schedule.editor"));
    setWindowTitle(q(editor_.title()));
    using ui::layout::Bind, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Stretch, ui::layout::Stretched;

    auto* toolbar = new QWidget(this);
    // The label and the save button take turns: `refreshLive()` shows the label while `saving_` is
    // set and the button otherwise.
    progress_ = new QLabel(QStringLiteral("Bezig met opslaan…"), toolbar);
    progress_->setTextFormat(Qt::PlainText);
    progress_->hide();
    saveButton_ = new ui::BrevantoButton(q(editor_.saveTitle()), ui::ButtonTreatment::primaryCompact, toolbar);
    saveButton_->setObjectName(QStringLiteral("schedule.save"));
    saveButton_->setAccessibleName(q(editor_.saveTitle()));
    connect(saveButton_, &QAbstractButton::clicked, this, [this] { save(); });
    Row{Margins(Spacing::lg, Spacing::sm, Spacing::lg, Spacing::none), Gap(Spacing::sm), Stretch, progress_, saveButton_}
        .attachTo(toolbar);
    // The shortcut stays active while the button is hidden during a write; the check of `saving_`
    // at the start of `save()` is what stops a second write from starting this way.
    auto* shortcut = new QShortcut(QKeySequence::Save, this);
    connect(shortcut, &QShortcut::activated, this, [this] { save(); });

    // Each section keeps its widgets until what it shows changes shape; rebuild()
    // gives every section its shape.
    auto* content = new QWidget;
    // The slots stay in the layout for the life of the screen, and their order here is the order
    // on the screen. What changes is their content, so a section that is absent, such as the
    // error, still has its place when it appears.
    errorSlot_ = new ui::SectionSlot;
    typeSlot_ = new ui::SectionSlot;
    settingsSlot_ = new ui::SectionSlot;
    daysSlot_ = new ui::SectionSlot;
    // This is a plain holder instead of a slot because the days-off section is created once and
    // then shown or hidden, not built again when the form changes shape.
    daysOffHolder_ = new QWidget;
    Column{}.attachTo(daysOffHolder_);
    daysOffHolder_->hide();
    invoiceTextSlot_ = new ui::SectionSlot;
    lineTextSlot_ = new ui::SectionSlot;
    sendingSlot_ = new ui::SectionSlot;
    indexationSlot_ = new ui::SectionSlot;
    deleteSlot_ = new ui::SectionSlot;
    Column{Bind(&form_), Gap(Spacing::sectionGap), errorSlot_, typeSlot_, settingsSlot_, daysSlot_, daysOffHolder_,
           invoiceTextSlot_, lineTextSlot_, sendingSlot_, indexationSlot_, deleteSlot_, Stretch}
        .attachTo(content);
    auto* scaffold =
        new ui::SettingsDetailScaffold(q(editor_.title()), 640, false, ui::SettingsDetailLayout::scrolling, content, nullptr, this);
    Column{toolbar, Stretched(scaffold)}.attachTo(this);

    // The stored values must be in the form before `savedForm_` is copied from it, as that copy is
    // the point of comparison for unsaved changes on a new schedule. `rebuild()` comes last, so
    // the first widgets already show the loaded values.
    editor_.loadExisting();
    savedForm_ = editor_.form;
    if (existing_ && environment_.customers) {
        // The schedule's record supplies the customer's id, and the name is looked up separately.
        // The id and the repository are copied into the call, so the worker reads nothing from the
        // screen.
        const std::string customerId = existing_->customerId;
        auto customers = *environment_.customers;
        runInBackground(
            work_, this, [customers, customerId](std::stop_token) { return customers.fetchCustomer(customerId); },
            [this](std::optional<std::optional<CustomerRecord>> customer, std::exception_ptr) {
                // The outer optional is empty when the call gave no result, the inner one when no
                // customer was found for the id. In both cases the name stays as it was, and the
                // contact row shows "Kies contact" if it is empty.
                if (!customer || !*customer) return;
                editor_.form.customerName = (*customer)->companyName;
                // The name goes into the comparison copy as well, so that a name that was looked
                // up never counts as an edit.
                savedForm_.customerName = editor_.form.customerName;
                rebuild();
            });
    }
    rebuild();
}

// The callbacks of these queries write to members such as `editor_`, `customers_` and
// `dateFormat_`. Deleting the queries in the destructor's body ends them while those members still
// exist. After `hideEvent()` the pointers are null and the deletes do nothing.
ScheduleEditorScreen::~ScheduleEditorScreen() {
    delete customerQuery_;
    delete orgQuery_;
    delete recordQuery_;
}

// A new schedule is compared with the form as it was first shown, by value: changing the rate from
// "95" to "100" gives true, and typing "95" again gives false. The comparison is on the text, so
// "95,00" counts as a change although the amount is equal.
bool ScheduleEditorScreen::hasUnsavedChanges() const {
    // A stored schedule's fields follow its newest version until the user changes them.
    if (!editor_.isNew()) return editor_.hasChangedFields();
    // The customer's name and the organisation's VAT number are read, not typed.
    ScheduleEditorForm now = editor_.form;
    now.customerName = savedForm_.customerName;
    now.orgVatNumber = savedForm_.orgVatNumber;
    return !(now == savedForm_);
}

// Runs `leave` now or after the user agrees to discard the changes. It runs at once when nothing
// was changed, and also while a write is running, because the form then is already on its way to
// the database. Otherwise `leave` waits in `pendingLeave_`, which the answer to the question
// empties.
void ScheduleEditorScreen::requestLeave(std::function<void()> leave) {
    if (saving_ || !hasUnsavedChanges()) return leave();
    // "Weggooien" takes the way out asked for last: a question still open
    // from an earlier ask (the window's close) now asks for this one.
    pendingLeave_ = std::move(leave);
    if (leaveConfirm_ && leaveConfirm_->isVisible()) {
        leaveConfirm_->raise();
        leaveConfirm_->activateWindow();
        return;
    }
    ui::DestructiveQuestion question{QStringLiteral("Wijzigingen niet opgeslagen"), QString(),
                                     QStringLiteral("Dit schema heeft wijzigingen die nog niet zijn opgeslagen. "
                                                    "Wil je ze weggooien?"),
                                     QStringLiteral("Weggooien"), QStringLiteral("Verder bewerken")};
    // The box is the screen's child: its answer never outlives the screen.
    leaveConfirm_ = ui::askDestructive(
        this, question,
        [this] {
            // The callable is taken out of the member before it runs. Leaving may destroy the
            // screen and `pendingLeave_` with it, and an emptied member also means the same way
            // out cannot run twice.
            if (auto leave = std::exchange(pendingLeave_, {})) leave();
        },
        [this] { pendingLeave_ = {}; });
}

void ScheduleEditorScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. The queries were not stopped for it, as `hideEvent()` skips the matching hide, so
    // there is nothing to start.
    if (event->spontaneous()) return;
    // The guard is set when this screen is on top of the stack, so the question about unsaved
    // changes belongs to the screen that is being left.
    if (auto* stack = NavigationStack::of(this); stack != nullptr && stack->top() == this)
        stack->setLeaveGuard(this, [this](std::function<void()> leave) { requestLeave(std::move(leave)); });
    // Each query is started just when its pointer is null. `hideEvent()` resets the pointers, so a
    // screen that is shown again after being covered gets fresh queries, and two shows in a row do
    // not start a second set.
    if (!orgQuery_)
        orgQuery_ = startLiveQuery<std::optional<OrgSettingsRecord>>(
            this, environment_.org, [](const OrgRepository& r) { return r.observeOrgSettings(); },
            [this](std::optional<OrgSettingsRecord> settings) {
                // The VAT number goes straight into the form without a rebuild, because none of
                // the sections displays it. Without settings it is reset to none.
                editor_.form.orgVatNumber = settings ? settings->vatNumber : std::nullopt;
                // The dates in the organisation's notation, as every date field shows them.
                const std::optional<QString> format = settings && settings->dateFormat
                                                          ? std::optional(QString::fromStdString(*settings->dateFormat))
                                                          : std::nullopt;
                // The settings can arrive again with the same notation, and then no widget has to
                // change. A different one is part of the settings section's shape, so `rebuild()`
                // makes a new date field with it; the days-off section is told directly because it
                // is kept.
                if (format != dateFormat_) {
                    dateFormat_ = format;
                    if (auto* section = qobject_cast<DaysOffSection*>(daysOff_.data())) section->setDateFormat(format);
                    rebuild();
                }
            });
    if (!recordQuery_ && existing_) {
        const std::string id = existing_->id;
        recordQuery_ = startLiveQuery<std::optional<InvoiceScheduleRecord>>(
            this, environment_.schedules,
            [id](const ScheduleRepository& r) { return r.observeSchedule(id); },
            [this](std::optional<InvoiceScheduleRecord> record) {
                // The fields the user has not changed show the newest version.
                const std::string customerBefore = editor_.form.customerId;
                // Receiving the record may replace the form's customer id if the user had not
                // changed it. The id from before is kept so that `showCustomerName()` can see
                // whether the name has to follow.
                editor_.receiveLiveRecord(record);
                showCustomerName(customerBefore);
                // A schedule with values kept from an earlier conflict shows
                // the choice when it is opened again.
                if (record && record->syncState == raw(SyncState::conflict) && !editor_.error() && !saving_)
                    editor_.setError(std::string(ScheduleEditor::kChangedElsewhere));
                rebuild();
            });
    }
    if (!customerQuery_)
        customerQuery_ = startLiveQuery<std::vector<CustomerRecord>>(
            this, environment_.customers, [](const CustomerRepository& r) { return r.observeCustomers("", false); },
            [this](std::vector<CustomerRecord> list) {
                // No rebuild is needed: the list is read in `showCustomerName()` when an id
                // changes, and the open picker works from its own repository.
                customers_ = std::move(list);
            });
}

// Stops the live queries while the screen is not visible, so a form that is covered by another
// screen does not change or rebuild itself. The pointers must be set to null, since `showEvent()`
// starts a query just where it finds a null pointer.
void ScheduleEditorScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    delete customerQuery_;
    customerQuery_ = nullptr;
    delete orgQuery_;
    orgQuery_ = nullptr;
    delete recordQuery_;
    recordQuery_ = nullptr;
}

// MARK: Writes

void ScheduleEditorScreen::save(bool keepLocal) {
    // One flag covers saving and deleting, so neither can start while the other is still running.
    if (saving_) return;
    // The organisation is needed for creating. An update passes an empty string, and so does a new
    // schedule when the environment offers no `organizationId` function.
    const std::string organizationId =
        editor_.isNew() && environment_.organizationId ? environment_.organizationId() : std::string();
    // The write runs on a copy of the form as it stands now; typing on goes
    // into the open form and does not race with the worker.
    ScheduleEditor job = editor_;
    // The flag is set before the call is started, and `refreshLive()` is enough to show it: the
    // toolbar changes, while the fields keep their widgets and the cursor stays where it is.
    saving_ = true;
    refreshLive();
    const std::optional<std::string> id = existing_ ? std::optional(existing_->id) : std::nullopt;
    // The repository is copied for the worker, apart from the one inside `job`, because the kept
    // values are applied through its database before `job` itself saves.
    std::optional<ScheduleRepository> schedules = environment_.schedules;
    runInBackground(
        environment_.work ? *environment_.work : work_, this,
        [job, organizationId, keepLocal, id, schedules](std::stop_token) mutable {
            // "Lokale versie behouden": the values kept with the schedule go
            // on it first, then what the form holds beyond them.
            if (keepLocal && id && schedules)
                (void)RefusedChangeRepository(schedules->database()).applyAgain(SyncEntityType::invoiceSchedule, *id);
            const bool stored = job.save(organizationId, keepLocal);
            // The whole job goes back along with the result, because the record it wrote, its
            // error and the conflicting fields are in it, and `landed()` needs them.
            return std::make_pair(stored, job);
        },
        [this](std::optional<std::pair<bool, ScheduleEditor>> result, std::exception_ptr) {
            // No result means that the call itself failed before `save()` could return, so there
            // is no message from the editor and the general one is used.
            if (!result) return finishWrite(false, std::string(ScheduleEditor::kSaveFailed));
            // This must come before `finishWrite()`: `landed()` moves the job's error into
            // `editor_`, and the next line reads it from there. It also takes the written fields
            // as the new starting point for what counts as changed.
            editor_.landed(result->second);
            finishWrite(result->first, editor_.error());
        });
}

void ScheduleEditorScreen::loadServerVersion() {
    // The kept values go; the fields changed elsewhere show the stored
    // version, and the user's other fields stay in the form to be saved.
    if (existing_ && environment_.schedules) {
        // The id and the repository are copied out, so the worker uses nothing of the screen. The
        // callback likewise captures its own copy of `syncNow` and not `this`, so it does not
        // depend on the screen still being there.
        const std::string id = existing_->id;
        ScheduleRepository schedules = *environment_.schedules;
        runInBackground(
            environment_.work ? *environment_.work : work_, this,
            [schedules, id](std::stop_token) {
                RefusedChangeRepository(schedules.database()).drop(SyncEntityType::invoiceSchedule, id);
                return true;
            },
            [syncNow = environment_.syncNow](std::optional<bool>, std::exception_ptr) {
                if (syncNow) syncNow();
            });
    }
    // The form changes right away, without waiting for the worker. `takeStoredFields()` also
    // clears the error, so the rebuild that follows removes the conflict banner.
    const std::string customerBefore = editor_.form.customerId;
    editor_.takeStoredFields();
    showCustomerName(customerBefore);
    rebuild();
}

// Keeps the displayed name in step with the customer id after stored values were put into the
// form. With the same id the name is left alone; with a new id it comes from the live list. If the
// list has no such customer the name becomes empty, because the old name would otherwise stand
// beside another customer's id.
void ScheduleEditorScreen::showCustomerName(const std::string& customerBefore) {
    if (editor_.form.customerId == customerBefore) return;
    const auto found = std::find_if(customers_.begin(), customers_.end(),
                                    [&](const CustomerRecord& c) { return c.id == editor_.form.customerId; });
    editor_.form.customerName = found != customers_.end() ? found->companyName : std::string();
}

void ScheduleEditorScreen::requestDelete() {
    // While a question is open, another click on the button does not open a second one.
    if (confirm_) return;
    confirm_ = ui::askDestructive(
        this,
        {QStringLiteral("Schema verwijderen"), QString(),
         QStringLiteral("Weet je zeker dat je dit schema wilt verwijderen? Alle vrije dagen worden ook verwijderd. "
                        "Deze actie kan niet ongedaan worden gemaakt."),
         QStringLiteral("Verwijderen")},
        [this] { performDelete(); });
}

// Deletes on a copy, as `save()` does, but brings back just the outcome and the message: a delete
// writes no fields that `landed()` would have to record.
void ScheduleEditorScreen::performDelete() {
    if (saving_) return;
    ScheduleEditor job = editor_;
    saving_ = true;
    refreshLive();
    runInBackground(
        environment_.work ? *environment_.work : work_, this,
        [job](std::stop_token) mutable {
            const bool stored = job.performDelete();
            return std::make_pair(stored, job.error());
        },
        [this](std::optional<std::pair<bool, std::optional<std::string>>> result, std::exception_ptr) {
            if (!result) return finishWrite(false, std::string(ScheduleEditor::kDeleteFailed));
            finishWrite(result->first, result->second);
        });
}

// The common end of a save and a delete, on the screen's own thread. `stored` decides the route:
// true clears the error, asks for a sync and leaves the screen; false keeps the form, shows
// `error` and reports the failure through the signal.
void ScheduleEditorScreen::finishWrite(bool stored, const std::optional<std::string>& error) {
    saving_ = false;
    editor_.setError(stored ? std::nullopt : error);
    if (stored) {
        // Brings the comparison copy level with the form before leaving, so that
        // `hasUnsavedChanges()` is false for a schedule that was just created and the way out
        // raises no question.
        savedForm_ = editor_.form;
        if (environment_.syncNow) environment_.syncNow();
        // The signal goes out before `dismiss()`, because leaving may be the end of this screen.
        // Nothing after `dismiss()` uses a member, and a line added there should keep to that.
        emit writeFinished(true);
        dismiss();
        return;
    }
    rebuild();
    // The refusal is shown where it applies: at the rate field, else in the
    // banner at the top; either is scrolled into view.
    QTimer::singleShot(0, this, [this] {
        QWidget* target = nullptr;
        // `isVisibleTo(rateRow_)` asks whether the label would show if its row does, so the answer
        // does not depend on the row's own parents being visible at this moment.
        if (rateRow_ && rateRow_->errorLabel() != nullptr && rateRow_->errorLabel()->isVisibleTo(rateRow_)) {
            target = rateRow_;
        } else {
            target = findChild<QWidget*>(QStringLiteral("schedule.error"));
        }
        if (target == nullptr) return;
        // Walks up from the target to the nearest scroll area around it, so the code does not need
        // to know how the scaffold nests its content.
        for (QWidget* w = target->parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                // The rebuilt rows get their places, and the area its range, first.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                // The margins are in pixels: none at the sides, and 48 above and below, so the
                // message does not end up right against the edge of the visible part.
                scroll->ensureWidgetVisible(target, 0, 48);
                break;
            }
        }
        if (target == rateRow_) rateRow_->setFocus(Qt::OtherFocusReason);
    });
    emit writeFinished(false);
}

// A `dismiss` function from the environment goes first, for a host that closes the editor in its
// own way. Otherwise the screen is taken off the navigation stack, and without a stack nothing
// happens.
void ScheduleEditorScreen::dismiss() {
    if (environment_.dismiss) return environment_.dismiss();
    if (auto* stack = NavigationStack::of(this)) stack->pop();
}

// MARK: Customer picker

void ScheduleEditorScreen::openCustomerPicker() {
    // A picker that is still there is replaced, so there is at most one. It is a popup, which
    // closes when the user clicks outside it, and `WA_DeleteOnClose` then deletes it.
    if (picker_) picker_->deleteLater();
    picker_ = new QFrame(this, Qt::Popup);
    picker_->setObjectName(QStringLiteral("schedule.customerPicker"));
    picker_->setAttribute(Qt::WA_DeleteOnClose);
    picker_->setFrameShape(QFrame::StyledPanel);
    // The customer picker the invoices use: search, "Geen klanten gevonden",
    // keyboard and the live list of the organisation's customers.
    QPointer<ScheduleEditorScreen> guard(this);
    // An empty id means that no customer was chosen yet. The picker gets that as no value, so it
    // does not look for a customer whose id is an empty string.
    const std::optional<std::string> chosen =
        editor_.form.customerId.empty() ? std::nullopt : std::optional<std::string>(editor_.form.customerId);
    auto* popover = new CustomerPickerPopover(
        [customers = environment_.customers] { return customers; },
        [guard](const CustomerRecord& picked) {
            if (guard) guard->pickCustomer(picked);
        },
        chosen, picker_);
    ui::layout::Column{popover}.attachTo(picker_);
    picker_->resize(340, 360);
    // Lines the right edge of the popup up with that of the contact row, just below it. With a row
    // 600 wide, x is 600 - 340 = 260, and 260 plus the popup's width of 340 is 600 again. The 340
    // must stay equal to the width given to `resize()`.
    if (auto* row = findChild<QWidget*>(QStringLiteral("schedule.customerRow")))
        picker_->move(row->mapToGlobal(QPoint(row->width() - 340, row->height())));
    picker_->show();
    // The focus is set after the popup is shown, so the user can start typing a name to search at
    // once.
    popover->searchField()->input()->setFocus();
}

// Called from the popover's own callback, which is still running when `close()` is called.
// `WA_DeleteOnClose` deletes the frame later from the event loop, so the popover lives until its
// callback has returned. `rebuild()` then shows the new name in the contact row and the previews.
void ScheduleEditorScreen::pickCustomer(const CustomerRecord& customer) {
    editor_.pickCustomer(customer.id, customer.companyName);
    if (picker_) picker_->close();
    picker_ = nullptr;
    rebuild();
}

// MARK: Form

void ScheduleEditorScreen::refreshLive() {
    // Updates what follows from the form without creating widgets: the toolbar, the previews and
    // the totals. That makes it fit to run on each keystroke, as the field being typed in keeps
    // its focus and cursor. `rebuild()` ends with it, because newly built previews and line totals
    // start with no text.
    saveButton_->setVisible(!saving_);
    progress_->setVisible(saving_);
    const bool hourly = editor_.form.scheduleType != "fixed";
    // The label or its box may be gone, for instance the line preview after a switch to a fixed
    // amount, and then there is nothing to update. An empty template hides the box, and without a
    // chosen customer the sample text uses "Uw klant".
    const auto update = [&](QPointer<ui::TokenLabel>& label, QPointer<QWidget>& box, const std::string& text, bool flag) {
        if (!label || !box) return;
        box->setVisible(!text.empty());
        const std::string name = editor_.form.customerName.empty() ? "Uw klant" : editor_.form.customerName;
        label->setText(q(substituteScheduleVariables(
            text, sampleScheduleTemplateVars(environment_.clock->now(), name, editor_.form.billingFrequency, flag))));
    };
    update(invoicePreview_, invoicePreviewBox_, editor_.form.invoiceDescriptionTemplate, false);
    if (hourly) update(linePreview_, linePreviewBox_, editor_.form.descriptionTemplate, true);
    if (weeklyTotal_) weeklyTotal_->setText(q(editor_.weeklyTotalText()));
    if (linesTotal_)
        linesTotal_->setText(QStringLiteral("Totaal per factuur: ") + ui::BrevantoFormat::euro(editor_.linesTotalCents()) +
                             QStringLiteral(" excl. btw"));
}

// Brings the widgets in line with the form. Each slot gets a value that describes the shape of its
// section and a function that builds it, and keeps its widgets while that value stays equal. A
// field whose look depends on something new must therefore either have it in the shape or be
// updated in `showFormValues()` or `refreshLive()`, or it goes on showing the old state.
void ScheduleEditorScreen::rebuild() {
    const auto& f = editor_.form;
    const bool hourly = f.scheduleType == "hourly";
    // A refusal of the rate is shown at the rate field and kept out of the banner, so the same
    // message does not appear twice.
    const bool rateRefused = (editor_.error() && ScheduleForm::refusesRate(*editor_.error()));
    const std::optional<std::string> banner = rateRefused ? std::nullopt : editor_.error();
    using ui::layout::Margins, ui::layout::Row, ui::layout::Stretch;
    // The message itself is the shape: the same error again keeps the banner, another text
    // replaces it, and no error leaves the slot empty.
    errorSlot_->setShape(banner, [this, &banner]() -> QWidget* {
        if (!banner) return nullptr;
        if (*banner == ScheduleEditor::kChangedElsewhere) {
            // A field the user changed was changed elsewhere too: keep theirs,
            // or take the stored schedule into the form.
            auto* conflict = new ui::ConflictBanner(q(*banner));
            conflict->setObjectName(QStringLiteral("schedule.conflict"));
            // A change of the schedule kept with it (the server refused it)
            // speaks as every banner does: why, the fields and both values.
            if (existing_ && environment_.schedules) {
                // The query's callback can arrive after the banner was replaced. The guarded
                // pointer is then null, and the callback does nothing.
                QPointer<ui::ConflictBanner> shownOn(conflict);
                startLiveQuery<KeptChangeView>(
                    conflict, environment_.schedules,
                    [id = existing_->id](const ScheduleRepository& r) {
                        return r.database().observe<KeptChangeView>([id](DatabaseConnection& db) {
                            return keptChangeViewIn(db, SyncEntityType::invoiceSchedule, id);
                        });
                    },
                    [shownOn](KeptChangeView view) {
                        // When no change was kept with the schedule, the banner stays with the
                        // general text it was created with.
                        if (shownOn && view.waits()) showKeptChange(*shownOn, view);
                    });
            }
            // Saving with `keepLocal` is the user's answer to the conflict. The button in the
            // toolbar and the shortcut call `save()` without it, so they never write over the
            // other version by themselves.
            connect(conflict, &ui::ConflictBanner::keepLocalRequested, this, [this] { save(true); });
            connect(conflict, &ui::ConflictBanner::loadServerRequested, this, [this] { loadServerVersion(); });
            return conflict;
        }
        auto* panel = new ui::FilledPanel(Colors::dangerBg, 8, 0);
        panel->setObjectName(QStringLiteral("schedule.error"));
        auto* text = new ui::TokenLabel(q(*banner), Style::bodySm, Colors::dangerFg);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        Row{Margins(Spacing::md, Spacing::sm), text}.attachTo(panel);
        return panel;
    });
    typeSlot_->setShape(f.scheduleType, [this] { return typeSection(); });
    // What the settings show apart from what is typed or toggled in place.
    const auto day = [](const std::optional<CalendarDay>& start) {
        // Turns the day into a text that can be compared, the number of days since 1 January 1970:
        // 1 January 2024 gives "19723". No start date gives an empty text, which no real day can
        // produce.
        return start ? std::to_string(std::chrono::sys_days(*start).time_since_epoch().count()) : std::string();
    };
    // Billing day and time count for an hourly schedule because its preview sentence is computed
    // while the section is built. A fixed schedule has no such sentence, so its day changes in
    // place. The rate's text is left out on purpose: with it, each keystroke would replace the
    // field being typed in.
    const std::vector<std::string> settingsShape{
        f.scheduleType,   f.customerName, day(f.startDate), f.billingMode, f.billingFrequency,
        hourly ? std::to_string(f.billingDay) : std::string(), hourly ? f.billingTime : std::string(),
        rateRefused ? *editor_.error() : std::string(), dateFormat_.value_or(QString()).toStdString()};
    settingsSlot_->setShape(settingsShape, [this] {
        // The pointer is cleared first because the section of a fixed schedule has no rate field.
        // `finishWrite()` and `showFormValues()` then find null and not a field of the section
        // that is going away.
        rateRow_ = nullptr;
        return settingsSection();
    });
    // The workdays by whether each is worked (and, by days, how much); the
    // lines by their ids and VAT.
    std::vector<std::string> daysShape{f.scheduleType, f.billingMode};
    if (hourly) {
        for (const auto& [key, label] : kWeekdays) {
            const std::int64_t units = ScheduleEditor::units(f.workdays, key);
            // In hours, 800 and 750 both give "1", so typing another number keeps the field. By
            // days the amount itself counts, 50 or 100, because the button's text is set when the
            // row is built. Zero or less gives "0", since such a day has no field at all.
            daysShape.push_back(units <= 0 ? "0" : f.billingMode == "days_per_week" ? std::to_string(units) : "1");
        }
    } else {
        // Adding or removing a line, or choosing another VAT treatment, builds the section again.
        // Description and amount are not part of the shape, so typing in them keeps the field and
        // its focus.
        for (const auto& line : f.lines) {
            daysShape.push_back(line.id);
            daysShape.push_back(line.vatTreatment);
        }
    }
    // The section has either the weekly total or the total of the lines. Both pointers are cleared
    // before building, and the section sets the one it has, so `refreshLive()` does not write to a
    // label that was replaced.
    daysSlot_->setShape(daysShape, [this, hourly] {
        weeklyTotal_ = nullptr;
        linesTotal_ = nullptr;
        return hourly ? workdaysSection() : linesSection();
    });
    const bool showsDaysOff = existing_ && hourly && environment_.daysOffSection;
    // Days off belong to a stored schedule, as the section needs its id, and to hourly billing.
    // The section is made the first time both hold and reused from then on, so switching the type
    // back and forth does not lose its state.
    if (showsDaysOff && !daysOff_) {
        daysOff_ = environment_.daysOffSection(existing_->id);
        if (auto* section = qobject_cast<DaysOffSection*>(daysOff_.data())) section->setDateFormat(dateFormat_);
        if (daysOff_) daysOffHolder_->layout()->addWidget(daysOff_);
    }
    daysOffHolder_->setVisible(showsDaysOff && daysOff_);  // kept for when the schedule is hourly again
    // The constant shape means this section is built once. Its text follows the form in
    // `showFormValues()` and its preview in `refreshLive()`.
    invoiceTextSlot_->setShape(true, [this] { return descriptionSection(false); });
    // A fixed schedule has a description on each of its lines, so the template for line
    // descriptions is absent there and the slot stays empty.
    lineTextSlot_->setShape(hourly, [this, hourly] { return hourly ? descriptionSection(true) : nullptr; });
    sendingSlot_->setShape(f.autoSend, [this] { return sendingSection(); });
    indexationSlot_->setShape(f.indexationMode, [this] { return indexationSection(); });
    // Whether the editor was opened on a stored schedule does not change during its life, so the
    // button is created once or not at all.
    deleteSlot_->setShape(existing_.has_value(), [this]() -> QWidget* {
        if (!existing_) return nullptr;
        auto* remove = new ui::BrevantoButton(QStringLiteral("Schema verwijderen"), ui::ButtonTreatment::destructive);
        remove->setObjectName(QStringLiteral("schedule.delete"));
        remove->setAccessibleName(QStringLiteral("Schema verwijderen"));
        connect(remove, &QAbstractButton::clicked, this, &ScheduleEditorScreen::requestDelete);
        auto* holder = new QWidget;
        Row{Margins(Spacing::none, Spacing::sm, Spacing::none, Spacing::none), remove, Stretch}.attachTo(holder);
        return holder;
    });
    // The order matters: the slots must have their final content before the form's values are
    // looked up in it, and the texts that depend on them come last.
    showFormValues();
    refreshLive();
}

// The texts typed and the values toggled or picked in the kept sections
// follow the form (a field being typed in already shows what it holds, so
// nothing moves under the cursor).
void ScheduleEditorScreen::showFormValues() {
    const auto& f = editor_.form;
    const auto show = [](auto* field, const std::string& text) {
        // A QLineEdit emits `textChanged` when `setText()` changes its text, so the handlers of
        // the hours and line fields run here too and hand the text back to the editor. The
        // comparison keeps that to fields that really differ.
        if (field != nullptr && field->text() != q(text)) field->setText(q(text));
    };
    // An empty slot has no content. The slot itself is then searched, so the lookups find nothing
    // and are skipped, with no null pointer to search in.
    const auto in = [](ui::SectionSlot* slot) { return slot->content() != nullptr ? slot->content() : slot; };
    if (auto* active = in(settingsSlot_)->findChild<ui::SettingsToggleRow*>(QStringLiteral("schedule.active"));
        active != nullptr && active->isOn() != f.active) {
        active->setOn(f.active);
        // The label is set here as well as in the toggle's handler, so it is right whether or not
        // `setOn()` emits a signal.
        active->label()->setText(f.active ? QStringLiteral("Actief") : QStringLiteral("Gepauzeerd"));
    }
    // Rows that do not exist in the current shape are skipped. "schedule.moment", for example, is
    // there for a fixed amount, and "schedule.anchor" when indexation is on.
    const auto pick = [](QWidget* in, const QString& name, const QVariant& value) {
        if (auto* row = in->findChild<ui::SettingsSelectRow*>(name); row != nullptr && row->selection() != value)
            row->setSelection(value);
    };
    pick(in(settingsSlot_), QStringLiteral("schedule.moment"), q(f.billingMoment));
    pick(in(settingsSlot_), QStringLiteral("schedule.day"), QVariant(qint64(f.billingDay)));
    pick(in(sendingSlot_), QStringLiteral("schedule.reviewWindow"), QVariant(qint64(f.reviewWindowHours)));
    pick(in(indexationSlot_), QStringLiteral("schedule.anchor"), q(f.indexationAnchor));
    show(rateRow_.data(), f.rateDisplay);
    show(in(invoiceTextSlot_)->findChild<ui::SettingsFieldRow*>(QStringLiteral("schedule.invoiceTemplate")),
         f.invoiceDescriptionTemplate);
    show(in(lineTextSlot_)->findChild<ui::SettingsFieldRow*>(QStringLiteral("schedule.lineTemplate")),
         f.descriptionTemplate);
    show(in(indexationSlot_)->findChild<ui::SettingsFieldRow*>(QStringLiteral("schedule.percentage")),
         f.indexationPercentDisplay);
    QWidget* days = in(daysSlot_);
    if (f.scheduleType == "hourly") {
        // Tries each of the seven days. A day that is not worked, or a schedule billed by days,
        // has no hours field; the lookup then gives null and `show` leaves it.
        for (const auto& [key, label] : kWeekdays)
            show(days->findChild<QLineEdit*>(QStringLiteral("schedule.hours.%1").arg(QString::fromUtf8(key))),
                 editor_.dayDisplayText(key));
        return;
    }
    // The fields are matched to the lines by position. That works because `linesSection()` adds
    // the rows in the order of `form.lines`, and a changed set of lines has already led to new
    // rows when this runs.
    const auto descriptions = days->findChildren<QLineEdit*>(QStringLiteral("schedule.line.description"));
    const auto amounts = days->findChildren<QLineEdit*>(QStringLiteral("schedule.line.amount"));
    for (std::size_t index = 0; index < f.lines.size(); ++index) {
        const auto at = static_cast<qsizetype>(index);
        // The bounds check keeps a line without a row of its own from reading past the end of the
        // found fields.
        if (at < descriptions.size()) show(descriptions[at], f.lines[index].description);
        if (at < amounts.size()) show(amounts[at], f.lines[index].amountDisplay);
    }
}

QWidget* ScheduleEditorScreen::helpText(const QString& text) {
    auto* label = new ui::TokenLabel(text, Style::bodySm, Colors::fgMuted);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setContentsMargins(Spacing::xs, Spacing::none, Spacing::xs, Spacing::none);
    return label;
}

namespace {
// Puts a section's title above its parts. Null parts are skipped, so a caller may pass a part that
// does not apply.
QWidget* stack(const QString& title, const std::vector<QWidget*>& parts) {
    auto* section = new QWidget;
    std::vector<ui::layout::BoxItem> items{ui::layout::Gap(Spacing::sm), new ui::SectionHeader(title)};
    for (QWidget* part : parts)
        if (part) items.emplace_back(part);
    ui::layout::Column{std::move(items)}.attachTo(section);
    return section;
}
}  // namespace

// The type can be chosen while the schedule is new. Once stored it is shown as a badge, without a
// control to change it.
QWidget* ScheduleEditorScreen::typeSection() {
    auto* group = new ui::SettingsGroup(false);
    if (editor_.isNew()) {
        auto* row = selectRow(QStringLiteral("Schema-type"), q(editor_.form.scheduleType),
                              textOptions({{"hourly", "Uren"}, {"fixed", "Vast bedrag"}}), QStringLiteral("schedule.type"));
        connect(row, &ui::SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
            // The editor's rule is used and not a plain assignment, because another type has its
            // own frequencies and billing days. A fixed schedule has no "four_weekly", for
            // instance, so the old value would match no option in the new list.
            editor_.setScheduleType(value.toString().toStdString());
            rebuild();
        });
        group->addRow(row);
    } else {
        auto* badge = new ui::StatusBadge(editor_.form.scheduleType == "fixed" ? QStringLiteral("Vast bedrag") : QStringLiteral("Uren"),
                                          ui::SemanticTone::info);
        badge->setObjectName(QStringLiteral("schedule.typeBadge"));
        group->addRow(chromeRow(new ui::LabeledRow(QStringLiteral("Schema-type"), badge)));
    }
    return stack(QStringLiteral("Type"), {group});
}

// Builds the settings for the current type. `f` refers to the form while building, but the
// handlers go through `this`, since they run later. A handler calls `rebuild()` when its value
// changes the preview sentence, the available options or another section, and otherwise just
// stores the value.
QWidget* ScheduleEditorScreen::settingsSection() {
    auto& f = editor_.form;
    const bool hourly = f.scheduleType == "hourly";
    auto* group = new ui::SettingsGroup(false);

    auto* active = new ui::SettingsToggleRow(f.active ? QStringLiteral("Actief") : QStringLiteral("Gepauzeerd"), f.active, std::nullopt);
    active->setObjectName(QStringLiteral("schedule.active"));
    connect(active, &ui::SettingsToggleRow::toggled, this, [this, active](bool on) {
        editor_.form.active = on;
        active->label()->setText(on ? QStringLiteral("Actief") : QStringLiteral("Gepauzeerd"));
    });
    group->addRow(active);

    auto* trailing = new QWidget;
    auto* name = new ui::TokenLabel(f.customerName.empty() ? QStringLiteral("Kies contact") : q(f.customerName), Style::bodyMd,
                                    f.customerName.empty() ? Colors::fgMuted : Colors::fg);
    name->setObjectName(QStringLiteral("schedule.customerName"));
    name->setTextFormat(Qt::PlainText);
    ui::layout::Row{ui::layout::Gap(Spacing::xs), ui::layout::Stretch, name,
                    ui::iconSlot(ui::BrevantoIcon::chevronsUpDown, 13, Colors::fgSubtle, 13, nullptr)}
        .attachTo(trailing);
    auto* customer = new QToolButton;
    customer->setObjectName(QStringLiteral("schedule.customerRow"));
    // Announced with its value, as every picker is.
    customer->setAccessibleName(QStringLiteral("Contact: %1").arg(name->text()));
    customer->setAutoRaise(true);
    customer->setCursor(Qt::PointingHandCursor);
    ui::layout::Row{ui::layout::Margins(Spacing::md, Spacing::sm), new ui::LabeledRow(QStringLiteral("Contact"), trailing)}
        .attachTo(customer);
    customer->setMinimumHeight(ui::BrevantoTokens::Size::rowHeight);
    customer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button's content consists of child widgets that would take the mouse events themselves.
    // Passing them through lets a click anywhere in the row reach the button.
    for (QWidget* child : customer->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(customer, &QToolButton::clicked, this, &ScheduleEditorScreen::openCustomerPicker);
    group->addRow(customer);

    // Creates a new date field on each call. Both types of schedule have one, but at a different
    // place in the group.
    auto date = [this]() {
        const auto& start = editor_.form.startDate;
        auto* field = new ui::BrevantoDateField(
            QStringLiteral("Startdatum (optioneel)"), start ? std::optional<TimePoint>(startOfAmsterdamDay(*start)) : std::nullopt,
            QStringLiteral("Kies startdatum"), true, dateFormat_, ui::dateFieldLocale(dateFormat_),
            *environment_.clock);
        field->setObjectName(QStringLiteral("schedule.startDate"));
        connect(field, &ui::BrevantoDateField::dateChanged, this, [this](std::optional<TimePoint> moment) {
            // The field works with a moment and the form with a calendar day, so the moment is
            // turned into the day it falls on in Amsterdam. On the way in, the start of that same
            // day is used, which makes the round trip return the day that was stored. Clearing the
            // field removes the date.
            if (moment) editor_.form.startDate = amsterdamDay(*moment);
            else editor_.form.startDate.reset();
            rebuild();
        });
        return field;
    };

    if (hourly) {
        auto* mode = selectRow(QStringLiteral("Factuurmodus"), q(f.billingMode),
                               textOptions({{"hours_per_week", "Uren per week"}, {"days_per_week", "Dagen per week"}}),
                               QStringLiteral("schedule.billingMode"));
        connect(mode, &ui::SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
            // The rate and the worked days are converted along with the mode, so the rate label,
            // the workdays section and the weekly total all change, which calls for a full
            // rebuild.
            editor_.setBillingMode(value.toString().toStdString());
            rebuild();
        });
        group->addRow(mode);
        auto* frequency = selectRow(QStringLiteral("Facturatie"), q(f.billingFrequency),
                                    textOptions({{"weekly", "Wekelijks"}, {"biweekly", "2-wekelijks"},
                                                 {"four_weekly", "4-wekelijks"}, {"monthly", "Maandelijks"}}),
                                    QStringLiteral("schedule.frequency"));
        connect(frequency, &ui::SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
            // The billing day moves too, because its meaning depends on the frequency. Weekly
            // frequencies count 1 to 5 as Monday to Friday, monthly counts 0 to 28. Going from
            // four-weekly on day 5 to monthly gives "Laatste dag", value 0, instead of the 5th.
            editor_.setHourlyFrequency(value.toString().toStdString());
            rebuild();
        });
        group->addRow(frequency);
        auto* day = selectRow(QStringLiteral("Op dag"), QVariant(qint64(f.billingDay)),
                              f.billingFrequency == "monthly" ? monthDayOptions() : weekdayOptions(), QStringLiteral("schedule.day"));
        connect(day, &ui::SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
            editor_.form.billingDay = value.toLongLong();
            rebuild();
        });
        group->addRow(day);
        auto* time = selectRow(QStringLiteral("Om"), q(f.billingTime), billingTimeOptions(), QStringLiteral("schedule.time"));
        connect(time, &ui::SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
            editor_.form.billingTime = value.toString().toStdString();
            rebuild();
        });
        group->addRow(time);
        group->addRow(date());
        const QString rateLabel = f.billingMode == "hours_per_week" ? QStringLiteral("Uurtarief") : QStringLiteral("Dagtarief");
        const bool rateRefused = (editor_.error() && ScheduleForm::refusesRate(*editor_.error()));
        auto* rate = new ui::SettingsFieldRow(rateLabel, {.text = q(f.rateDisplay), .placeholder = QStringLiteral("0"), .error = rateRefused ? std::optional<QString>(q(*editor_.error())) : std::nullopt});
        // Kept so that `showFormValues()` can update the text and `finishWrite()` can scroll to
        // the field and focus it after a refusal.
        rateRow_ = rate;
        rate->setObjectName(QStringLiteral("schedule.rate"));
        rate->setAccessibleName(rateLabel);
        connect(rate, &ui::SettingsFieldRow::textEdited, this,
                [this](const QString& text) { editor_.form.rateDisplay = text.toStdString(); });
        group->addRow(rate);
    } else {
        auto* frequency = selectRow(QStringLiteral("Frequentie"), q(f.billingFrequency),
                                    textOptions({{"monthly", "Maandelijks"}, {"quarterly", "Per kwartaal"},
                                                 {"half_yearly", "Per halfjaar"}, {"yearly", "Per jaar"}}),
                                    QStringLiteral("schedule.frequency"));
        connect(frequency, &ui::SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
            // Assigned directly, unlike the hourly frequency: the fixed frequencies share one list
            // of billing days, so the chosen day stays valid.
            editor_.form.billingFrequency = value.toString().toStdString();
            rebuild();
        });
        group->addRow(frequency);
        auto* moment = selectRow(QStringLiteral("Factureer"), q(f.billingMoment),
                                 textOptions({{"advance", "Aan het begin van de periode"}, {"arrears", "Aan het einde van de periode"}}),
                                 QStringLiteral("schedule.moment"));
        connect(moment, &ui::SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
            editor_.form.billingMoment = value.toString().toStdString();
        });
        group->addRow(moment);
        auto* day = selectRow(QStringLiteral("Factuurdag"), QVariant(qint64(f.billingDay)), monthDayOptions(),
                              QStringLiteral("schedule.day"));
        // No rebuild is needed, as nothing else in a fixed schedule's form shows the day.
        connect(day, &ui::SettingsSelectRow::selectionPicked, this,
                [this](const QVariant& value) { editor_.form.billingDay = value.toLongLong(); });
        group->addRow(day);
        group->addRow(date());
    }

    std::vector<QWidget*> parts{group};
    if (hourly) {
        // The sentence is computed once, from the start date, frequency, day and time as they are
        // now. It changes because these values are part of the section's shape, so a new input to
        // it has to be added there as well.
        auto* previewText = new ui::TokenLabel(
            q(schedulePreviewText(f.startDate, environment_.clock->now(), f.billingFrequency, f.billingDay,
                                  f.billingTime)),
            Style::bodySm, Colors::fg);
        previewText->setObjectName(QStringLiteral("schedule.datePreview"));
        previewText->setWordWrap(true);
        previewText->setContentsMargins(Spacing::xs, Spacing::none, Spacing::xs, Spacing::none);
        parts.push_back(previewText);
    }
    return stack(hourly ? QStringLiteral("Schema instellingen") : QStringLiteral("Klant & facturatie"), parts);
}

// Builds one row for each day of the week with a switch and, at the end, what the day holds: an
// hours field, a menu with a half or whole day, or "Niet werkzaam". Units are hundredths, so 800
// is eight hours and 50 is half a day.
QWidget* ScheduleEditorScreen::workdaysSection() {
    auto* group = new ui::SettingsGroup(false);
    const bool days = editor_.form.billingMode == "days_per_week";
    for (const auto& [keyText, labelText] : kWeekdays) {
        const std::string key = keyText;
        const std::int64_t value = ScheduleEditor::units(editor_.form.workdays, key);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("schedule.workday.%1").arg(keyText));
        row->setMinimumHeight(ui::BrevantoTokens::Size::rowHeight);
        auto* toggle = new ui::SettingsSwitch;
        toggle->setObjectName(QStringLiteral("schedule.workdaySwitch.%1").arg(keyText));
        toggle->setCheckable(true);
        toggle->setChecked(value > 0);
        toggle->setAccessibleName(QString::fromUtf8(labelText));
        toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(toggle, &QAbstractButton::toggled, this, [this, key](bool on) {
            editor_.toggleDay(key, on);
            rebuild();
        });
        // The switch and the day's name, then what the day holds at the end.
        QWidget* dayValue = nullptr;
        if (value < 1) {
            dayValue = new ui::TokenLabel(QStringLiteral("Niet werkzaam"), Style::bodySm, Colors::fgMuted);
        } else if (!days && editor_.form.billingMode == "hours_per_week") {
            auto* hours = new QLineEdit(q(editor_.dayDisplayText(key)));
            hours->setObjectName(QStringLiteral("schedule.hours.%1").arg(keyText));
            hours->setAccessibleName(QStringLiteral("Uren op %1").arg(QString::fromUtf8(labelText).toLower()));
            hours->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            hours->setFixedWidth(64);
            connect(hours, &QLineEdit::textChanged, this, [this, key](const QString& text) {
                // Read before the change, so that the handler can tell a day that just dropped to
                // zero from one that was already there. Clearing a field with "8" takes the day
                // from 800 to 0 and leads to a rebuild; changing it to "7" just updates the total.
                const bool wasOn = ScheduleEditor::units(editor_.form.workdays, key) > 0;
                editor_.changeDayHours(key, text.toStdString());
                // A day whose units fell to 0 shows "Niet werkzaam"; otherwise keep the field (and focus).
                if (wasOn && ScheduleEditor::units(editor_.form.workdays, key) <= 0) rebuild();
                else refreshLive();
            });
            dayValue = hours;
        } else if (days) {
            auto* menuButton = new QToolButton;
            menuButton->setObjectName(QStringLiteral("schedule.dayMenu.%1").arg(keyText));
            // Any worked amount other than 50 is labelled as a whole day. Picking an entry from
            // the menu sets exactly 50 or 100.
            menuButton->setText(value == 50 ? QStringLiteral("½ dag") : QStringLiteral("1 dag"));
            menuButton->setAccessibleName(QString::fromUtf8(labelText));
            menuButton->setPopupMode(QToolButton::InstantPopup);
            menuButton->setAutoRaise(true);
            menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
            // The button is the menu's parent because `setMenu()` does not take ownership; this
            // way the menu is deleted together with its row.
            auto* menu = new QMenu(menuButton);
            for (const auto& [units, text] : {std::pair<int, const char*>{50, "½ dag"}, {100, "1 dag"}}) {
                menu->addAction(QString::fromUtf8(text), this, [this, key, units = units] {
                    editor_.setDayUnits(key, units);
                    rebuild();
                });
            }
            menuButton->setMenu(menu);
            dayValue = menuButton;
        } else {
            dayValue = new ui::TokenLabel(QStringLiteral("Niet werkzaam"), Style::bodySm, Colors::fgMuted);
        }
        ui::layout::Row{ui::layout::Margins(Spacing::md, Spacing::sm), ui::layout::Gap(Spacing::md), toggle,
                        new ui::TokenLabel(QString::fromUtf8(labelText), Style::fieldLabel, Colors::fg),
                        ui::layout::Stretch, dayValue}
            .attachTo(row);
        group->addRow(row);
    }
    auto* total = new ui::LabeledValueText(q(editor_.weeklyTotalText()));
    // `refreshLive()` writes the new total into this label while hours are being typed, without a
    // rebuild.
    weeklyTotal_ = total->label();
    if (weeklyTotal_) weeklyTotal_->setObjectName(QStringLiteral("schedule.weeklyTotal"));
    group->addRow(chromeRow(new ui::LabeledRow(QStringLiteral("Totaal per week"), total)));
    return stack(QStringLiteral("Werkdagen"), {group});
}

// Builds the lines of a fixed schedule with their total. Without lines just the help text and the
// footer are shown. The handlers find their line by id, so they keep working when other lines are
// added or removed.
QWidget* ScheduleEditorScreen::linesSection() {
    std::vector<QWidget*> parts;
    parts.push_back(helpText(QStringLiteral("Maximaal %1 regels. Omschrijving ondersteunt {klantnaam}, {periode}, {jaar}, "
                                            "{kwartaal}, {maandnaam}.")
                                 .arg(ScheduleEditor::kMaxLines)));
    if (!editor_.form.lines.empty()) {
        auto* group = new ui::SettingsGroup(false);
        group->setObjectName(QStringLiteral("schedule.lines"));
        for (const auto& line : editor_.form.lines) {
            const std::string id = line.id;
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("schedule.line"));
            // Looks the line up when the event happens. Keeping a pointer or an index would go
            // wrong, since adding or removing a line can move the others within the vector. A line
            // that is gone gives null, and the handlers then leave the form alone.
            auto findLine = [this, id]() -> ScheduleForm::LineInput* {
                for (auto& entry : editor_.form.lines)
                    if (entry.id == id) return &entry;
                return nullptr;
            };
            auto* description = new QLineEdit(q(line.description));
            description->setObjectName(QStringLiteral("schedule.line.description"));
            description->setPlaceholderText(QStringLiteral("Omschrijving"));
            description->setAccessibleName(QStringLiteral("Omschrijving"));
            connect(description, &QLineEdit::textChanged, this, [findLine](const QString& text) {
                if (auto* entry = findLine()) entry->description = text.toStdString();
            });
            auto* amount = new QLineEdit(q(line.amountDisplay));
            amount->setObjectName(QStringLiteral("schedule.line.amount"));
            amount->setPlaceholderText(QStringLiteral("0,00"));
            amount->setAccessibleName(QStringLiteral("Bedrag"));
            amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            amount->setFixedWidth(72);
            connect(amount, &QLineEdit::textChanged, this, [this, findLine](const QString& text) {
                if (auto* entry = findLine()) entry->amountDisplay = text.toStdString();
                // The amount counts in the total below the lines, so that is refreshed while
                // typing. A description changes nothing else on the screen and needs no refresh.
                refreshLive();
            });
            auto* vat = new QToolButton;
            vat->setObjectName(QStringLiteral("schedule.line.vat"));
            vat->setAccessibleName(QStringLiteral("Btw: %1").arg(vatLabel(line.vatTreatment)));
            vat->setPopupMode(QToolButton::InstantPopup);
            vat->setAutoRaise(true);
            vat->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
            vat->setFixedWidth(84);
            vat->setMinimumHeight(28);
            {
                auto* text = new ui::TokenLabel(vatLabel(line.vatTreatment), Style::bodySm, Colors::fg);
                text->setObjectName(QStringLiteral("schedule.line.vatLabel"));
                text->setTextFormat(Qt::PlainText);
                ui::layout::Row{ui::layout::Margins(Spacing::xsm, Spacing::none, Spacing::xs, Spacing::none),
                                ui::layout::Gap(Spacing::xs), ui::layout::Stretched(text),
                                ui::iconSlot(ui::BrevantoIcon::chevronsUpDown, 11, Colors::fgSubtle, 11, nullptr)}
                    .attachTo(vat);
                for (QWidget* child : vat->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
            auto* menu = new QMenu(vat);
            for (const auto& option : kVatOptions) {
                const std::string code = option[0];
                QAction* action = menu->addAction(QString::fromUtf8(option[1]), this, [this, findLine, code] {
                    if (auto* entry = findLine()) entry->vatTreatment = code;
                    // The VAT treatment is part of the section's shape, so this replaces the rows,
                    // and with them the button's label, its accessible name and the check mark in
                    // the menu.
                    rebuild();
                });
                action->setCheckable(true);
                action->setChecked(code == line.vatTreatment);
            }
            vat->setMenu(menu);
            auto* remove = new QToolButton;
            remove->setObjectName(QStringLiteral("schedule.line.remove"));
            remove->setAccessibleName(QStringLiteral("Regel verwijderen"));
            remove->setAutoRaise(true);
            remove->setIcon(ui::brevantoIcon(ui::BrevantoIcon::trash, Colors::dangerDot.color()));
            remove->setIconSize(QSize(15, 15));
            connect(remove, &QToolButton::clicked, this, [this, id] {
                editor_.removeLine(id);
                rebuild();
            });
            ui::layout::Row{ui::layout::Margins(Spacing::md, Spacing::sm), ui::layout::Gap(Spacing::sm),
                            ui::layout::Stretched(description), amount, vat, remove}
                .attachTo(row);
            group->addRow(row);
        }
        parts.push_back(group);
    }
    auto* footer = new QWidget;
    auto* add = new ui::BrevantoButton(QStringLiteral("+ Regel toevoegen"), ui::ButtonTreatment::secondary);
    add->setObjectName(QStringLiteral("schedule.addLine"));
    // At the maximum of 20 lines the button is disabled: with 19 it still works, with 20 it does
    // not. `addLine()` reports by its result whether a line was added, and the section is built
    // again just in that case.
    add->setEnabled(editor_.form.lines.size() < static_cast<std::size_t>(ScheduleEditor::kMaxLines));
    connect(add, &QAbstractButton::clicked, this, [this] {
        if (editor_.addLine()) rebuild();
    });
    // Starts empty; `refreshLive()`, with which `rebuild()` ends, fills in the amount.
    auto* total = new ui::TokenLabel(QString(), Style::bodySm, Colors::fg);
    total->setObjectName(QStringLiteral("schedule.linesTotal"));
    linesTotal_ = total;
    ui::layout::Row{ui::layout::Gap(Spacing::sm), add, ui::layout::Stretch, total}.attachTo(footer);
    parts.push_back(footer);
    return stack(QStringLiteral("Factuurregels"), parts);
}

// Creates the empty preview box and stores its label and frame in the members for this template.
// From then on `refreshLive()` fills the text and hides the box while the template is empty.
QWidget* ScheduleEditorScreen::preview(bool lineTemplate) {
    auto* box = new ui::FilledPanel(Colors::bgSunken, 8, 8);
    box->setObjectName(lineTemplate ? QStringLiteral("schedule.linePreview") : QStringLiteral("schedule.invoicePreview"));
    auto* text = new ui::TokenLabel(QString(), Style::bodySm, Colors::fg);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    ui::layout::Column{ui::layout::Margins(Spacing::sm), ui::layout::Gap(Spacing::xs),
                       new ui::TokenLabel(QStringLiteral("Voorbeeld:"), Style::caption, Colors::fgMuted), text}
        .attachTo(box);
    (lineTemplate ? linePreview_ : invoicePreview_) = text;
    (lineTemplate ? linePreviewBox_ : invoicePreviewBox_) = box;
    return box;
}

// Serves two templates with one layout: the text at the top of the invoice and the description of
// an hourly line. `lineTemplate` chooses the form field, the object names, the texts and the
// variables on offer, so the same flag has to be used in each handler.
QWidget* ScheduleEditorScreen::descriptionSection(bool lineTemplate) {
    auto& f = editor_.form;
    auto* group = new ui::SettingsGroup(false);
    auto* field = new ui::SettingsFieldRow(lineTemplate ? QStringLiteral("Template") : QStringLiteral("Omschrijving"), {.text = q(lineTemplate ? f.descriptionTemplate : f.invoiceDescriptionTemplate), .placeholder = lineTemplate ? QStringLiteral("{klantnaam} -- week {weeknummer}")
                     : QStringLiteral("Bijv. Werkzaamheden {maandnaam} {jaar} voor {klantnaam}"), .multiline = !lineTemplate});
    field->setObjectName(lineTemplate ? QStringLiteral("schedule.lineTemplate") : QStringLiteral("schedule.invoiceTemplate"));
    connect(field, &ui::SettingsFieldRow::textEdited, this, [this, lineTemplate](const QString& text) {
        (lineTemplate ? editor_.form.descriptionTemplate : editor_.form.invoiceDescriptionTemplate) = text.toStdString();
        refreshLive();
    });
    group->addRow(field);
    const QStringList labels = lineTemplate
                                   ? QStringList{"{weeknummer}", "{maand}", "{maandnaam}", "{periode}", "{klantnaam}",
                                                 "{kwartaal}", "{jaar}", "{factuurnummer}"}
                                   : QStringList{"{klantnaam}", "{maandnaam}", "{jaar}", "{kwartaal}", "{periode}",
                                                 "{factuurnummer}"};
    // A guarded pointer, as the chips' callback may run when the field no longer exists; the form
    // is then still updated.
    QPointer<ui::SettingsFieldRow> target = field;
    auto* chips = new VariableChips(labels, [this, lineTemplate, target](const QString& variable) {
        std::string& text = lineTemplate ? editor_.form.descriptionTemplate : editor_.form.invoiceDescriptionTemplate;
        // The variable is added at the end of the text, not at the cursor. "Week " followed by a
        // click on "{jaar}" becomes "Week {jaar}". The form is written first and the field is then
        // set from it, so the two hold the same text.
        text += variable.toStdString();
        if (target) target->setText(q(text));
        refreshLive();
    });
    chips->setObjectName(lineTemplate ? QStringLiteral("schedule.lineChips") : QStringLiteral("schedule.invoiceChips"));
    std::vector<QWidget*> parts;
    if (!lineTemplate)
        parts.push_back(helpText(QStringLiteral("Deze tekst verschijnt bovenaan de factuur in het 'Projectomschrijving' veld, "
                                                "boven de regelitems.")));
    else
        parts.push_back(helpText(QStringLiteral("Deze tekst wordt gebruikt als omschrijving op elke factuurregel. Gebruik "
                                                "variabelen om automatisch de juiste gegevens in te vullen.")));
    parts.push_back(group);
    parts.push_back(chips);
    parts.push_back(preview(lineTemplate));
    return stack(lineTemplate ? QStringLiteral("Regelomschrijving") : QStringLiteral("Factuuromschrijving"), parts);
}

QWidget* ScheduleEditorScreen::sendingSection() {
    auto* group = new ui::SettingsGroup(false);
    auto* mode = selectRow(QStringLiteral("Verzendmodus"), editor_.form.autoSend ? QStringLiteral("auto") : QStringLiteral("draft"),
                           textOptions({{"draft", "Als concept klaarzetten"}, {"auto", "Automatisch verzenden"}}),
                           QStringLiteral("schedule.sendMode"));
    connect(mode, &ui::SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
        editor_.form.autoSend = value.toString() == QStringLiteral("auto");
        rebuild();
    });
    group->addRow(mode);
    // The review window applies to automatic sending, so its row is absent for drafts. Switching
    // to drafts does not touch `reviewWindowHours` in the form, and switching back shows the
    // earlier choice again.
    if (editor_.form.autoSend) {
        std::vector<Option> windows{{QVariant(qint64(0)), QStringLiteral("Direct (binnen enkele minuten)")}};
        // The value is the number of hours as qint64, the type in which the selection is passed
        // and later compared in `showFormValues()`.
        for (int hours : {2, 24, 48, 72}) windows.push_back({QVariant(qint64(hours)), QStringLiteral("%1 uur").arg(hours)});
        auto* window = selectRow(QStringLiteral("Review-venster"), QVariant(qint64(editor_.form.reviewWindowHours)),
                                 std::move(windows), QStringLiteral("schedule.reviewWindow"));
        connect(window, &ui::SettingsSelectRow::selectionPicked, this,
                [this](const QVariant& value) { editor_.form.reviewWindowHours = value.toLongLong(); });
        group->addRow(window);
    }
    return stack(QStringLiteral("Verzenden"),
                 {group, helpText(QStringLiteral("Je krijgt een melding zodra een factuur klaarstaat; binnen het venster kun je "
                                                 "nog ingrijpen. Zonder factuur-e-mailadres bij de klant blijft de factuur als "
                                                 "concept staan."))});
}

// Shows as much as the mode needs: nothing extra when it is "none", the anchor for both forms of
// indexation, and the percentage for "fixed_percent" alone. The values of rows that are not shown
// remain in the form, so they return when the mode is chosen again.
QWidget* ScheduleEditorScreen::indexationSection() {
    auto& f = editor_.form;
    auto* group = new ui::SettingsGroup(false);
    auto* mode = selectRow(QStringLiteral("Indexatie"), q(f.indexationMode),
                           textOptions({{"none", "Uit"}, {"cbs_cpi", "CBS-consumentenprijsindex"}, {"fixed_percent", "Vast percentage"}}),
                           QStringLiteral("schedule.indexation"));
    connect(mode, &ui::SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
        editor_.form.indexationMode = value.toString().toStdString();
        rebuild();
    });
    group->addRow(mode);
    if (f.indexationMode != "none") {
        auto* anchor = selectRow(QStringLiteral("Anker"), q(f.indexationAnchor),
                                 textOptions({{"jan_1", "Per 1 januari"}, {"anniversary", "Jaarlijks op de startdatum"}}),
                                 QStringLiteral("schedule.anchor"));
        connect(anchor, &ui::SettingsSelectRow::selectionPicked, this,
                [this](const QVariant& value) { editor_.form.indexationAnchor = value.toString().toStdString(); });
        group->addRow(anchor);
    }
    if (f.indexationMode == "fixed_percent") {
        auto* percent = new ui::SettingsFieldRow(QStringLiteral("Percentage"), {.text = q(f.indexationPercentDisplay), .placeholder = QStringLiteral("0,00")});
        percent->setObjectName(QStringLiteral("schedule.percentage"));
        // The text is kept as it was typed and not turned into a number here, so a half-finished
        // entry such as "2," stays in the field. No other widget shows the percentage, so nothing
        // has to be refreshed.
        connect(percent, &ui::SettingsFieldRow::textEdited, this,
                [this](const QString& text) { editor_.form.indexationPercentDisplay = text.toStdString(); });
        group->addRow(percent);
    }
    std::vector<QWidget*> parts{group};
    if (f.indexationMode != "none")
        parts.push_back(helpText(QStringLiteral("Je krijgt 30 dagen vooraf een melding; toepassing is terug te draaien.")));
    return stack(QStringLiteral("Jaarlijkse indexatie"), parts);
}

}  // namespace brevanto
