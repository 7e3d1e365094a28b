#include "Screens/Schedules/ScheduleEditor.hpp"

#include <algorithm>
#include <cstdio>
#include <variant>

#include "Domain/ScheduleRules.hpp"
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
        if (r.indexationPercentBps) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", static_cast<double>(*r.indexationPercentBps) / 100.0);
            form.indexationPercentDisplay = text;
        }
        form.indexationAnchor = r.indexationAnchor;
    }
    const ScheduleForm::Workdays& w = form.workdays;
    const std::pair<const char*, std::int64_t> days[] = {{"ma", w.ma}, {"di", w.di}, {"wo", w.wo}, {"do", w.dn},
                                                         {"vr", w.vr}, {"za", w.za}, {"zo", w.zo}};
    for (const auto& [key, units] : days)
        form.dayHoursDisplay[key] =
            units >= 1 ? scheduleHundredthsText(units) : (form.billingMode == "days_per_week" ? "1" : "8");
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

bool ScheduleEditor::save(const std::string& organizationId) {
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
            ScheduleRepository::NewSchedule values;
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
            // From the newest stored version, so a pull meanwhile is not undone.
            InvoiceScheduleRecord edited = liveRecord_ ? *liveRecord_ : *existing_;
            edited.customerId = form.customerId;
            edited.billingFrequency = form.billingFrequency;
            edited.billingDay = form.billingDay;
            edited.invoiceDescriptionTemplate = form.invoiceDescriptionTemplate;
            edited.descriptionTemplate = form.descriptionTemplate;
            edited.active = form.active;
            edited.startDate = startText;
            edited.billingMoment = form.billingMoment;
            edited.autoSend = form.autoSend;
            edited.reviewWindowHours = form.reviewWindowHours;
            edited.indexationMode = form.indexationMode;
            edited.indexationPercentBps = checked.indexationPercentBps;
            edited.indexationAnchor = form.indexationAnchor;
            if (!fixed) {
                edited.billingMode = form.billingMode;
                edited.billingTime = form.billingTime;
                edited.unitsPerWeek = checked.unitsPerWeek.value_or(0);
                edited.rateCents = checked.rateCents.value_or(0);
                edited.workdays = jsonText(toConfig(form.workdays));
            } else {
                edited.lines = jsonText(payloads(checked.lines));
            }
            repository_.updateSchedule(edited, changedFields());
        }
    } catch (...) {
        error_ = kSaveFailed;
        return false;
    }
    return true;
}

bool ScheduleEditor::performDelete() {
    if (!existing_) return false;
    try {
        // The live row carries the current base revision; the opened copy may be stale.
        repository_.deleteSchedule(liveRecord_ ? *liveRecord_ : *existing_);
    } catch (...) {
        error_ = kDeleteFailed;
        return false;
    }
    return true;
}

}  // namespace brevanto
