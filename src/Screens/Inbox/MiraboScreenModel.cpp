#include "Screens/Inbox/MiraboScreenModel.hpp"

#include <QMetaObject>
#include <QPointer>

#include "App/LiveQuery.hpp"
#include "Domain/RawValue.hpp"

namespace brevanto {

struct MiraboScreenModel::Run {
    std::vector<std::filesystem::path> paths;
    std::size_t next = 0;
    std::vector<UploadOutcome> outcomes;
};

MiraboScreenModel::MiraboScreenModel(Dependencies dependencies, InboxFilter filter, QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      clock_(dependencies_.clock ? *dependencies_.clock : SystemClock::shared()),
      filter_(filter) {
    cloud_ = new CloudFolderSync(dependencies_.client, dependencies_.openWebSession, dependencies_.timers, this);
    connect(cloud_, &CloudFolderSync::changed, this, &MiraboScreenModel::statusChanged);
}

MiraboScreenModel::~MiraboScreenModel() {
    delete query_;
    query_ = nullptr;
    work_.cancelAll();
    work_.waitAll();
}

std::string MiraboScreenModel::queryKey() const {
    return std::string(raw(filter_)) + "|" + std::string(raw(category_));
}

void MiraboScreenModel::start() {
    delete query_;
    query_ = nullptr;
    const auto generation = ++queryGeneration_;
    const auto repository = dependencies_.repository ? dependencies_.repository() : std::nullopt;
    const auto filter = filter_;
    const auto category = category_;
    query_ = startLiveQuery<std::vector<IncomingInvoiceRecord>>(
        this, repository, [filter, category](const MiraboRepository& r) { return r.observeInbox(filter, category); },
        [this, generation](std::vector<IncomingInvoiceRecord> rows) {
            if (generation != queryGeneration_) return;  // a query of filters since left
            items_ = std::move(rows);
            emit itemsChanged();
        });
}

void MiraboScreenModel::setFilter(InboxFilter filter) {
    if (filter == filter_) return;
    filter_ = filter;
    emit filterChanged();
    start();
}

void MiraboScreenModel::setCategoryFilter(CategoryFilter category) {
    if (category == category_) return;
    category_ = category;
    emit filterChanged();
    start();
}

void MiraboScreenModel::refresh() {
    if (dependencies_.refresh) dependencies_.refresh();
}

CloudFolderSync::Bar MiraboScreenModel::statusBar() const {
    using Case = MiraboInboxUploadStatus::Case;
    using Bar = CloudFolderSync::Bar;
    switch (uploadStatus_.kind) {
        case Case::idle: return cloud_->bar();
        case Case::uploading: return {Bar::Case::loading, QStringLiteral("Bezig met uploaden…")};
        case Case::success: return {Bar::Case::success, uploadStatus_.message};
        case Case::failure: return {Bar::Case::failure, uploadStatus_.message};
    }
    return {};
}

void MiraboScreenModel::dismissStatusBar() {
    if (uploadStatus_.kind != MiraboInboxUploadStatus::Case::idle) setUploadStatus({});
    else cloud_->dismissBar();
}

void MiraboScreenModel::setUploadStatus(MiraboInboxUploadStatus status) {
    if (status == uploadStatus_) return;
    uploadStatus_ = std::move(status);
    emit statusChanged();
}

void MiraboScreenModel::handleDrop(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::filesystem::path> kept;
    for (const auto& path : paths)
        if (mirabo::isDroppableFile(path)) kept.push_back(path);
    if (kept.empty()) {
        setUploadStatus({MiraboInboxUploadStatus::Case::failure, kNoSupportedFiles});
        return;
    }
    uploadFiles(std::move(kept));
}

void MiraboScreenModel::handleImportResult(const std::vector<std::filesystem::path>& paths, bool failed) {
    if (failed) {
        setUploadStatus({MiraboInboxUploadStatus::Case::failure, kImportFailed});
        return;
    }
    if (paths.empty()) return;
    uploadFiles(paths);
}

void MiraboScreenModel::uploadFiles(std::vector<std::filesystem::path> paths) {
    if (paths.empty()) return;
    auto run = std::make_shared<Run>();
    run->paths = std::move(paths);
    setUploadStatus({MiraboInboxUploadStatus::Case::uploading, {}});
    uploadNext(std::move(run));
}

void MiraboScreenModel::uploadNext(std::shared_ptr<Run> run) {
    if (run->next >= run->paths.size()) {
        setUploadStatus({MiraboInboxUploadStatus::Case::success,
                         mirabo::uploadSummary(run->paths.size(), run->outcomes)});
        return;
    }
    const auto path = run->paths[run->next];
    const TimePoint now = clock_.now();
    QPointer<MiraboScreenModel> self(this);
    // Reading is blocking (a slow disk, a network mount): on a worker.
    work_.start([self, path, now, run](std::stop_token stop) {
        std::optional<mirabo::ReceiptFile> file;
        std::exception_ptr error;
        try {
            file = mirabo::readReceiptFile(path, now);
        } catch (...) {
            error = std::current_exception();
        }
        if (stop.stop_requested() || !self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, run, file = std::move(file), error]() mutable {
                if (!self) return;
                if (!file) {
                    self->setUploadStatus({MiraboInboxUploadStatus::Case::failure, mirabo::uploadFailureText(error)});
                    return;
                }
                if (!self->dependencies_.upload) {
                    self->setUploadStatus({MiraboInboxUploadStatus::Case::failure, mirabo::uploadFailureText({})});
                    return;
                }
                self->dependencies_.upload(
                    std::move(file->bytes), std::move(file->fileName), std::move(file->mimeType), "file",
                    [self, run](std::optional<UploadOutcome> outcome, std::exception_ptr failure) {
                        if (!self) return;
                        if (!outcome) {
                            self->setUploadStatus(
                                {MiraboInboxUploadStatus::Case::failure, mirabo::uploadFailureText(failure)});
                            return;
                        }
                        run->outcomes.push_back(*outcome);
                        ++run->next;
                        self->uploadNext(run);
                    });
            },
            Qt::QueuedConnection);
    });
}

}  // namespace brevanto
