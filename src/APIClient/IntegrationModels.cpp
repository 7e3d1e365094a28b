/*
 * Maps the integration records to their JSON keys and works out what a cloud sync run achieved.
 * The field tables serve both replies and request bodies, with nested records described by their
 * own tables. For a sync, two CloudSyncStatus snapshots go into between(), which keeps the growth
 * of two counters, and text() turns that growth into a Dutch message. The first snapshot must be
 * the earlier one, since a counter that drops counts as no growth.
 */
#include "APIClient/IntegrationModels.hpp"

#include <limits>

namespace brevanto {

namespace {

// last − first, never below zero and saturating instead of overflowing.
std::int64_t increase(std::int64_t first, std::int64_t last) noexcept {
    // Covers counters that went down, for instance from 7 to 2, which gives 0. It also ensures
    // that the subtraction below has a positive true result, so an overflow can only be upward and
    // the maximum is the right limit.
    if (last <= first) return 0;
    std::int64_t difference = 0;
    // Signed overflow is undefined in C++, so the builtin does the subtraction and reports whether
    // it fitted. From -1 to the largest 64-bit value is one too many, and the maximum is returned.
    if (__builtin_sub_overflow(last, first, &difference)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return difference;
}

}  // namespace

const CodingFields<NativeIntegrationStatus::OAuth>& NativeIntegrationStatus::OAuth::codingFields() {
    static const CodingFields<NativeIntegrationStatus::OAuth> fields{
        field::required<&NativeIntegrationStatus::OAuth::connected>("connected"),
        field::required<&NativeIntegrationStatus::OAuth::tokenExpired>("tokenExpired"),
        field::optional<&NativeIntegrationStatus::OAuth::email>("email"),
        field::required<&NativeIntegrationStatus::OAuth::autoUpload>("autoUpload"),
        field::required<&NativeIntegrationStatus::OAuth::folderTemplate>("folderTemplate"),
    };
    return fields;
}

// status is optional, and failed() compares it with "error"; an absent status compares unequal and
// so does not count as a failure.
const CodingFields<NativeIntegrationStatus::Bunq>& NativeIntegrationStatus::Bunq::codingFields() {
    static const CodingFields<NativeIntegrationStatus::Bunq> fields{
        field::required<&NativeIntegrationStatus::Bunq::connected>("connected"),
        field::optional<&NativeIntegrationStatus::Bunq::status>("status"),
        field::optional<&NativeIntegrationStatus::Bunq::userName>("userName"),
    };
    return fields;
}

// The keys here are the bare category codes, whereas NativeMiraboSettings reads its folder
// patterns under "folderZakelijk" and the like; the two tables are not interchangeable.
const CodingFields<NativeIntegrationStatus::MiraboFolders>& NativeIntegrationStatus::MiraboFolders::codingFields() {
    static const CodingFields<NativeIntegrationStatus::MiraboFolders> fields{
        field::required<&NativeIntegrationStatus::MiraboFolders::zakelijk>("zakelijk"),
        field::required<&NativeIntegrationStatus::MiraboFolders::prive>("prive"),
        field::required<&NativeIntegrationStatus::MiraboFolders::gemengd>("gemengd"),
    };
    return fields;
}

// google and dropbox share the OAuth record, so a key added to or removed from that table changes
// both.
const CodingFields<NativeIntegrationStatus>& NativeIntegrationStatus::codingFields() {
    static const CodingFields<NativeIntegrationStatus> fields{
        field::required<&NativeIntegrationStatus::google>("google"),
        field::required<&NativeIntegrationStatus::dropbox>("dropbox"),
        field::required<&NativeIntegrationStatus::bunq>("bunq"),
        field::required<&NativeIntegrationStatus::miraboFolders>("miraboFolders"),
        field::required<&NativeIntegrationStatus::mollieConfigured>("mollieConfigured"),
        field::required<&NativeIntegrationStatus::resendConfigured>("resendConfigured"),
        field::required<&NativeIntegrationStatus::postcodeConfigured>("postcodeConfigured"),
        field::required<&NativeIntegrationStatus::anthropicConfigured>("anthropicConfigured"),
    };
    return fields;
}

// The polling loop looks at pending, and the outcome at done and failed; permanent is carried
// along without affecting either.
const CodingFields<CloudSyncStatus>& CloudSyncStatus::codingFields() {
    static const CodingFields<CloudSyncStatus> fields{
        field::required<&CloudSyncStatus::pending>("pending"),
        field::required<&CloudSyncStatus::done>("done"),
        field::required<&CloudSyncStatus::failed>("failed"),
        field::required<&CloudSyncStatus::permanent>("permanent"),
    };
    return fields;
}

const CodingFields<IntegrationKeyBody>& IntegrationKeyBody::codingFields() {
    static const CodingFields<IntegrationKeyBody> fields{
        field::required<&IntegrationKeyBody::provider>("provider"),
        field::nullable<&IntegrationKeyBody::value>("value"),
    };
    return fields;
}

const CodingFields<NativeCalendar>& NativeCalendar::codingFields() {
    static const CodingFields<NativeCalendar> fields{
        field::required<&NativeCalendar::id>("id"),
        field::required<&NativeCalendar::summary>("summary"),
    };
    return fields;
}

const CodingFields<NativeGoogleCalendars>& NativeGoogleCalendars::codingFields() {
    static const CodingFields<NativeGoogleCalendars> fields{
        field::required<&NativeGoogleCalendars::connected>("connected"),
        field::required<&NativeGoogleCalendars::calendars>("calendars"),
        field::optional<&NativeGoogleCalendars::driveCalendarId>("driveCalendarId"),
    };
    return fields;
}


// Compares totals, so items finished or failed before the start reply are left out. With done
// going from 4 to 9 and failed from 1 to 4, the result is 5 synced and 3 failed. Pending items are
// not part of it; CloudSyncRun::last still holds them.
CloudSyncOutcome CloudSyncOutcome::between(const CloudSyncStatus& first,
                                           const CloudSyncStatus& last) noexcept {
    return {increase(first.done, last.done), increase(first.failed, last.failed)};
}

std::string CloudSyncOutcome::text() const {
    // This test has to come first: with both counts at zero the next line would also match and
    // announce 0 synchronised files. Once the single-sided cases are gone, the last line has both
    // counts above zero, such as "5 gesynchroniseerd, 3 mislukt".
    if (synced == 0 && failed == 0) return "Alles is al gesynchroniseerd";
    if (failed == 0) return std::to_string(synced) + " bestanden gesynchroniseerd";
    if (synced == 0) return "Synchroniseren mislukt (" + std::to_string(failed) + " fouten)";
    return std::to_string(synced) + " gesynchroniseerd, " + std::to_string(failed) + " mislukt";
}

}  // namespace brevanto
