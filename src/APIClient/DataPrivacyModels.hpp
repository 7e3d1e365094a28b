#pragma once

// The data pane's replies: the result of importing a backup bundle
// ("api/native/v1/data/import") and the storage and record statistics
// ("api/native/v1/data-stats"), with the texts the pane builds from them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

struct NativeImportResult {
    // What the bundle says about itself; every member optional, so {} is valid.
    struct Manifest {
        std::optional<std::string> orgName{};
        std::optional<std::string> schemaVersion{};
        std::optional<std::string> appVersion{};
        std::optional<bool> isEncrypted{};

        static const CodingFields<Manifest>& codingFields();
        friend bool operator==(const Manifest&, const Manifest&) = default;
    };

    // The bundle's versions against those of the service that imported it.
    struct Versions {
        std::string bundleApp{};
        std::string runtimeApp{};
        std::string bundleSchema{};
        std::string runtimeSchema{};

        static const CodingFields<Versions>& codingFields();
        friend bool operator==(const Versions&, const Versions&) = default;
    };

    // What the import did.
    struct Outcome {
        std::int64_t rowsInserted = 0;
        std::int64_t assetsRestored = 0;
        std::vector<std::string> warnings{};
        std::optional<Versions> versions{};

        static const CodingFields<Outcome>& codingFields();
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    bool ok = false;
    std::optional<Manifest> manifest{};
    std::optional<Outcome> result{};

    static const CodingFields<NativeImportResult>& codingFields();
    friend bool operator==(const NativeImportResult&, const NativeImportResult&) = default;
};

struct NativeDataStats {
    struct Storage {
        // Bytes per storage category; the keys are the categories' storage prefixes.
        struct ByPrefix {
            std::int64_t mirabo = 0;
            std::int64_t invoices = 0;
            std::int64_t logos = 0;
            std::int64_t fonts = 0;

            static const CodingFields<ByPrefix>& codingFields();
            friend bool operator==(const ByPrefix&, const ByPrefix&) = default;
        };

        std::int64_t total = 0;  // bytes, as the server counts them (not recomputed)
        ByPrefix byPrefix{};

        static const CodingFields<Storage>& codingFields();
        friend bool operator==(const Storage&, const Storage&) = default;
    };

    struct Records {
        std::int64_t invoices = 0;
        std::int64_t contacts = 0;
        std::int64_t transactions = 0;
        std::int64_t total = 0;

        static const CodingFields<Records>& codingFields();
        friend bool operator==(const Records&, const Records&) = default;
    };

    Storage storage{};
    Records records{};

    static const CodingFields<NativeDataStats>& codingFields();
    friend bool operator==(const NativeDataStats&, const NativeDataStats&) = default;
};

namespace DataTexts {

inline constexpr std::string_view storageTitle = "Opslag";
inline constexpr std::string_view storageExplanation =
    "Hoeveelheid bestanden per categorie binnen je organisatie.";
inline constexpr std::string_view storageTotalLabel = "Som van alle categorieën";
inline constexpr std::string_view miraboLabel = "Inkomende facturen";
inline constexpr std::string_view invoicePdfsLabel = "Verzonden PDFs";
inline constexpr std::string_view logosLabel = "Bedrijfslogo's";
inline constexpr std::string_view fontsLabel = "Eigen fonts";
inline constexpr std::string_view recordsTitle = "Records";
inline constexpr std::string_view recordsExplanation = "Aantal opgeslagen items in je database.";
inline constexpr std::string_view invoicesLabel = "Facturen";
inline constexpr std::string_view contactsLabel = "Klanten";
inline constexpr std::string_view transactionsLabel = "Transacties";
inline constexpr std::string_view recordsTotalLabel = "Totaal records";
inline constexpr std::string_view recordsTotalExplanation = "Som van bovenstaande";
inline constexpr std::string_view loadFailed = "Laden is niet gelukt. Controleer je verbinding.";

// The import report lists at most this many warnings.
inline constexpr std::size_t shownWarningLimit = 20;

// A byte count in steps of 1024, each step tested on the unrounded quotient:
// "1023 B", "1.5 KB", "1024.0 KB" (1048575), "2.0 MB", "1.25 GB"; always a point.
[[nodiscard]] std::string formatBytes(std::int64_t bytes);

// "120 rijen ingelezen, 4 bestanden hersteld."
[[nodiscard]] std::string importCountsLine(const NativeImportResult::Outcome& outcome);
// "1.4.0 → 1.5.0, schema 12 → 13"
[[nodiscard]] std::string importVersionsLine(const NativeImportResult::Versions& versions);
// "3 waarschuwing(en)"
[[nodiscard]] std::string importWarningsLine(const NativeImportResult::Outcome& outcome);
// The warnings the report lists: the first shownWarningLimit, in the server's order.
[[nodiscard]] std::vector<std::string> shownWarnings(const NativeImportResult::Outcome& outcome);

}  // namespace DataTexts

}  // namespace brevanto
