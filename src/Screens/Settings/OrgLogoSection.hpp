#pragma once
// The organisation's logo in the details form: a preview box (the stored logo
// fetched with the user's authorisation, or the bytes just uploaded), the
// "Bestand" button that uploads one PNG, JPEG, WebP or SVG file at once, and
// the per-device choice ("bv-logo-invert") to draw the preview inverted while
// the appearance is dark. Nothing is written to the database: the new paths
// arrive with the sync the upload asks for.
#include "Support/LatestOnly.hpp"
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "App/BackgroundWork.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"

class QAbstractButton;
class QSettings;

namespace brevanto {

namespace ui {
class ActivitySpinner;
class BrevantoButton;
class SettingsToggleRow;
class TokenLabel;
}  // namespace ui

inline constexpr qint64 kLogoSvgMaxBytes = 512'000;
inline constexpr qint64 kLogoImageMaxBytes = 2'097'152;
inline const QString kLogoInvertKey = QStringLiteral("bv-logo-invert");

// How a picked file goes to the server, decided by its extension alone.
struct LogoUpload {
    std::string fileName;
    std::string contentType;
    bool svg = false;
    qint64 maxBytes = kLogoImageMaxBytes;
    QString tooLarge;
    friend bool operator==(const LogoUpload&, const LogoUpload&) = default;
};
LogoUpload logoUploadFor(const QString& filePath);

// A logo's bytes as a picture: SVG through QtSvg (drawn to fit `bounds`),
// anything else through the image reader. A null image when it is none.
QImage decodeLogo(const QByteArray& bytes, QSize bounds);

// The 96-point box: the logo fitted with 8 points inside, the "Geen logo"
// placeholder, the failure text, or a spinner while it loads; a spinner on
// top while an upload runs.
class LogoPreview final : public QWidget {
public:
    enum class Content { placeholder, loading, failed, image };
    explicit LogoPreview(QWidget* parent = nullptr);
    void display(Content content, const QImage& image = {});
    void setInverted(bool inverted);
    void setBusy(bool busy);
    Content content() const { return content_; }
    bool inverted() const { return inverted_; }
    // The picture as drawn (inverted or not); null without one.
    QImage drawnImage() const;
    QSize sizeHint() const override { return {320, 96}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Content content_ = Content::placeholder;
    QImage image_;
    bool inverted_ = false;
    ui::ActivitySpinner* spinner_;
};

class OrgLogoSection final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kOffline = QStringLiteral("Uploaden vereist een internetverbinding.");
    static inline const QString kUnreadable = QStringLiteral("Bestand kon niet worden gelezen.");
    static inline const QString kRateLimited = QStringLiteral("Te veel uploads. Wacht even en probeer opnieuw.");
    static inline const QString kFailed = QStringLiteral("Upload mislukt. Controleer je verbinding en het bestand.");

    // `deviceSettings` holds the inversion choice (the application's settings when null).
    OrgLogoSection(SettingsEnvironment& environment, QSettings* deviceSettings, QWidget* parent = nullptr);
    ~OrgLogoSection() override;

    // The stored logo path of the organisation's settings row (none while there is no row).
    void setLogoPdfPath(const std::optional<std::string>& path);
    const std::optional<std::string>& logoPdfPath() const { return hostPath_; }
    // The file panel's choice; an empty path is no choice.
    void handleImport(const QString& filePath);

    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool isUploading() const { return uploading_; }
    LogoPreview* preview() const { return preview_; }
    QAbstractButton* fileButton() const;
    ui::SettingsToggleRow* invertToggle() const { return invert_; }

signals:
    void changed();

private:
    void choose();
    void upload(const QString& filePath, LogoUpload how);
    void refresh();
    void loadStored(const std::string& path);
    bool invertSetting() const;

    SettingsEnvironment& environment_;
    QSettings* settings_;
    std::unique_ptr<QSettings> ownSettings_;
    LogoPreview* preview_;
    ui::TokenLabel* error_;
    ui::BrevantoButton* button_;
    ui::SettingsToggleRow* invert_;
    std::optional<std::string> hostPath_;
    std::optional<std::string> displayPath_;
    std::optional<QByteArray> localRaster_;
    QImage localImage_;  // localRaster_ decoded once
    std::optional<std::string> loadedPath_;  // the stored path the preview shows or loads
    QImage stored_;
    bool storedFailed_ = false;
    LatestOnly loadSequence_;
    bool uploading_ = false;
    std::optional<QString> errorMessage_;
    BackgroundWork work_;  // file reads and the upload end with the section
};

}  // namespace brevanto
