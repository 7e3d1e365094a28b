#pragma once
// The local queue of receipt and invoice files that wait for upload to the
// inbox (table pending_upload). The files themselves lie in the upload folder
// ("PendingUploads" in the staging container shared with the share helper);
// a row refers to its file only by the relative path "PendingUploads/<name>".
//
// Those names come from another program, so the queue takes only a relative
// path of exactly that form, with a bare file name (no separator, no "..", no
// NUL, no leading dot), and removes only files that lie directly in the upload
// folder. The table is local only: nothing here touches the outbox.
//
// Every call blocks on the database; run it off the main thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Domain/RawValue.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

template <typename R>
class CodingFields;

class Row;

struct PendingUploadRecord {
    enum class Status { wachtend, bezig, klaar, fout };

    std::string id;
    std::string fileName;
    std::string mimeType;
    std::string source;
    std::string relativePath;
    std::string idempotencyKey;
    Status status = Status::wachtend;
    std::int64_t attempts = 0;
    bool submitDone = false;
    std::string createdAt;
    std::optional<std::string> lastError;

    static constexpr std::string_view databaseTableName = "pending_upload";

    // Decodes a row by column name. Throws RecordDecodingError for a missing or
    // NULL required column and for a status outside the four values.
    static PendingUploadRecord fromRow(const Row& row);
    // The JSON form, with the field names as keys (QueueRecordCoding.cpp).
    static const CodingFields<PendingUploadRecord>& codingFields();

    bool operator==(const PendingUploadRecord&) const = default;
};

template <>
struct RawValues<PendingUploadRecord::Status> {
    static constexpr std::array<RawCase<PendingUploadRecord::Status>, 4> cases{{
        {PendingUploadRecord::Status::wachtend, "wachtend"},
        {PendingUploadRecord::Status::bezig, "bezig"},
        {PendingUploadRecord::Status::klaar, "klaar"},
        {PendingUploadRecord::Status::fout, "fout"},
    }};
};

class PendingUploadError : public std::runtime_error {
public:
    enum class Case {
        // The relative path is not "PendingUploads/<bare file name>".
        invalidRelativePath,
        // A file to remove does not lie directly in the upload folder.
        outsideUploadFolder,
    };
    PendingUploadError(Case errorCase, std::string detail);
    Case errorCase() const { return case_; }

private:
    Case case_;
};

class PendingUploadRepository {
public:
    static constexpr std::string_view kFolderName = "PendingUploads";

    // `uploadFolder`: the folder the staged files lie in (the staging root
    // followed by "PendingUploads"); it need not exist yet.
    PendingUploadRepository(AppDatabase database, std::filesystem::path uploadFolder,
                            const Clock& clock = SystemClock::shared());

    // Queues a file, or returns nothing (writing nothing) when a row with the
    // key exists, whatever its state. Throws PendingUploadError for a relative
    // path of another form before touching the database; a concurrent enqueue
    // of the same key makes the second insert fail with the constraint error.
    std::optional<PendingUploadRecord> enqueue(const std::string& fileName, const std::string& mimeType,
                                               const std::string& source, const std::string& relativePath,
                                               const std::string& idempotencyKey) const;

    // Open rows (wachtend or fout), oldest first.
    std::vector<PendingUploadRecord> openUploads() const;
    DatabaseObservation<std::vector<PendingUploadRecord>> observeOpenUploads() const;
    DatabaseObservation<std::int64_t> observeOpenCount() const;

    // In one write: takes the next open row and marks it bezig. Waiting rows
    // go before failed ones (so one file that always fails blocks nothing
    // behind it), then by creation time. Two concurrent calls never claim the
    // same row. Nothing when no row is open.
    std::optional<PendingUploadRecord> claimNext() const;

    // Deletes the row, then (after the commit) removes `stagedFile` when given;
    // a failed removal is ignored. A file that does not lie directly in the
    // upload folder is refused with PendingUploadError before anything changes.
    void complete(const std::string& id, const std::optional<std::filesystem::path>& stagedFile) const;
    // attempts + 1, last_error = message, status fout.
    void markFailed(const std::string& id, const std::string& message) const;
    void markSubmitted(const std::string& id) const;
    // Every bezig row (left by an interrupted run) becomes wachtend.
    void resetInProgress() const;

    // The staged file of a row: the upload folder followed by the file name of
    // its relative path; nothing when the path is not of the accepted form.
    std::optional<std::filesystem::path> stagedFileLocation(const PendingUploadRecord& record) const;

    // "PendingUploads/" followed by a bare file name.
    static bool isStagedRelativePath(std::string_view relativePath);
    // Not empty, no "/" or "\\", no NUL, no "..", no leading ".".
    static bool isBareFileName(std::string_view name);

    const std::filesystem::path& uploadFolder() const { return uploadFolder_; }

private:
    bool liesInUploadFolder(const std::filesystem::path& file) const;

    AppDatabase database_;
    std::filesystem::path uploadFolder_;
    const Clock* clock_;
};

}  // namespace brevanto
