#pragma once
// The server's PDF of one quote, with a cache on disk: the last download of
// every quote lies in "<data>/proposal-pdf-cache/<id>.pdf" and its entity tag
// in the preferences under "nl.brevanto.proposalPdfETag.<id>". A visit shows
// the cached copy at once, asks the server with the tag (a 304 keeps what is
// shown), and still shows the copy offline. Once there is a PDF, an export
// copy "offerte-<id>.pdf" waits in an owner-only temporary folder for
// "Opslaan als…" and "Openen"; it is removed with the sheet.
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "App/BackgroundWork.hpp"
#include "Screens/Quotes/QuotesEnvironment.hpp"

namespace brevanto {

class Preferences;

class ProposalPdfModel final : public QObject {
    Q_OBJECT
public:
    static inline const QString offlineText =
        QStringLiteral("Nog niet gedownload — verbind met internet om de PDF te laden.");
    static inline const QString failedText = QStringLiteral("De PDF kon niet worden geladen.");

    ProposalPdfModel(QuotesEnvironment environment, std::string proposalId, std::string proposalTitle,
                     QObject* parent = nullptr);
    ~ProposalPdfModel() override;

    // The cache file of a quote; none for an id that is not a UUID, since the
    // id comes from the server and names a file.
    [[nodiscard]] static std::optional<std::filesystem::path> cachePath(const std::filesystem::path& dataFolder,
                                                                       const std::string& proposalId);
    [[nodiscard]] static std::string etagKey(const std::string& proposalId);
    [[nodiscard]] static bool isUUID(const std::string& text);

    // Reads the cache, then asks the server. Runs once per model.
    void load();

    [[nodiscard]] bool isLoading() const { return loading_; }
    [[nodiscard]] const std::optional<QByteArray>& pdfData() const { return pdfData_; }
    [[nodiscard]] const std::optional<QString>& loadError() const { return loadError_; }
    [[nodiscard]] const std::string& proposalTitle() const { return proposalTitle_; }
    // The export copy, once prepared.
    [[nodiscard]] std::optional<QString> exportFile() const;
    [[nodiscard]] QString suggestedSaveName() const;
    // Copies the export file to `target` (replacing it); false when that failed.
    std::optional<QString> saveCopy(const QString& target) const;
    // Removes the export folder (the sheet closes).
    void cleanupExport();

signals:
    void changed();

private:
    void prepareExport(const QByteArray& bytes);
    void received(const std::optional<std::string>& data, const std::optional<std::string>& entityTag);

    QuotesEnvironment environment_;
    std::string proposalId_;
    std::string proposalTitle_;
    std::shared_ptr<Preferences> preferences_;
    std::optional<std::filesystem::path> cacheFile_;
    bool started_ = false;
    bool loading_ = true;
    std::optional<QByteArray> pdfData_;
    std::optional<QString> loadError_;
    std::unique_ptr<QTemporaryDir> exportFolder_;
    std::optional<QString> exportFile_;
    BackgroundWork work_;
};

}  // namespace brevanto
