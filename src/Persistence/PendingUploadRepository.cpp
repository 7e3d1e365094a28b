/*
 * Runs the upload queue as a small state machine over one table. enqueue inserts a wachtend row
 * and claimNext turns one open row into bezig; then complete deletes it, or markFailed makes it
 * fout, which counts as open again. resetInProgress returns bezig rows to wachtend, so it belongs
 * before any claiming starts: a row still being worked on would be offered a second time. Each
 * method does its change in its own write, so two calls in a row are not one transaction. Paths
 * are checked at both ends: enqueue judges the text, complete the real folder.
 */
#include "Persistence/PendingUploadRepository.hpp"

#include <system_error>

#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseError.hpp"
#include "Persistence/Row.hpp"
#include "Support/Calendar.hpp"
#include "Support/UUID.hpp"

namespace brevanto {

namespace fs = std::filesystem;

namespace {

// Sorting by created_at gives oldest first only while the text from formatMoment sorts as time
// does.
constexpr std::string_view kOpenUploadsSQL =
    "SELECT * FROM pending_upload\nWHERE status IN ('wachtend', 'fout')\nORDER BY created_at";
// Must name the same statuses as kOpenUploadsSQL, or the observed count and the observed list
// disagree.
constexpr std::string_view kOpenCountSQL = "SELECT COUNT(*) FROM pending_upload\nWHERE status IN ('wachtend', 'fout')";

// One row that fromRow refuses throws out of the loop, so the caller gets no list at all rather
// than a shortened one.
std::vector<PendingUploadRecord> fetchUploads(DatabaseConnection& db, std::string_view sql,
                                              const StatementArguments& arguments = {}) {
    std::vector<PendingUploadRecord> records;
    for (const Row& row : db.fetchAll(sql, arguments)) records.push_back(PendingUploadRecord::fromRow(row));
    return records;
}

}  // namespace

PendingUploadRecord PendingUploadRecord::fromRow(const Row& row) {
    // Returns a reference into the row, so it is used only while the row lives. A missing column
    // and a NULL give different error details.
    auto required = [&](std::string_view column) -> const DatabaseValue& {
        const DatabaseValue* value = row.find(column);
        if (value == nullptr) throw RecordDecodingError(std::string(databaseTableName), std::string(column), "key missing");
        if (value->isNull()) throw RecordDecodingError(std::string(databaseTableName), std::string(column), "NULL");
        return *value;
    };
    // The column finds the value and the key is the field name passed on for decoding, as with
    // "file_name" and "fileName".
    auto text = [&](std::string_view column, std::string_view key) {
        return decodeDatabaseValue<std::string>(required(column), databaseTableName, key);
    };
    PendingUploadRecord record;
    record.id = text("id", "id");
    record.fileName = text("file_name", "fileName");
    record.mimeType = text("mime_type", "mimeType");
    record.source = text("source", "source");
    record.relativePath = text("relative_path", "relativePath");
    record.idempotencyKey = text("idempotency_key", "idempotencyKey");
    const std::string status = text("status", "status");
    // A text outside the four cases throws instead of leaving the default wachtend, which would
    // present an unknown state as a waiting file.
    const auto parsed = fromRaw<Status>(status);
    if (!parsed) throw RecordDecodingError(std::string(databaseTableName), "status", "unknown value \"" + status + "\"");
    record.status = *parsed;
    record.attempts = decodeDatabaseValue<std::int64_t>(required("attempts"), databaseTableName, "attempts");
    record.submitDone = decodeDatabaseValue<bool>(required("submit_done"), databaseTableName, "submitDone");
    record.createdAt = text("created_at", "createdAt");
    // The one column read without required(): it is NULL until a first failure has been recorded.
    record.lastError = row.get<std::optional<std::string>>("last_error");
    return record;
}

PendingUploadError::PendingUploadError(Case errorCase, std::string detail)
    : std::runtime_error(std::move(detail)), case_(errorCase) {}

// Only the address of the clock is kept, so the clock must outlive the repository.
PendingUploadRepository::PendingUploadRepository(AppDatabase database, fs::path uploadFolder, const Clock& clock)
    : database_(std::move(database)), uploadFolder_(std::move(uploadFolder)), clock_(&clock) {}

bool PendingUploadRepository::isBareFileName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    // The explicit length 3 keeps the NUL in the searched set; built from the literal alone, the
    // view would end before it.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
    // Refuses ".." anywhere, so "scan.pdf" passes but "scan..pdf" does not.
    return name.find("..") == std::string_view::npos;
}

bool PendingUploadRepository::isStagedRelativePath(std::string_view relativePath) {
    // The folder name has 14 characters, so "PendingUploads/" (15) is refused and
    // "PendingUploads/a" (16) is the shortest path that passes. This also keeps the index and both
    // substr calls below within range.
    if (relativePath.size() <= kFolderName.size() + 1) return false;
    if (relativePath.substr(0, kFolderName.size()) != kFolderName || relativePath[kFolderName.size()] != '/')
        return false;
    return isBareFileName(relativePath.substr(kFolderName.size() + 1));
}

std::optional<fs::path> PendingUploadRepository::stagedFileLocation(const PendingUploadRecord& record) const {
    // The form is tested again because a record can be filled by hand or from a row; a shorter
    // path would make substr throw. Whether the file exists is not looked at.
    if (!isStagedRelativePath(record.relativePath)) return std::nullopt;
    return uploadFolder_ / std::string(record.relativePath.substr(kFolderName.size() + 1));
}

// Compares the file's parent folder, not the file, so a file in a subfolder is refused and a link
// is judged by where it lies, not by its target. Every filesystem error counts as "not inside".
bool PendingUploadRepository::liesInUploadFolder(const fs::path& file) const {
    if (!file.has_filename() || !isBareFileName(file.filename().string())) return false;
    std::error_code error;
    // Both sides are made absolute first, as weakly_canonical can leave a path relative when none
    // of it exists. It also accepts a folder that is not there yet.
    const fs::path folderPath = fs::absolute(uploadFolder_, error);
    if (error) return false;
    const fs::path folder = fs::weakly_canonical(folderPath, error);
    if (error) return false;
    const fs::path filePath = fs::absolute(file, error);
    if (error) return false;
    const fs::path parent = fs::weakly_canonical(filePath.parent_path(), error);
    if (error) return false;
    return parent == folder;
}

std::optional<PendingUploadRecord> PendingUploadRepository::enqueue(const std::string& fileName,
                                                                    const std::string& mimeType,
                                                                    const std::string& source,
                                                                    const std::string& relativePath,
                                                                    const std::string& idempotencyKey) const {
    if (!isStagedRelativePath(relativePath)) {
        throw PendingUploadError(PendingUploadError::Case::invalidRelativePath,
                                 "Upload refused: the staged file must be a bare name in \"PendingUploads/\"");
    }
    // This read and the insert below are separate transactions; the check spares the common repeat
    // an error, but does not reserve the key.
    const auto existing = database_.read([&](DatabaseConnection& db) {
        return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM pending_upload WHERE idempotency_key = ?",
                                           {idempotencyKey})
            .value_or(0);
    });
    // A failed or running row blocks its key too. Once complete has deleted the row, the same key
    // can be queued again.
    if (existing >= 1) return std::nullopt;

    PendingUploadRecord record;
    record.id = makeUUID();
    record.fileName = fileName;
    record.mimeType = mimeType;
    record.source = source;
    record.relativePath = relativePath;
    record.idempotencyKey = idempotencyKey;
    record.status = PendingUploadRecord::Status::wachtend;
    record.attempts = 0;
    record.submitDone = false;
    record.createdAt = formatMoment(clock_->now());
    database_.write([&](DatabaseConnection& db) {
        db.execute(
            "INSERT INTO pending_upload (id, file_name, mime_type, source, relative_path, idempotency_key, status, "
            "attempts, submit_done, created_at, last_error) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {record.id, record.fileName, record.mimeType, record.source, record.relativePath, record.idempotencyKey,
             raw(record.status), record.attempts, record.submitDone, record.createdAt, record.lastError});
    });
    return record;
}

std::vector<PendingUploadRecord> PendingUploadRepository::openUploads() const {
    return database_.read([](DatabaseConnection& db) { return fetchUploads(db, kOpenUploadsSQL); });
}

DatabaseObservation<std::vector<PendingUploadRecord>> PendingUploadRepository::observeOpenUploads() const {
    return database_.observe<std::vector<PendingUploadRecord>>(
        [](DatabaseConnection& db) { return fetchUploads(db, kOpenUploadsSQL); });
}

DatabaseObservation<std::int64_t> PendingUploadRepository::observeOpenCount() const {
    // Counts without decoding, so a row that would make the list throw is still counted here.
    return database_.observe<std::int64_t>(
        [](DatabaseConnection& db) { return db.fetchValue<std::int64_t>(kOpenCountSQL).value_or(0); });
}

std::optional<PendingUploadRecord> PendingUploadRepository::claimNext() const {
    return database_.write([](DatabaseConnection& db) -> std::optional<PendingUploadRecord> {
        // The CASE ranks status before age: a wachtend row of 10:00 goes before a fout row of
        // 09:00. Attempts are not limited, so a fout row is offered again whenever no wachtend row
        // remains.
        auto row = db.fetchOne(
            "SELECT * FROM pending_upload\nWHERE status IN ('wachtend', 'fout')\n"
            "ORDER BY CASE status WHEN 'wachtend' THEN 0 ELSE 1 END, created_at\nLIMIT 1");
        if (!row) return std::nullopt;
        // Decoded before the update, so an unreadable row throws before its status is touched.
        auto record = PendingUploadRecord::fromRow(*row);
        db.execute("UPDATE pending_upload SET status = 'bezig' WHERE id = ?", {record.id});
        // The record was read before the update and still holds the old status.
        record.status = PendingUploadRecord::Status::bezig;
        return record;
    });
}

void PendingUploadRepository::complete(const std::string& id, const std::optional<fs::path>& stagedFile) const {
    if (stagedFile && !liesInUploadFolder(*stagedFile)) {
        throw PendingUploadError(PendingUploadError::Case::outsideUploadFolder,
                                 "Upload file refused: it does not lie in the upload folder");
    }
    // The row goes first: an interruption between the two steps leaves a stray file, not a row
    // whose file is gone. An unknown id deletes nothing, yet the file is still removed.
    database_.write([&](DatabaseConnection& db) { db.execute("DELETE FROM pending_upload WHERE id = ?", {id}); });
    if (stagedFile) {
        std::error_code ignored;
        fs::remove(*stagedFile, ignored);
    }
}

// The increment is done in SQL, so the caller needs no current count. submit_done keeps its value,
// so a retry can see that the submit step was already done.
void PendingUploadRepository::markFailed(const std::string& id, const std::string& message) const {
    database_.write([&](DatabaseConnection& db) {
        db.execute(
            "UPDATE pending_upload\nSET attempts = attempts + 1,\n    last_error = ?,\n    status = 'fout'\nWHERE id = ?",
            {message, id});
    });
}

// Sets only the flag; the status stays as it is, so the row still needs complete or markFailed.
void PendingUploadRepository::markSubmitted(const std::string& id) const {
    database_.write(
        [&](DatabaseConnection& db) { db.execute("UPDATE pending_upload SET submit_done = 1 WHERE id = ?", {id}); });
}

void PendingUploadRepository::resetInProgress() const {
    database_.write([](DatabaseConnection& db) {
        // Attempts, last_error and submit_done are kept, so a resumed row carries on with its
        // history.
        db.execute("UPDATE pending_upload SET status = 'wachtend' WHERE status = 'bezig'");
    });
}

}  // namespace brevanto
