#pragma once
// The state of the receipt inbox list: the status tab and category, the rows
// of the live query, the upload of picked and dropped files and the state of
// the bar under the list, and the cloud folder (CloudFolderSync).
//
// Rows come from the database on a worker and replace `items` whole; a
// change of filter restarts the query, and the old rows stay until the new
// ones arrive. A file is read on a worker (regular files only, the size
// checked first) and handed to the environment's receipt upload; one file at
// a time, the next after the previous upload returned.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/BackgroundWork.hpp"
#include "App/CloudFolderSync.hpp"
#include "App/Preferences.hpp"
#include "App/ReceiptUploader.hpp"
#include "Persistence/MiraboRepository.hpp"
#include "Screens/Inbox/InboxEnvironment.hpp"
#include "Screens/Inbox/MiraboUpload.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

template <typename T>
class LiveQuery;

struct MiraboInboxUploadStatus {
    // warning: the run ended, but a file was left out or a receipt waits for a connection.
    enum class Case { idle, uploading, success, failure, warning };
    Case kind = Case::idle;
    QString message;
    bool operator==(const MiraboInboxUploadStatus&) const = default;
};

struct ScreenContext;

// The session's upload of picked and dropped receipt files: one file at a
// time, the next after the previous upload returned, whether or not the inbox
// is still shown (a screen opened later shows where it stands). A file that
// cannot be taken (unreadable, empty, over 25 MB) or that the server refuses
// is skipped with its name; the rest still go.
class MiraboUploadRun : public QObject {
    Q_OBJECT
public:
    using UploadDone = std::function<void(std::optional<UploadOutcome>, std::exception_ptr)>;
    using Upload = std::function<void(std::string data, std::string fileName, std::string mimeType,
                                      std::string source, UploadDone done)>;

    MiraboUploadRun(Upload upload, BackgroundWork& work, const Clock& clock, QObject* parent = nullptr);
    // The session's run: a child of the environment, made on first use.
    static MiraboUploadRun* of(ScreenContext& context);

    // Adds the files to the run (starting it when none runs).
    void add(std::vector<std::filesystem::path> paths);
    const MiraboInboxUploadStatus& status() const { return status_; }
    bool isRunning() const { return running_; }
    void setStatus(MiraboInboxUploadStatus status);
    // The session ended (sign-out, another organisation): the files not yet
    // sent are dropped, with the number in the notice; nothing of the run
    // reaches the next session.
    void abandon(const std::function<void(const QString&)>& notice = {});
    // Keeps the files of a run not yet sent under `key` of `preferences`, so
    // that after the program was killed midway the next run can say which
    // ones never went. Set before the first add.
    void keepJournal(std::shared_ptr<Preferences> preferences, std::string key);
    // The files a run left unsent when the program ended before it did
    // (read once, then forgotten); the status names them.
    QStringList takeUnsentFromLastTime();
    static inline const std::string kJournalKey = "nl.brevanto.miraboUploadRun.unsent";

signals:
    void statusChanged();
    // The run ended; `message` is what the bar says.
    void finished(const QString& message, bool failed);

private:
    void next();
    QString progressText() const;
    void fileEnded(const std::filesystem::path& path, std::optional<UploadOutcome> outcome, std::exception_ptr error);

    void writeJournal();

    Upload upload_;
    std::shared_ptr<Preferences> journal_;
    std::string journalKey_;
    BackgroundWork& work_;
    const Clock& clock_;
    std::vector<std::filesystem::path> paths_;
    std::size_t next_ = 0;
    std::vector<UploadOutcome> outcomes_;
    QStringList skipped_;
    QString lastFailure_;
    LatestOnly generation_;
    bool running_ = false;
    MiraboInboxUploadStatus status_;
};

// The session's cloud folder: a child of the environment, made on first use,
// its changes on the session's workers; a new session starts with none of
// the old one's state.
CloudFolderSync* sessionCloudFolder(ScreenContext& context);

class MiraboScreenModel : public QObject {
    Q_OBJECT
public:
    using InboxFilter = MiraboRepository::InboxFilter;
    using CategoryFilter = MiraboRepository::CategoryFilter;
    using UploadDone = InboxEnvironment::UploadDone;
    using Upload = InboxEnvironment::Upload;

    static inline const QString kNoSupportedFiles =
        QStringLiteral("Geen ondersteunde bestanden (gebruik PDF, JPEG, PNG of HEIC).");
    static inline const QString kImportFailed = QStringLiteral("Het bestand kon niet worden geopend.");

    MiraboScreenModel(InboxEnvironment environment, InboxFilter filter, QObject* parent = nullptr);
    ~MiraboScreenModel() override;

    InboxFilter filter() const { return filter_; }
    CategoryFilter categoryFilter() const { return category_; }
    // "nieuw|zakelijk": the key the live query runs under.
    std::string queryKey() const;
    const std::vector<IncomingInvoiceRecord>& items() const { return items_; }
    const MiraboInboxUploadStatus& uploadStatus() const { return uploadStatus_; }
    bool isUploading() const { return uploadStatus_.kind == MiraboInboxUploadStatus::Case::uploading; }
    CloudFolderSync& cloud() { return *cloud_; }
    const CloudFolderSync& cloud() const { return *cloud_; }
    TimePoint now() const { return clock_.now(); }

    // The bottom bar: the upload's state, else the cloud folder's.
    CloudFolderSync::Bar statusBar() const;
    // The bar's "Sluiten": the upload result first, then the cloud folder's.
    void dismissStatusBar();

    // Starts the live query (again) for the current filters.
    void start();
    void setFilter(InboxFilter filter);
    void setCategoryFilter(CategoryFilter category);
    void refresh();

    // Files dropped on the list (only while it shows rows): the supported ones
    // are uploaded, in the dropped order.
    void handleDrop(const std::vector<std::filesystem::path>& paths);
    // The file dialog's answer; `failed` when the dialog reported an error.
    void handleImportResult(const std::vector<std::filesystem::path>& paths, bool failed = false);
    void uploadFiles(std::vector<std::filesystem::path> paths);

signals:
    void itemsChanged();
    void filterChanged();
    void statusChanged();

private:
    void setUploadStatus(MiraboInboxUploadStatus status);

    InboxEnvironment environment_;
    const Clock& clock_;
    InboxFilter filter_;
    CategoryFilter category_ = CategoryFilter::alle;
    std::vector<IncomingInvoiceRecord> items_;
    MiraboInboxUploadStatus uploadStatus_;
    CloudFolderSync* cloud_;
    LiveQuery<std::vector<IncomingInvoiceRecord>>* query_ = nullptr;
    LatestOnly queryGeneration_;
    BackgroundWork work_;
    QPointer<MiraboUploadRun> uploads_;
};

}  // namespace brevanto
