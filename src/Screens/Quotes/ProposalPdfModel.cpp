/*
 * Loads the PDF of one quote in two stages: first the copy on disk, if there is one, then the
 * server's answer, which replaces it, confirms it or fails. The entity tag in the preferences ties
 * the stages together and must belong to the file in the cache. After the answer, whichever PDF is
 * held is written to a temporary export file, which saveCopy() reads. The changed() signal
 * announces each stage, and load() does its work only once.
 */
#include "Screens/Quotes/ProposalPdfModel.hpp"
#include "UI/UserFileWriter.hpp"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <fstream>
#include <regex>
#include <sstream>

#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/QuoteAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "App/OrgDocumentCache.hpp"
#include "App/Preferences.hpp"

namespace brevanto {

// The last two members are built from environment_ and proposalId_, not from the parameters, which
// have been moved from by then. This depends on the declaration order in the class.
ProposalPdfModel::ProposalPdfModel(QuotesEnvironment environment, std::string proposalId, std::string proposalTitle,
                                   QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      proposalId_(std::move(proposalId)),
      proposalTitle_(std::move(proposalTitle)),
      preferences_(environment_.preferences),
      cacheFile_(cachePath(environment_.dataFolder, proposalId_)) {}

ProposalPdfModel::~ProposalPdfModel() {
    cleanupExport();
}

// Accepts hex groups of 8-4-4-4-12 in either case. An accepted id thus holds no slash or dot and
// stays a single file name in the cache and export paths.
bool ProposalPdfModel::isUUID(const std::string& text) {
    static const std::regex pattern("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$");
    return std::regex_match(text, pattern);
}

std::optional<std::filesystem::path> ProposalPdfModel::cachePath(const std::filesystem::path& dataFolder,
                                                                 const std::string& proposalId) {
    if (!isUUID(proposalId)) return std::nullopt;
    return OrgDocumentCache::proposalPdfFolder(dataFolder) / (proposalId + ".pdf");
}

std::string ProposalPdfModel::etagKey(const std::string& proposalId) {
    return OrgDocumentCache::proposalPdfETagKey(proposalId);
}

void ProposalPdfModel::load() {
    if (started_) return;
    started_ = true;
    // The stored tag names the cached copy: it is sent only when that copy was
    // read, or a 304 would leave a lost or unreadable file without a PDF for good.
    std::optional<std::string> storedTag;
    if (cacheFile_) {
        QFile file(QString::fromStdString(cacheFile_->string()));
        // An empty file counts as no copy, so no tag is sent with the request.
        if (QByteArray bytes; file.open(QIODevice::ReadOnly) && !(bytes = file.readAll()).isEmpty()) {
            pdfData_ = std::move(bytes);
            loading_ = false;
            if (preferences_) storedTag = preferences_->string(etagKey(proposalId_));
            emit changed();
        }
    }
    runApiCall(
        work_, this, clientFrom(environment_.client),
        [id = proposalId_, storedTag](const SyncAPIClient& client, std::stop_token stop) {
            return client.quotes().fetchProposalPDF(id, storedTag, stop);
        },
        [this](std::optional<ConditionalData> reply, std::exception_ptr) {
            // An error text is set only when there is nothing to show. With a cached copy on
            // screen a failed request passes silently, and the export is then made from that copy.
            if (reply) {
                received(reply->data, reply->entityTag);
            } else if (!pdfData_) {
                const bool offline = environment_.isOffline && environment_.isOffline();
                loadError_ = offline ? offlineText : failedText;
            }
            loading_ = false;
            if (pdfData_) prepareExport(*pdfData_);
            emit changed();
        });
}

void ProposalPdfModel::received(const std::optional<std::string>& data, const std::optional<std::string>& entityTag) {
    if (!data) return;  // 304: what is shown stays
    if (cacheFile_) {
        std::error_code ignored;
        std::filesystem::create_directories(cacheFile_->parent_path(), ignored);
        QSaveFile file(QString::fromStdString(cacheFile_->string()));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(data->data(), static_cast<qint64>(data->size()));
            // The new file replaces the old one only at commit(), and the tag is stored only after
            // that succeeds. A failed write so leaves the previous file with its previous tag.
            if (file.commit() && entityTag && preferences_) preferences_->setString(etagKey(proposalId_), *entityTag);
        }
    }
    // Runs whether or not the cache could be written, so a full disk does not keep the download
    // from being shown.
    pdfData_ = QByteArray(data->data(), static_cast<qsizetype>(data->size()));
}

// The members are set only at the end. On an early return exportFile_ stays empty, and the local
// QTemporaryDir removes its folder with whatever was written.
void ProposalPdfModel::prepareExport(const QByteArray& bytes) {
    cleanupExport();
    if (!isUUID(proposalId_)) return;  // the id names the file
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/brevanto-proposal-pdf-XXXXXX"));
    if (!folder->isValid()) return;
    const QString path = folder->filePath(QStringLiteral("offerte-%1.pdf").arg(QString::fromStdString(proposalId_)));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return;
    file.close();
    exportFolder_ = std::move(folder);
    exportFile_ = path;
}

std::optional<QString> ProposalPdfModel::exportFile() const { return exportFile_; }

QString ProposalPdfModel::suggestedSaveName() const {
    // A synced title: one file-name component, without control or direction characters.
    const std::string title = QString::fromStdString(proposalTitle_).trimmed().toStdString();
    return QString::fromStdString(NamedFile::fileNameComponent(title, "offerte")) + QStringLiteral(".pdf");
}

// Without an export copy the result is a message for the user; otherwise the result of
// copyUserFile() is passed on.
std::optional<QString> ProposalPdfModel::saveCopy(const QString& target) const {
    if (!exportFile_ || target.isEmpty()) return QStringLiteral("Er is nog geen PDF om op te slaan. Probeer het opnieuw.");
    return ui::copyUserFile(*exportFile_, target);
}

// Both are reset together so that exportFile_ never names a file in a removed folder. Calling it
// again is harmless.
void ProposalPdfModel::cleanupExport() {
    exportFolder_.reset();  // removes the folder with its file
    exportFile_.reset();
}

}  // namespace brevanto
