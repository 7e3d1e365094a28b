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

WorkdayConfig toConfig(const ScheduleForm::Workdays& w) { return {w.ma, w.di, w.wo, w.dn, w.vr, w.za, w.zo}; }
ScheduleForm::Workdays fromConfig(const WorkdayConfig& c) { return {c.ma, c.di, c.wo, c.do_, c.vr, c.za, c.zo}; }

std::vector<ScheduleLinePayload> payloads(const std::vector<ScheduleForm::Line>& lines) {
    std::vector<ScheduleLinePayload> out;
    for (const auto& line : lines) out.push_back({line.id, line.description, line.amountCents, line.vatTreatment, line.sortOrder});
    return out;
}

}  // namespace

ScheduleEditor::ScheduleEditor(ScheduleRepository repository, std::optional<InvoiceScheduleRecord> existing)
    : repository_(std::move(repository)), existing_(std::move(existing)) {}

std::string ScheduleEditor::title() const { return isNew() ? "Nieuw schema" : "Schema bewerken"; }
std::string ScheduleEditor::saveTitle() const { return isNew() ? "Aanmaken" : "Opslaan"; }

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
        form.workdays = workdayConfig(r.workdays).has_value() ? fromConfig(*workdayConfig(r.workdays))
                                                               : ScheduleForm::Workdays{800, 800, 800, 800, 800, 0, 0};
        form.invoiceDescriptionTemplate = r.invoiceDescriptionTemplate;
        form.descriptionTemplate = r.descriptionTemplate;
        form.active = r.active;
        form.startDate.reset();
        if (r.startDate) {
            if (const auto moment = parseScheduleDate(*r.startDate)) form.startDate = amsterdamDay(*moment);
        }
        form.scheduleType = r.scheduleType;
        form.billingMoment = r.billingMoment;
        auto lines = scheduleLines(r.lines).value_or(std::vector<ScheduleLinePayload>{});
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
    for (const auto& [key, units] : days)
        form.dayHoursDisplay[key] =
            units >= 1 ? scheduleHundredthsText(units) : (form.billingMode == "days_per_week" ? "1" : "8");
    if (existing_) loadedForm_ = form;
}

void ScheduleEditor::takeStoredVersion() {
    if (liveRecord_) existing_ = liveRecord_;
    loaded_ = false;
    error_.reset();
    loadExisting();
}

void ScheduleEditor::takeStoredFields() {
    error_.reset();
    const std::vector<std::string> fields = std::exchange(conflictFields_, {});
    if (!liveRecord_ || !existing_) return;
    // The stored version as a form of its own, then field by field.
    ScheduleEditor stored(repository_, liveRecord_);
    stored.loadExisting();
    const ScheduleEditorForm& from = stored.form;
    const auto take = [&](const std::string& field, ScheduleEditorForm& into) {
        if (field == "customerId") into.customerId = from.customerId;
        else if (field == "billingFrequency") into.billingFrequency = from.billingFrequency;
        else if (field == "billingDay") into.billingDay = from.billingDay;
        else if (field == "invoiceDescriptionTemplate") into.invoiceDescriptionTemplate = from.invoiceDescriptionTemplate;
        else if (field == "descriptionTemplate") into.descriptionTemplate = from.descriptionTemplate;
        else if (field == "active") into.active = from.active;
        else if (field == "startDate") into.startDate = from.startDate;
        else if (field == "billingMoment") into.billingMoment = from.billingMoment;
        else if (field == "autoSend") into.autoSend = from.autoSend;
        else if (field == "reviewWindowHours") into.reviewWindowHours = from.reviewWindowHours;
        else if (field == "indexationMode") into.indexationMode = from.indexationMode;
        else if (field == "indexationPercentBps") into.indexationPercentDisplay = from.indexationPercentDisplay;
        else if (field == "indexationAnchor") into.indexationAnchor = from.indexationAnchor;
        else if (field == "billingMode") into.billingMode = from.billingMode;
        else if (field == "billingTime") into.billingTime = from.billingTime;
        else if (field == "rateCents") into.rateDisplay = from.rateDisplay;
        else if (field == "unitsPerWeek" || field == "workdays") {
            into.workdays = from.workdays;
            into.dayHoursDisplay = from.dayHoursDisplay;
        } else if (field == "lines") {
            into.lines = from.lines;
        }
    };
    for (const auto& field : fields) {
        take(field, form);
        if (loadedForm_) take(field, *loadedForm_);
    }
    // Those fields are compared with the newest version from now on; the
    // others still with what the user began from.
    for (const auto& field : fields) {
        std::apply([&](const auto&... f) {
            ((f.key == field ? void((*existing_).*(f.member) = (*liveRecord_).*(f.member)) : void()), ...);
        }, InvoiceScheduleRecord::recordFields());
    }
}

void ScheduleEditor::receiveLiveRecord(const std::optional<InvoiceScheduleRecord>& record) {
    if (record) liveRecord_ = record;
}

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
    const auto& checked = std::get<ScheduleForm::Checked>(result);
    const bool fixed = form.scheduleType == "fixed";
    const std::optional<std::string> startText =
        form.startDate ? std::optional<std::string>(scheduleStartDateText(*form.startDate)) : std::nullopt;
    try {
        if (!existing_) {
            InvoiceScheduleRecord values = ScheduleRepository::newSchedule();
            values.organizationId = organizationId;
            values.customerId = form.customerId;
            values.billingMode = fixed ? "hours_per_week" : form.billingMode;
            values.unitsPerWeek = fixed ? 0 : checked.unitsPerWeek.value_or(0);
            values.rateCents = fixed ? 0 : checked.rateCents.value_or(0);
            values.billingFrequency = form.billingFrequency;
            values.billingDay = form.billingDay;
            values.billingTime = form.billingTime;
            values.invoiceDescriptionTemplate = form.invoiceDescriptionTemplate;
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
            repository_.createSchedule(values, fixed ? WorkdayConfig{} : toConfig(form.workdays),
                                       fixed ? payloads(checked.lines) : std::vector<ScheduleLinePayload>{});
        } else {
            // The fields the user changed from the opened form go, and only
            // those: what a pull brought meanwhile to the others stays, and a
            // field changed both here and elsewhere is a conflict.
            const InvoiceScheduleRecord edited = editedRecord(form, checked);
            std::vector<std::string> fields = changedFields();
            if (loadedForm_) {
                ScheduleForm::Input loadedInput{loadedForm_->customerId,     loadedForm_->scheduleType,
                                                loadedForm_->workdays,       loadedForm_->rateDisplay,
                                                loadedForm_->lines,          loadedForm_->orgVatNumber,
                                                loadedForm_->indexationMode, loadedForm_->indexationPercentDisplay};
                const auto loaded = ScheduleForm::validate(loadedInput);
                if (const auto* opened = std::get_if<ScheduleForm::Checked>(&loaded)) {
                    ScheduleEditorForm shape = *loadedForm_;
                    shape.scheduleType = form.scheduleType;
                    fields = differingFields(editedRecord(shape, *opened), edited, fields);
                }
            }
            const auto outcome = repository_.writeScheduleEdit(*existing_, edited, fields, keepLocal);
            conflictFields_.clear();
            if (outcome.kind == FieldEditOutcome::Kind::changedElsewhere) {
                // The user's values are kept with the schedule until they choose.
                conflictFields_ = outcome.fields;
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

const char* const kWeekdayKeys[] = {"ma", "di", "wo", "do", "vr", "za", "zo"};

// Hours or days of one weekday, by the one typed-number rule; none for a refused text.
std::optional<std::int64_t> scheduleDayUnits(const std::string& text) {
    return readTypedDecimal(text, TypedDecimalBounds::quantity()).hundredths;
}

// Bounded so that seven days never overflow the weekly sum.
constexpr std::int64_t kMaxDayUnits = std::int64_t{1} << 56;

}  // namespace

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

void ScheduleEditor::setHourlyFrequency(const std::string& frequency) {
    form.billingFrequency = frequency;
    form.billingDay = frequency == "monthly" ? 0 : 5;
}

void ScheduleEditor::setBillingMode(const std::string& mode) {
    if (mode == form.billingMode) return;
    const bool toDays = mode == "days_per_week";
    for (const char* key : kWeekdayKeys) {
        if (units(form.workdays, key) <= 0) continue;
        setUnits(form.workdays, key, toDays ? 100 : 800);
        form.dayHoursDisplay[key] = toDays ? "1" : "8";
    }
    form.rateDisplay = scheduleRateTextForBillingMode(form.rateDisplay, mode);
    form.billingMode = mode;
}

void ScheduleEditor::pickCustomer(const std::string& id, const std::string& companyName) {
    form.customerId = id;
    form.customerName = companyName;
}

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

void ScheduleEditor::toggleDay(const std::string& key, bool on) {
    if (!on) {
        setUnits(form.workdays, key, 0);
        return;
    }
    const std::string fallback = form.billingMode == "days_per_week" ? "1" : "8";
    const auto it = form.dayHoursDisplay.find(key);
    auto value = scheduleDayUnits(it != form.dayHoursDisplay.end() ? it->second : fallback);
    if (!value) value = scheduleDayUnits(fallback);
    if (*value > 0) setUnits(form.workdays, key, *value);
}

void ScheduleEditor::changeDayHours(const std::string& key, const std::string& text) {
    form.dayHoursDisplay[key] = text;
    if (const auto value = scheduleDayUnits(text); value && *value > 0) setUnits(form.workdays, key, *value);
}

std::string ScheduleEditor::weeklyTotalText() const {
    return scheduleHundredthsText(form.workdays.total()) + (form.billingMode == "hours_per_week" ? "u" : "d");
}

bool ScheduleEditor::addLine() {
    if (form.lines.size() >= static_cast<std::size_t>(kMaxLines)) return false;
    form.lines.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString(), "", "", "nl_21"});
    return true;
}

void ScheduleEditor::removeLine(const std::string& id) {
    std::erase_if(form.lines, [&](const ScheduleForm::LineInput& line) { return line.id == id; });
}

std::int64_t ScheduleEditor::linesTotalCents() const {
    std::int64_t total = 0;
    for (const auto& line : form.lines) {
        total = saturatingAdd(total, parseScheduleHundredths(line.amountDisplay));
    }
    return total;
}

}  // namespace brevanto
