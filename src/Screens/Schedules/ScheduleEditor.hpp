#pragma once
// The schedule editor's form state and its writes: copying a stored schedule
// into the form, the checks, creating and updating through the repository
// with the exact changed-field list, and deleting. The writes block on the
// database: the screen runs them on a worker.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "App/TypedFields.hpp"
#include "Domain/ScheduleValidation.hpp"
#include "Persistence/ScheduleRecords.hpp"
#include "Persistence/ScheduleRepository.hpp"
#include "Support/Calendar.hpp"

namespace brevanto {

struct ScheduleEditorForm {
    std::string scheduleType = "hourly";
    std::string billingMoment = "advance";
    std::vector<ScheduleForm::LineInput> lines;
    bool autoSend = false;
    std::int64_t reviewWindowHours = 0;
    std::string indexationMode = "none";
    std::string indexationPercentDisplay;
    std::string indexationAnchor = "jan_1";
    std::optional<std::string> orgVatNumber;
    std::string customerId;
    std::string customerName;
    std::string billingMode = "hours_per_week";
    std::string billingFrequency = "four_weekly";
    std::int64_t billingDay = 5;
    std::string billingTime = "09:00";
    std::string rateDisplay = "95";
    ScheduleForm::Workdays workdays{800, 800, 800, 800, 800, 0, 0};
    std::map<std::string, std::string> dayHoursDisplay;
    std::string invoiceDescriptionTemplate;
    std::string descriptionTemplate = "{klantnaam} -- week {weeknummer}";
    std::optional<CalendarDay> startDate;  // an Amsterdam day
    bool active = true;
    bool operator==(const ScheduleEditorForm&) const = default;
};

class ScheduleEditor {
public:
    static constexpr const char* kSaveFailed = "Opslaan is niet gelukt.";
    static constexpr const char* kDeleteFailed = "Verwijderen is niet gelukt.";
    static constexpr const char* kChangedElsewhere =
        "Dit schema is intussen elders gewijzigd in een veld dat je ook wijzigde. Je wijziging is bewaard, maar "
        "niet over de andere versie heen gezet. Kies welke versie blijft.";

    ScheduleEditor(ScheduleRepository repository, std::optional<InvoiceScheduleRecord> existing);

    bool isNew() const { return !existing_; }
    // "Nieuw schema" or "Schema bewerken"; the button "Aanmaken" or "Opslaan".
    std::string title() const;
    std::string saveTitle() const;

    ScheduleEditorForm form;
    const std::optional<InvoiceScheduleRecord>& liveRecord() const { return liveRecord_; }
    const std::optional<std::string>& error() const { return error_; }
    // The outcome of a write that ran on a copy of this editor.
    void setError(std::optional<std::string> error) { error_ = std::move(error); }

    // Copies the opened schedule into the form, once.
    void loadExisting();
    // "Serverversie laden" of a conflict: the fields that were changed
    // elsewhere take the newest stored values and follow the schedule again;
    // every other field keeps what the user made of it. The error is cleared.
    void takeStoredFields();
    // The fields the last save found changed elsewhere (none after a save
    // without a conflict).
    const std::vector<std::string>& conflictFields() const { return conflictFields_; }
    // A newer stored version of the opened schedule (after a pull or a
    // save); none (the row is gone) keeps the last one. A field the user has
    // not changed shows it (the one rule of the editors, TypedFields: a
    // field's base is the value it showed when the user first changed it).
    void receiveLiveRecord(const std::optional<InvoiceScheduleRecord>& record);
    // The outcome of a save that ran on `job`, a copy of this editor: its
    // error and conflict, and the fields it wrote are what the user changed
    // them from now (unless changed again since the copy was made).
    void landed(const ScheduleEditor& job);
    // A field of a stored schedule differs from what the schedule showed.
    bool hasChangedFields() const;

    // Checks the form and creates or updates; true when stored. On failure
    // error() holds the message and the form is kept.
    // An update sends only the fields the user changed from what they
    // showed; one of them changed elsewhere since is kept with the schedule
    // as a conflict (kChangedElsewhere) unless `keepLocal`, and the others
    // are written.
    bool save(const std::string& organizationId, bool keepLocal = false);
    // Deletes the newest stored version of the opened schedule.
    bool performDelete();

    // The names an update may send, in order (of them, those the user changed go).
    std::vector<std::string> changedFields() const;

    // The rules the editor's rows run when the user changes them.
    static constexpr int kMaxLines = 20;
    // A different type resets the frequency and billing day to the type's own.
    void setScheduleType(const std::string& type);
    // The day follows: "Laatste dag" for monthly, "Vrijdag" otherwise.
    void setHourlyFrequency(const std::string& frequency);
    // Worked days become one day or eight hours and the rate is converted.
    void setBillingMode(const std::string& mode);
    void pickCustomer(const std::string& id, const std::string& companyName);

    static std::int64_t units(const ScheduleForm::Workdays& workdays, const std::string& key);
    static void setUnits(ScheduleForm::Workdays& workdays, const std::string& key, std::int64_t units);
    std::string dayDisplayText(const std::string& key) const;
    void toggleDay(const std::string& key, bool on);
    void setDayUnits(const std::string& key, std::int64_t units) { setUnits(form.workdays, key, units); }
    void changeDayHours(const std::string& key, const std::string& text);
    // "40u", "4.5d".
    std::string weeklyTotalText() const;

    bool addLine();
    void removeLine(const std::string& id);
    // Saturating: a sum beyond 64 bits stops at the limit.
    std::int64_t linesTotalCents() const;

private:
    ScheduleRepository repository_;
    std::optional<InvoiceScheduleRecord> existing_;
    std::optional<InvoiceScheduleRecord> liveRecord_;
    std::optional<std::string> error_;
    std::vector<std::string> conflictFields_;
    // What the last save wrote (beside a conflict), as the record it wrote.
    std::vector<std::string> written_;
    std::optional<InvoiceScheduleRecord> writtenRecord_;
    bool loaded_ = false;
    // The form as the schedule's values fill it, field by field: each
    // field's base as the form shows it.
    std::optional<ScheduleEditorForm> shownForm_;
    // Which fields the user changed, and the base of each.
    TypedFields<InvoiceScheduleRecord> typed_;
    // Every field the form shows a value of, changed since it showed it,
    // counts as typed in from now on.
    void noteTyped();
    InvoiceScheduleRecord editedRecord(const ScheduleEditorForm& values, const ScheduleForm::Checked& checked) const;
};

}  // namespace brevanto
