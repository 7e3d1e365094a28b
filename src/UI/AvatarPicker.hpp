#pragma once
// Pictures of customers, contact persons and users.
//
// AuthorizedAvatar: the initials avatar with the picture at an address laid
// over it once it has been fetched (through the fetch function the owner
// hands in, which carries the user's authorisation to the service's own
// server) and decoded; the initials stay while it loads and on any failure.
//
// AvatarPicker: the same circle with a camera badge; a click opens the file
// panel (PNG, JPEG, WebP, any image), the chosen picture is reduced by
// prepareAvatarImage, shown at once as a local preview and handed to the
// owner through `picked`. The owner uploads it, and drops the preview with
// clearPreview when the upload failed.
#include "Support/LatestOnly.hpp"
#include <QAbstractButton>
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brevanto::ui {

class Avatar;
class FileDialogs;

// Fetches the bytes at an address; `done` runs on the main thread (only
// while `context` lives) with the body, or nothing on any failure.
using AvatarFetch =
    std::function<void(const QUrl& url, QObject* context, std::function<void(std::optional<QByteArray>)> done)>;
// Reads a file the user picked, off the main thread and with a size cap, and
// runs `step` over its bytes on the same worker; `done` runs on the main
// thread (only while `context` lives) with what `step` returned, or nothing
// when the file could not or may not be read or the step gave nothing.
using PickedFileRead = std::function<void(const QString& path, QObject* context,
                                          std::function<std::optional<QByteArray>(const QByteArray&)> step,
                                          std::function<void(std::optional<QByteArray>)> done)>;

struct PreparedAvatar {
    QByteArray data;
    QString mimeType;  // "image/png" or "image/jpeg"
};

inline constexpr int kAvatarMaxPixels = 512;
inline constexpr qsizetype kAvatarMaxBytes = 1'800'000;

// Decodes a picked file (orientation applied, within a memory limit),
// reduces it to at most 512 pixels on its longer side and encodes it: PNG
// when it has an alpha channel and the PNG fits in 1,800,000 bytes, else
// JPEG at the first of the qualities 0.85, 0.7, 0.55, 0.4 that fits, else at
// 0.3 whatever its size. Nothing when the bytes are no picture.
// Safe on any thread (the picker runs it on the worker that reads the file).
std::optional<PreparedAvatar> prepareAvatarImage(const QByteArray& bytes);
// The type of a picture prepareAvatarImage made: "image/png" for a PNG, else "image/jpeg".
QString preparedAvatarMimeType(const QByteArray& prepared);
// One picture in `format` ("png", "jpeg"); quality 0-100 unless lossless.
std::optional<QByteArray> encodeImage(const QImage& image, const char* format, int quality, bool lossless);

class AuthorizedAvatar : public QWidget {
    Q_OBJECT
public:
    AuthorizedAvatar(const QString& name, const std::optional<QUrl>& url, const std::optional<QString>& email,
                     int size, bool inverted, AvatarFetch fetch, QWidget* parent = nullptr);

    // A changed address shows the initials at once and loads the new picture.
    void setUrl(const std::optional<QUrl>& url);
    void setName(const QString& name);
    void setInverted(bool inverted);
    // Shows `image` over the initials (a local preview), or the fetched picture again.
    void setOverride(const std::optional<QImage>& image);
    bool showsPicture() const;
    Avatar* avatar() const { return avatar_; }
    const std::optional<QUrl>& url() const { return url_; }

    QSize sizeHint() const override { return {size_, size_}; }

private:
    void load();

    Avatar* avatar_;
    std::optional<QUrl> url_;
    int size_;
    AvatarFetch fetch_;
    QImage fetched_;
    std::optional<QImage> override_;
    LatestOnly sequence_;
};

class AvatarPicker : public QAbstractButton {
    Q_OBJECT
public:
    AvatarPicker(const QString& name, const std::optional<QUrl>& currentUrl, int size, AvatarFetch fetch,
                 FileDialogs& dialogs, QWidget* parent = nullptr);

    void setName(const QString& name);
    void setCurrentUrl(const std::optional<QUrl>& url);
    // How a chosen file is read (required before a file can be picked).
    void setFileRead(PickedFileRead read) { read_ = std::move(read); }
    // Takes a picked file's bytes as the panel would hand them over
    // (prepared on the calling thread).
    void takeFile(const QByteArray& bytes);
    // Takes a picture prepareAvatarImage already made.
    void takePrepared(const PreparedAvatar& prepared);
    // Drops the local preview (the owner could not save the picture).
    void clearPreview();
    const std::optional<QByteArray>& localPreview() const { return localPreview_; }
    AuthorizedAvatar* view() const { return view_; }

    QSize sizeHint() const override;

signals:
    void picked(const QByteArray& data, const QString& mimeType);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void choose();

    AuthorizedAvatar* view_;
    int size_;
    FileDialogs& dialogs_;
    PickedFileRead read_;
    std::optional<QByteArray> localPreview_;
};

}  // namespace brevanto::ui
