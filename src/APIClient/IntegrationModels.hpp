#pragma once

// Which outside services the organisation has linked ("api/native/v1/integrations"),
// the counters of the inbox assistant's cloud-folder sync, the Google calendars,
// and the body that stores a service key.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

struct NativeIntegrationStatus {
    // An account linked by signing in at the provider (Google, Dropbox).
    struct OAuth {
        bool connected = false;
        bool tokenExpired = false;
        std::optional<std::string> email{};
        bool autoUpload = false;
        std::string folderTemplate{};

        static const CodingFields<OAuth>& codingFields();
        friend bool operator==(const OAuth&, const OAuth&) = default;
    };

    // The bunq bank link; a status of "error" means the link failed.
    struct Bunq {
        bool connected = false;
        std::optional<std::string> status{};
        std::optional<std::string> userName{};

        [[nodiscard]] bool failed() const noexcept { return status == "error"; }

        static const CodingFields<Bunq>& codingFields();
        friend bool operator==(const Bunq&, const Bunq&) = default;
    };

    // Folder patterns under which the inbox assistant files receipts, per category.
    struct MiraboFolders {
        std::string zakelijk{};
        std::string prive{};
        std::string gemengd{};

        static const CodingFields<MiraboFolders>& codingFields();
        friend bool operator==(const MiraboFolders&, const MiraboFolders&) = default;
    };

    OAuth google{};
    OAuth dropbox{};
    Bunq bunq{};
    MiraboFolders miraboFolders{};
    bool mollieConfigured = false;
    bool resendConfigured = false;
    bool postcodeConfigured = false;
    bool anthropicConfigured = false;

    static const CodingFields<NativeIntegrationStatus>& codingFields();
    friend bool operator==(const NativeIntegrationStatus&, const NativeIntegrationStatus&) = default;
};

// Counters of the sync of invoices and receipts to the linked cloud folder.
struct CloudSyncStatus {
    std::int64_t pending = 0;
    std::int64_t done = 0;
    std::int64_t failed = 0;
    std::int64_t permanent = 0;

    static const CodingFields<CloudSyncStatus>& codingFields();
    friend bool operator==(const CloudSyncStatus&, const CloudSyncStatus&) = default;
};

// What one cloud sync run achieved, from the status at its start and at its end.
struct CloudSyncOutcome {
    std::int64_t synced = 0;  // new successes, never below zero
    std::int64_t failed = 0;  // new failures, never below zero

    [[nodiscard]] static CloudSyncOutcome between(const CloudSyncStatus& first,
                                                  const CloudSyncStatus& last) noexcept;
    // "Alles is al gesynchroniseerd", "5 bestanden gesynchroniseerd",
    // "Synchroniseren mislukt (3 fouten)" or "2 gesynchroniseerd, 1 mislukt".
    [[nodiscard]] std::string text() const;

    friend bool operator==(const CloudSyncOutcome&, const CloudSyncOutcome&) = default;
};

// The body that stores (or, with no value, removes) a service key. "value" is always
// written: null when the body holds no key.
struct IntegrationKeyBody {
    std::string provider{};  // such as "mollie"
    std::optional<std::string> value{};

    static const CodingFields<IntegrationKeyBody>& codingFields();
    friend bool operator==(const IntegrationKeyBody&, const IntegrationKeyBody&) = default;
};

// One Google calendar; identified by id.
struct NativeCalendar {
    std::string id{};
    std::string summary{};

    [[nodiscard]] const std::string& identity() const noexcept { return id; }

    static const CodingFields<NativeCalendar>& codingFields();
    friend bool operator==(const NativeCalendar&, const NativeCalendar&) = default;
};

struct NativeGoogleCalendars {
    bool connected = false;
    std::vector<NativeCalendar> calendars{};
    std::optional<std::string> driveCalendarId{};

    static const CodingFields<NativeGoogleCalendars>& codingFields();
    friend bool operator==(const NativeGoogleCalendars&, const NativeGoogleCalendars&) = default;
};

// Texts of the integration screens that belong to these records.
namespace IntegrationTexts {
inline constexpr std::string_view mollieProvider = "mollie";
inline constexpr std::string_view googleTitle = "Gmail, Google Drive en Agenda";
inline constexpr std::string_view connected = "Verbonden";
inline constexpr std::string_view expired = "Verlopen";
inline constexpr std::string_view reconnect = "Opnieuw verbinden";
inline constexpr std::string_view autoUploadOn = "Automatische synchronisatie staat aan";
inline constexpr std::string_view autoUploadOff = "Automatische synchronisatie staat uit";
inline constexpr std::string_view folderTemplateLabel = "Mapstructuur";
inline constexpr std::string_view receiptFoldersLabel = "Mapstructuur bonnen";
inline constexpr std::string_view zakelijkFolderLabel = "Zakelijk map";
inline constexpr std::string_view priveFolderLabel = "Prive map";
inline constexpr std::string_view gemengdFolderLabel = "Gemengd map";
inline constexpr std::string_view bunqFailed = "Verbinding mislukt. Voer je API key opnieuw in.";
inline constexpr std::string_view bunqLinkedPrefix = "Bunq gekoppeld: ";
inline constexpr std::string_view notConfigured = "Niet geconfigureerd";
inline constexpr std::string_view loadFailed = "Laden is niet gelukt. Controleer je verbinding.";
// Variables of an invoice folder pattern; the receipt patterns know the first six.
inline constexpr std::string_view folderVariables[] = {
    "{jaar}", "{kwartaal}", "{maand}", "{maandnaam}", "{weeknummer}", "{periode}", "{klantnaam}",
    "{factuurnummer}"};
}  // namespace IntegrationTexts


struct CloudSyncRun {
    static constexpr std::chrono::seconds statusInterval{2};
    static constexpr std::int64_t maximumStatusCalls = 30;

    CloudSyncStatus first;  // the reply of the start
    CloudSyncStatus last;   // the latest status; may still have pending items
    std::int64_t statusCalls = 0;

    CloudSyncOutcome outcome() const { return CloudSyncOutcome::between(first, last); }
};

}  // namespace brevanto
