/*
 * Holds the editing state of one invoice schedule, validates it and writes it through the
 * repository, while newer stored versions may arrive during the edit. loadExisting fills the form
 * and keeps a second copy, shownForm_, as the baseline; a field differing from that baseline
 * counts as typed in typed_. receiveLiveRecord refreshes the fields that are not typed, and save
 * sends the typed ones. When save meets a conflict, landed carries a job's result back into the
 * shown editor and takeStoredFields gives up the user's conflicting values. The methods after the
 * row rules change the form behind single controls, with hours, days and amounts counted in
 * hundredths.
 */
#include "Screens/Schedules/ScheduleEditor.hpp"
#include "Support/Checked.hpp"

#include <QUuid>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstdio>
#include <utility>
#include <variant>

#include "App/ActionErrorMessage.hpp"
#include "Domain/DecimalText.hpp"
#include "Domain/ScheduleRules.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Persistence/ScheduleRepositoryTexts.hpp"
#include "Sync/SchedulePayloads.hpp"

namespace brevanto {

namespace {

// Both conversions fill their aggregate by position, Monday to Sunday, so the order here must
// match the member order of the target type. Thursday is dn in the form and do_ in the config,
// because do is a C++ keyword.
WorkdayConfig toConfig(const ScheduleForm::Workdays& w) { return {w.ma, w.di, w.wo, w.dn, w.vr, w.za, w.zo}; }
ScheduleForm::Workdays fromConfig(const WorkdayConfig& c) { return {c.ma, c.di, c.wo, c.do_, c.vr, c.za, c.zo}; }

// Keeps the order and sortOrder of the lines it is given; save and editedRecord pass the validated
// lines, whose amounts are already cents, and not the typed ones.
std::vector<ScheduleLinePayload> payloads(const std::vector<ScheduleForm::Line>& lines) {
    std::vector<ScheduleLinePayload> out;
    for (const auto& line : lines) out.push_back({line.id, line.description, line.amountCents, line.vatTreatment, line.sortOrder});
    return out;
}

using Form = ScheduleEditorForm;

// A synced field of the schedule and what of the form shows it.
struct FormField {
    // The name under which typed_, changedFields and the repository know the field; it can differ
    // from the form member, as indexationPercentBps does from indexationPercentDisplay.
    const char* key;
    bool (*same)(const Form&, const Form&);
    void (*take)(const Form& from, Form& into);
};

// Makes one table entry from one or more form members. With several members, the field is the same
// only if all of them are equal, and taking it copies all of them. The members are template
// arguments, so the lambdas capture nothing and can convert to the plain function pointers of
// FormField.
template <auto... Parts>
FormField shownBy(const char* key) {
    return {key, [](const Form& a, const Form& b) { return ((a.*Parts == b.*Parts) && ...); },
            [](const Form& from, Form& into) { ((into.*Parts = from.*Parts), ...); }};
}

// Every field an update may send (changedFields()), by what shows it.
const std::vector<FormField>& formFields() {
    // unitsPerWeek and workdays rest on the same two members, so editing one weekday marks both
    // keys as typed, and taking either copies the units together with the day texts. scheduleType,
    // customerName and orgVatNumber have no entry, so a difference in them alone is not seen by
    // noteTyped or hasChangedFields.
    static const std::vector<FormField> fields{
        shownBy<&Form::customerId>("customerId"),
        shownBy<&Form::billingFrequency>("billingFrequency"),
        shownBy<&Form::billingDay>("billingDay"),
        shownBy<&Form::invoiceDescriptionTemplate>("invoiceDescriptionTemplate"),
        shownBy<&Form::descriptionTemplate>("descriptionTemplate"),
        shownBy<&Form::active>("active"),
        shownBy<&Form::startDate>("startDate"),
        shownBy<&Form::billingMoment>("billingMoment"),
        shownBy<&Form::autoSend>("autoSend"),
        shownBy<&Form::reviewWindowHours>("reviewWindowHours"),
        shownBy<&Form::indexationMode>("indexationMode"),
        shownBy<&Form::indexationPercentDisplay>("indexationPercentBps"),
        shownBy<&Form::indexationAnchor>("indexationAnchor"),
        shownBy<&Form::billingMode>("billingMode"),
        shownBy<&Form::billingTime>("billingTime"),
        shownBy<&Form::workdays, &Form::dayHoursDisplay>("unitsPerWeek"),
        shownBy<&Form::rateDisplay>("rateCents"),
        shownBy<&Form::workdays, &Form::dayHoursDisplay>("workdays"),
        shownBy<&Form::lines>("lines"),
    };
    return fields;
}

// Derived from the table, so a field added there is also tracked by typed_ without a second list
// to maintain.
const std::vector<std::string>& formFieldKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const auto& field : formFields()) out.emplace_back(field.key);
        return out;
    }();
    return keys;
}

bool contains(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

// Only stores the record; the form keeps its defaults until loadExisting runs, and without a
// record the editor makes a new schedule.
ScheduleEditor::ScheduleEditor(ScheduleRepository repository, std::optional<InvoiceScheduleRecord> existing)
    : repository_(std::move(repository)), existing_(std::move(existing)) {}

std::string ScheduleEditor::title() const { return isNew() ? "Nieuw schema" : "Schema bewerken"; }
std::string ScheduleEditor::saveTitle() const { return isNew() ? "Aanmaken" : "Opslaan"; }

// Runs once; a second call returns at once and so cannot overwrite what the user has typed. A new
// schedule gets only its day texts here and no shownForm_, which is why the methods that compare
// with the baseline return early for it.
void ScheduleEditor::loadExisting() {
    if (loaded_) return;
    loaded_ = true;
    if (existing_) {
        const InvoiceScheduleRecord& r = *existing_;
        liveRecord_ = r;
        form.customerId = r.customerId;
        form.billingMode = r.billingMode;
        form.billingFrequency = r.billingFrequency;
        form.billingDay = r.billingDay;
        form.billingTime = r.billingTime;
        form.rateDisplay = scheduleHundredthsText(r.rateCents);
        // Stored workdays that cannot be read become 800 units, eight hours, for Monday to Friday
        // and nothing for the weekend.
        form.workdays = workdayConfig(r.workdays).has_value() ? fromConfig(*workdayConfig(r.workdays))
                                                               : ScheduleForm::Workdays{800, 800, 800, 800, 800, 0, 0};
        form.invoiceDescriptionTemplate = r.invoiceDescriptionTemplate;
        form.descriptionTemplate = r.descriptionTemplate;
        form.active = r.active;
        // Cleared first, so a stored date that does not parse leaves the form without a start
        // date.
        form.startDate.reset();
        if (r.startDate) {
            if (const auto moment = parseScheduleDate(*r.startDate)) form.startDate = amsterdamDay(*moment);
        }
        form.scheduleType = r.scheduleType;
        form.billingMoment = r.billingMoment;
        auto lines = scheduleLines(r.lines).value_or(std::vector<ScheduleLinePayload>{});
        // The form lines carry no sortOrder, so from here on their position is the order. The
        // stable sort leaves lines with equal sortOrder in their stored sequence.
        std::stable_sort(lines.begin(), lines.end(),
                         [](const ScheduleLinePayload& a, const ScheduleLinePayload& b) { return a.sortOrder < b.sortOrder; });
        form.lines.clear();
        for (const auto& line : lines)
            form.lines.push_back({line.id, line.description, scheduleHundredthsText(line.amountCents), line.vatTreatment});
        form.autoSend = r.autoSend;
        form.reviewWindowHours = r.reviewWindowHours;
        form.indexationMode = r.indexationMode;
        form.indexationPercentDisplay.clear();
        if (r.indexationPercentBps) form.indexationPercentDisplay = scheduleHundredthsText(*r.indexationPercentBps);
        form.indexationAnchor = r.indexationAnchor;
    }
    const ScheduleForm::Workdays& w = form.workdays;
    const std::pair<const char*, std::int64_t> days[] = {{"ma", w.ma}, {"di", w.di}, {"wo", w.wo}, {"do", w.dn},
                                                         {"vr", w.vr}, {"za", w.za}, {"zo", w.zo}};
    // Needs the workdays and billingMode set above. A day with units shows them, while a day that
    // is off gets "1" or "8", ready for toggleDay to read when it is switched on.
    for (const auto& [key, units] : days)
        form.dayHoursDisplay[key] =
            units >= 1 ? scheduleHundredthsText(units) : (form.billingMode == "days_per_week" ? "1" : "8");
    // Taken last, when the day texts are filled in too; copied any earlier, the untouched form
    // would already differ from its baseline in workdays.
    if (existing_) {
        shownForm_ = form;
        typed_ = {};
        typed_.arrived(*existing_, *existing_, formFieldKeys());
    }
}

// Adds marks and takes none away: a field typed, noted and then put back by hand stays typed here.
// It must run before anything overwrites form or shownForm_, since the difference between them is
// the evidence of typing.
void ScheduleEditor::noteTyped() {
    if (!shownForm_) return;
    for (const auto& field : formFields())
        if (!field.same(form, *shownForm_)) typed_.typed(field.key);
}

// Compares the present values only, without looking at typed_, so a field put back to its shown
// value no longer counts.
bool ScheduleEditor::hasChangedFields() const {
    if (!shownForm_) return false;
    return std::any_of(formFields().begin(), formFields().end(),
                       [&](const FormField& field) { return !field.same(form, *shownForm_); });
}

// The stored version as a form of its own, then field by field.
void ScheduleEditor::receiveLiveRecord(const std::optional<InvoiceScheduleRecord>& record) {
    if (!record) return;
    liveRecord_ = record;
    if (!shownForm_) return;
    // Before the new version is taken in, so that values typed since the last call are marked and
    // skipped by the loop below.
    noteTyped();
    // A temporary editor turns the record into form values through the same loadExisting, so both
    // sides of the later comparisons are written in one notation.
    ScheduleEditor stored(repository_, record);
    stored.loadExisting();
    typed_.arrived(*record, *record, formFieldKeys());
    for (const auto& field : formFields()) {
        if (typed_.isTyped(field.key)) continue;
        // Form and baseline move together. If the shown rate is 80 and 85 arrives, both become 85;
        // with only the form updated, the next noteTyped would take 85 for the user's own entry.
        field.take(stored.form, form);
        field.take(stored.form, *shownForm_);
    }
}

// Resolves a conflict in favour of the stored version: the fields in conflict get the values of
// liveRecord_, and other typed fields stay as they are.
void ScheduleEditor::takeStoredFields() {
    error_.reset();
    // Takes the list and empties it in one step, so a repeated call finds no fields left to
    // replace.
    const std::vector<std::string> fields = std::exchange(conflictFields_, {});
    if (!liveRecord_ || !shownForm_) return;
    ScheduleEditor stored(repository_, liveRecord_);
    stored.loadExisting();
    for (const auto& field : formFields()) {
        if (!contains(fields, field.key)) continue;
        field.take(stored.form, form);
        field.take(stored.form, *shownForm_);
    }
    // Those fields follow the schedule again, from the newest version.
    typed_.written(*liveRecord_, *liveRecord_, fields);
}

// Brings back the result of a save that ran on another editor object, while this form could still
// be edited. Error and conflicts are copied in every case; the field marks change only when the
// job holds a writtenRecord_, which save sets when part of the fields was written and the rest was
// in conflict.
void ScheduleEditor::landed(const ScheduleEditor& job) {
    error_ = job.error_;
    conflictFields_ = job.conflictFields_;
    if (!job.writtenRecord_ || !shownForm_) return;
    typed_.written(*job.writtenRecord_, *job.writtenRecord_, job.written_);
    for (const auto& field : formFields()) {
        if (!contains(job.written_, field.key)) continue;
        // The baseline becomes what the job wrote, not what the form holds now. With 80 shown, 85
        // written and 90 typed meanwhile, the baseline is 85 and the form stays 90, so the field
        // is marked as typed again.
        field.take(job.form, *shownForm_);
        // Changed again while the write ran: typed in still, over what was written.
        if (!field.same(form, job.form)) typed_.typed(field.key);
    }
}

// Gives the keys an update may send for the current schedule type, not those that were changed;
// save narrows them down with typed_. Hourly schedules have 18 candidates and fixed ones 14, so an
// edit to a rate is not sent once the form is set to fixed.
std::vector<std::string> ScheduleEditor::changedFields() const {
    std::vector<std::string> fields{"customerId",  "billingFrequency", "billingDay",        "invoiceDescriptionTemplate",
                                    "descriptionTemplate", "active",   "startDate",         "billingMoment",
                                    "autoSend",    "reviewWindowHours", "indexationMode",   "indexationPercentBps",
                                    "indexationAnchor"};
    if (form.scheduleType != "fixed") {
        for (const char* name : {"billingMode", "billingTime", "unitsPerWeek", "rateCents", "workdays"}) fields.push_back(name);
    } else {
        fields.push_back("lines");
    }
    return fields;
}

// Returns true only when everything was written. False with error_ set means refused input, an
// exception, or a conflict in which the remaining fields did get written.
bool ScheduleEditor::save(const std::string& organizationId, bool keepLocal) {
    error_.reset();
    ScheduleForm::Input input{form.customerId,   form.scheduleType, form.workdays,
                              form.rateDisplay,  form.lines,        form.orgVatNumber,
                              form.indexationMode, form.indexationPercentDisplay};
    auto result = ScheduleForm::validate(input);
    if (auto* message = std::get_if<std::string>(&result)) {
        error_ = *message;
        return false;
    }
    // A reference into result, which therefore has to outlive every use of checked below.
    const auto& checked = std::get<ScheduleForm::Checked>(result);
    const bool fixed = form.scheduleType == "fixed";
    const std::optional<std::string> startText =
        form.startDate ? std::optional<std::string>(scheduleStartDateText(*form.startDate)) : std::nullopt;
    try {
        if (!existing_) {
            InvoiceScheduleRecord values = ScheduleRepository::newSchedule();
            values.organizationId = organizationId;
            values.customerId = form.customerId;
            // A fixed schedule has no hours or rate of its own, so it gets a set mode and zeros
            // whatever the hourly controls still hold. An hourly one always gets "advance" as its
            // billing moment.
            values.billingMode = fixed ? "hours_per_week" : form.billingMode;
            values.unitsPerWeek = fixed ? 0 : checked.unitsPerWeek.value_or(0);
            values.rateCents = fixed ? 0 : checked.rateCents.value_or(0);
            values.billingFrequency = form.billingFrequency;
            values.billingDay = form.billingDay;
            values.billingTime = form.billingTime;
            values.invoiceDescriptionTemplate = form.invoiceDescriptionTemplate;
            // This default text applies only when a fixed schedule is created; editedRecord passes
            // an emptied description on as it is.
            values.descriptionTemplate =
                fixed && form.descriptionTemplate.empty() ? "{klantnaam} -- {periode}" : form.descriptionTemplate;
            values.active = form.active;
            values.startDate = startText;
            values.scheduleType = fixed ? "fixed" : "hourly";
            values.billingMoment = fixed ? form.billingMoment : "advance";
            values.autoSend = form.autoSend;
            values.reviewWindowHours = form.reviewWindowHours;
            values.indexationMode = form.indexationMode;
            values.indexationPercentBps = checked.indexationPercentBps;
            values.indexationAnchor = form.indexationAnchor;
            // One of the two carries data: a fixed schedule gets its lines and an empty workday
            // config, an hourly one its workdays and no lines.
            repository_.createSchedule(values, fixed ? WorkdayConfig{} : toConfig(form.workdays),
                                       fixed ? payloads(checked.lines) : std::vector<ScheduleLinePayload>{});
        } else {
            // The fields the user changed go, and only those: what a pull
            // brought meanwhile to the others stays, and a field changed both
            // here and elsewhere since its base is a conflict.
            noteTyped();
            const InvoiceScheduleRecord edited = editedRecord(form, checked);
            std::vector<std::string> fields;
            // Typed fields that do not belong to the current type drop out here, because
            // changedFields does not name them.
            for (const auto& name : changedFields())
                if (typed_.isTyped(name)) fields.push_back(name);
            if (shownForm_) {
                // Compared as the form writes them, so that a text the form
                // writes in its own notation is no change.
                ScheduleForm::Input shownInput{shownForm_->customerId,     shownForm_->scheduleType,
                                               shownForm_->workdays,       shownForm_->rateDisplay,
                                               shownForm_->lines,          shownForm_->orgVatNumber,
                                               shownForm_->indexationMode, shownForm_->indexationPercentDisplay};
                const auto shownChecked = ScheduleForm::validate(shownInput);
                // If the shown form does not pass validation there is nothing to compare with, and
                // the typed fields go out unfiltered.
                if (const auto* shown = std::get_if<ScheduleForm::Checked>(&shownChecked)) {
                    ScheduleEditorForm shape = *shownForm_;
                    // editedRecord fills either the hourly fields or the lines, depending on the
                    // type. Both records need the same type, or the comparison would set filled
                    // fields against untouched ones.
                    shape.scheduleType = form.scheduleType;
                    fields = differingFields(editedRecord(shape, *shown), edited, fields);
                }
            }
            // The version the typed fields were based on, which the repository needs to tell a
            // change made elsewhere; the opened record serves when typed_ has no base.
            const InvoiceScheduleRecord started = typed_.base().value_or(*existing_);
            const auto outcome = repository_.writeScheduleEdit(started, edited, fields, keepLocal);
            // Leftovers of an earlier attempt are cleared, so landed sees only this outcome. After
            // a full write all three stay empty.
            conflictFields_.clear();
            written_.clear();
            writtenRecord_.reset();
            if (outcome.kind == FieldEditOutcome::Kind::changedElsewhere) {
                // The user's values of those fields are kept with the schedule
                // until they choose; the others are written.
                conflictFields_ = outcome.fields;
                // With billingDay and rateCents sent and rateCents in conflict, written_ becomes
                // just billingDay.
                for (const auto& name : fields)
                    if (!contains(conflictFields_, name)) written_.push_back(name);
                writtenRecord_ = edited;
                error_ = kChangedElsewhere;
                return false;
            }
        }
    } catch (...) {
        error_ = localSaveFailureText(QString::fromUtf8(kSaveFailed), std::current_exception()).toStdString();
        return false;
    }
    return true;
}

// Requires existing_. It starts from the opened record, so columns the form does not show, and
// those belonging to the other schedule type, keep their opened values; scheduleType itself is not
// copied from the form either.
InvoiceScheduleRecord ScheduleEditor::editedRecord(const ScheduleEditorForm& values,
                                                   const ScheduleForm::Checked& checked) const {
    const bool fixed = values.scheduleType == "fixed";
    InvoiceScheduleRecord edited = *existing_;
    edited.customerId = values.customerId;
    edited.billingFrequency = values.billingFrequency;
    edited.billingDay = values.billingDay;
    edited.invoiceDescriptionTemplate = values.invoiceDescriptionTemplate;
    edited.descriptionTemplate = values.descriptionTemplate;
    edited.active = values.active;
    edited.startDate = values.startDate ? std::optional<std::string>(scheduleStartDateText(*values.startDate))
                                        : std::nullopt;
    edited.billingMoment = values.billingMoment;
    edited.autoSend = values.autoSend;
    edited.reviewWindowHours = values.reviewWindowHours;
    edited.indexationMode = values.indexationMode;
    edited.indexationPercentBps = checked.indexationPercentBps;
    edited.indexationAnchor = values.indexationAnchor;
    // The optional results of the check fall back to 0 when absent; the workdays and the lines are
    // stored as JSON text.
    if (!fixed) {
        edited.billingMode = values.billingMode;
        edited.billingTime = values.billingTime;
        edited.unitsPerWeek = checked.unitsPerWeek.value_or(0);
        edited.rateCents = checked.rateCents.value_or(0);
        edited.workdays = jsonText(toConfig(values.workdays));
    } else {
        edited.lines = jsonText(payloads(checked.lines));
    }
    return edited;
}

// A new schedule has nothing to delete and gives false without setting an error; a failed delete
// gives false with the message in error_.
bool ScheduleEditor::performDelete() {
    if (!existing_) return false;
    try {
        // The live row carries the current base revision; the opened copy may be stale.
        repository_.deleteSchedule(liveRecord_ ? *liveRecord_ : *existing_);
    } catch (...) {
        error_ = localSaveFailureText(QString::fromUtf8(kDeleteFailed), std::current_exception()).toStdString();
        return false;
    }
    return true;
}

}  // namespace brevanto

// MARK: Row rules

namespace brevanto {

namespace {

// The keys accepted by units and setUnits, which are also the keys of dayHoursDisplay.
const char* const kWeekdayKeys[] = {"ma", "di", "wo", "do", "vr", "za", "zo"};

// Hours or days of one weekday, by the one typed-number rule; none for a refused text.
std::optional<std::int64_t> scheduleDayUnits(const std::string& text) {
    return readTypedDecimal(text, TypedDecimalBounds::quantity()).hundredths;
}

// Bounded so that seven days never overflow the weekly sum.
constexpr std::int64_t kMaxDayUnits = std::int64_t{1} << 56;

}  // namespace

// Choosing the type already set changes nothing, which protects a frequency and day the user
// picked. A real switch replaces both with the defaults of the new type.
void ScheduleEditor::setScheduleType(const std::string& type) {
    if (type == form.scheduleType) return;
    form.scheduleType = type;
    if (type == "fixed") {
        form.billingFrequency = "monthly";
        form.billingDay = 1;
    } else {
        form.billingFrequency = "four_weekly";
        form.billingDay = 5;
    }
}

// Always resets the billing day along with the frequency, so a day chosen earlier does not survive
// this call, even when the frequency is the same.
void ScheduleEditor::setHourlyFrequency(const std::string& frequency) {
    form.billingFrequency = frequency;
    form.billingDay = frequency == "monthly" ? 0 : 5;
}

// Days in use are reset instead of converted: a Monday of 750 hundredths of an hour becomes 100,
// one day, and switching back gives 800, not 750. Days at zero stay off.
void ScheduleEditor::setBillingMode(const std::string& mode) {
    if (mode == form.billingMode) return;
    const bool toDays = mode == "days_per_week";
    for (const char* key : kWeekdayKeys) {
        if (units(form.workdays, key) <= 0) continue;
        setUnits(form.workdays, key, toDays ? 100 : 800);
        form.dayHoursDisplay[key] = toDays ? "1" : "8";
    }
    // Reads the old rate text and returns the one for the new mode. The early return above keeps a
    // repeated choice of the same mode from converting the rate twice.
    form.rateDisplay = scheduleRateTextForBillingMode(form.rateDisplay, mode);
    form.billingMode = mode;
}

void ScheduleEditor::pickCustomer(const std::string& id, const std::string& companyName) {
    form.customerId = id;
    form.customerName = companyName;
}

// An unknown key counts as zero units, and setUnits ignores it, so a wrong key passes without any
// sign.
std::int64_t ScheduleEditor::units(const ScheduleForm::Workdays& w, const std::string& key) {
    if (key == "ma") return w.ma;
    if (key == "di") return w.di;
    if (key == "wo") return w.wo;
    if (key == "do") return w.dn;
    if (key == "vr") return w.vr;
    if (key == "za") return w.za;
    if (key == "zo") return w.zo;
    return 0;
}

void ScheduleEditor::setUnits(ScheduleForm::Workdays& w, const std::string& key, std::int64_t value) {
    // Seven days at this limit add up to 7 × 2^56, which is below the 2^63 where a signed 64-bit
    // sum would overflow.
    value = std::clamp<std::int64_t>(value, -kMaxDayUnits, kMaxDayUnits);
    if (key == "ma") w.ma = value;
    else if (key == "di") w.di = value;
    else if (key == "wo") w.wo = value;
    else if (key == "do") w.dn = value;
    else if (key == "vr") w.vr = value;
    else if (key == "za") w.za = value;
    else if (key == "zo") w.zo = value;
}

std::string ScheduleEditor::dayDisplayText(const std::string& key) const {
    if (const auto it = form.dayHoursDisplay.find(key); it != form.dayHoursDisplay.end()) return it->second;
    return form.billingMode == "days_per_week" ? "1" : "8";
}

// Switching off clears the units but leaves the text, so switching on again restores it: "7" gives
// 700 units, then 0, then 700.
void ScheduleEditor::toggleDay(const std::string& key, bool on) {
    if (!on) {
        setUnits(form.workdays, key, 0);
        return;
    }
    const std::string fallback = form.billingMode == "days_per_week" ? "1" : "8";
    const auto it = form.dayHoursDisplay.find(key);
    auto value = scheduleDayUnits(it != form.dayHoursDisplay.end() ? it->second : fallback);
    // A text that cannot be read gives way to the default of the billing mode. A readable text of
    // zero or less does not, and then the units stay as they were.
    if (!value) value = scheduleDayUnits(fallback);
    if (*value > 0) setUnits(form.workdays, key, *value);
}

// The text is kept exactly as typed, while the units follow only a positive number. During an
// unfinished entry the weekly total therefore still counts the last valid value; a positive number
// also switches on a day that was off.
void ScheduleEditor::changeDayHours(const std::string& key, const std::string& text) {
    form.dayHoursDisplay[key] = text;
    if (const auto value = scheduleDayUnits(text); value && *value > 0) setUnits(form.workdays, key, *value);
}

// Five days of 800 units total 4000 hundredths, shown as 40 hours; every mode other than
// hours_per_week gets the "d".
std::string ScheduleEditor::weeklyTotalText() const {
    return scheduleHundredthsText(form.workdays.total()) + (form.billingMode == "hours_per_week" ? "u" : "d");
}

// False means the list already holds kMaxLines lines and nothing was added.
bool ScheduleEditor::addLine() {
    if (form.lines.size() >= static_cast<std::size_t>(kMaxLines)) return false;
    // The fresh id is what removeLine finds the line by, since two new lines are otherwise
    // identical: no description, no amount and the same VAT treatment.
    form.lines.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString(), "", "", "nl_21"});
    return true;
}

void ScheduleEditor::removeLine(const std::string& id) {
    std::erase_if(form.lines, [&](const ScheduleForm::LineInput& line) { return line.id == id; });
}

// Adds up the amounts as they are typed now, without validating the form: 12.50 and 7.50 give 1250
// + 750 = 2000 cents. The saturating sum stops at the limit of the type instead of overflowing on
// huge amounts.
std::int64_t ScheduleEditor::linesTotalCents() const {
    std::int64_t total = 0;
    for (const auto& line : form.lines) {
        total = saturatingAdd(total, parseScheduleHundredths(line.amountDisplay));
    }
    return total;
}

}  // namespace brevanto
