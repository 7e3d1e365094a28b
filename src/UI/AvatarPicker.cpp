/*
 * Shows fetched pictures in a circle and turns a chosen file into a small picture for the owner. A
 * pick runs from choose through the file dialog and the owner's reader, where prepareAvatarImage
 * shrinks and encodes the bytes, to takePrepared, which shows the preview and emits picked.
 * AuthorizedAvatar keeps the fetched picture and the override apart, and the override wins while
 * it is set. Each load takes a new sequence number, so a late answer for an earlier address is
 * dropped.
 */
#include "UI/AvatarPicker.hpp"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include <mutex>

#include "UI/Avatar.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/FileDialogs.hpp"

namespace brevanto::ui {

namespace {

// A decode may take at most this many megabytes (a 8000 x 8000 picture).
constexpr int kDecodeLimitMegabytes = 256;

// The camera badge: the icon at 0.22 of the diameter, inset 4 on a surface
// circle with a 1-point border.
class CameraBadge final : public QWidget {
public:
    // A diameter of 64 gives an icon of 14 and a side of 22, placed at (42, 42) to end flush with
    // the corner. Up to a diameter of 40 the icon stays at 8.
    CameraBadge(int diameter, QWidget* parent) : QWidget(parent), icon_(std::max(8, static_cast<int>(diameter * 0.22))) {
        const int side = icon_ + 8;
        setGeometry(diameter - side, diameter - side, side, side);
        // Lets clicks on the badge reach the button beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(BrevantoTokens::Colors::border.color(), 1));
        painter.setBrush(BrevantoTokens::Colors::bgSurface.color());
        // Inset by half the pen's width, so the 1-wide border stays inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.drawPixmap(QPointF(4, 4), brevantoIconPixmap(BrevantoIcon::camera, icon_,
                                                             BrevantoTokens::Colors::fg.color(), devicePixelRatioF()));
    }

private:
    int icon_;
};

}  // namespace

// Gives nothing for a null image or when Qt cannot write the format. With lossless set, the
// quality argument is ignored.
std::optional<QByteArray> encodeImage(const QImage& image, const char* format, int quality, bool lossless) {
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, format);
    if (!lossless) writer.setQuality(quality);
    if (!writer.write(image)) return std::nullopt;
    return bytes;
}

std::optional<PreparedAvatar> prepareAvatarImage(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImage image;
    {
        // The limit is process-wide: two pictures prepared on two workers
        // must not restore each other's.
        static std::mutex limitLock;
        const std::lock_guard hold(limitLock);
        const int previousLimit = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(kDecodeLimitMegabytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        image = reader.read();
        // Put back before the lock is released, because the next holder reads the current limit as
        // the one to restore.
        QImageReader::setAllocationLimit(previousLimit);
    }
    if (image.isNull()) return std::nullopt;
    // Only shrinks: 4000 x 3000 becomes 512 x 384, while a 300 x 200 picture keeps its size.
    if (std::max(image.width(), image.height()) > kAvatarMaxPixels) {
        image = image.scaled(kAvatarMaxPixels, kAvatarMaxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (image.isNull()) return std::nullopt;
    // Tests the format, not the pixels, so a fully opaque picture with an alpha channel also tries
    // PNG first. A PNG that is too large falls through to JPEG and loses its transparency.
    if (image.hasAlphaChannel()) {
        if (auto png = encodeImage(image, "png", -1, true); png && png->size() <= kAvatarMaxBytes) {
            return PreparedAvatar{*png, QStringLiteral("image/png")};
        }
    }
    // JPEG has no alpha: transparent parts become white, not black.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    // Stops at the first size that fits, so no more quality is lost than needed: if 85 gives
    // 2,000,000 bytes and 70 gives 1,700,000, the one at 70 is returned.
    for (int quality : {85, 70, 55, 40}) {
        if (auto jpeg = encodeImage(opaque, "jpeg", quality, false); jpeg && jpeg->size() <= kAvatarMaxBytes) {
            return PreparedAvatar{*jpeg, QStringLiteral("image/jpeg")};
        }
    }
    // The size is not tested here, so callers cannot treat kAvatarMaxBytes as a hard limit.
    if (auto jpeg = encodeImage(opaque, "jpeg", 30, false)) return PreparedAvatar{*jpeg, QStringLiteral("image/jpeg")};
    return std::nullopt;
}

// Looks for the eight-byte PNG signature and calls everything else JPEG, which holds only for
// bytes made by prepareAvatarImage. choose needs it because its read step hands on bare bytes
// without their type.
QString preparedAvatarMimeType(const QByteArray& prepared) {
    return prepared.startsWith("\x89PNG\r\n\x1a\n") ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

// MARK: AuthorizedAvatar

AuthorizedAvatar::AuthorizedAvatar(const QString& name, const std::optional<QUrl>& url,
                                   const std::optional<QString>& email, int size, bool inverted, AvatarFetch fetch,
                                   QWidget* parent)
    : QWidget(parent),
      avatar_(new Avatar(name, email, QUrl(), size, std::nullopt, inverted, this)),
      size_(size),
      fetch_(std::move(fetch)) {
    setFixedSize(size, size);
    avatar_->setGeometry(0, 0, size, size);
    setUrl(url);
}

void AuthorizedAvatar::setUrl(const std::optional<QUrl>& url) {
    // An unchanged address is not fetched again, even if its load failed. The sequence test is
    // there for the constructor's first call, where two empty addresses would already compare
    // equal.
    if (url == url_ && sequence_.newest() > 0) return;
    url_ = url;
    load();
}

void AuthorizedAvatar::setName(const QString& name) { avatar_->setName(name); }
void AuthorizedAvatar::setInverted(bool inverted) { avatar_->setInverted(inverted); }

// The fetched picture is kept aside, so passing nothing brings it back without another fetch. If
// there is none, the null image makes the avatar draw its initials.
void AuthorizedAvatar::setOverride(const std::optional<QImage>& image) {
    override_ = image;
    avatar_->setImage(override_ ? *override_ : fetched_);
}

bool AuthorizedAvatar::showsPicture() const { return avatar_->showsPicture(); }

void AuthorizedAvatar::load() {
    // Taken before the early return below, so clearing the address also outdates a fetch still
    // under way.
    const std::uint64_t sequence = sequence_.next();
    fetched_ = QImage();  // a changed address never shows the previous picture
    avatar_->setImage(override_ ? *override_ : fetched_);
    if (!url_ || !url_->isValid() || !fetch_) return;
    QPointer<AuthorizedAvatar> self(this);
    fetch_(*url_, this, [self, sequence](std::optional<QByteArray> bytes) {
        // self is tested first because the sequence belongs to it. A widget that is gone, a newer
        // load or a failed fetch each end here, with the avatar left as it is.
        if (!self || !self->sequence_.isNewest(sequence) || !bytes) return;
        const QImage image = QImage::fromData(*bytes);
        if (image.isNull()) return;
        // Stored even while a preview covers it, so that clearing the preview shows this picture.
        self->fetched_ = image;
        if (!self->override_) self->avatar_->setImage(image);
    });
}

// MARK: AvatarPicker

AvatarPicker::AvatarPicker(const QString& name, const std::optional<QUrl>& currentUrl, int size, AvatarFetch fetch,
                           FileDialogs& dialogs, QWidget* parent)
    : QAbstractButton(parent),
      view_(new AuthorizedAvatar(name, currentUrl, std::nullopt, size, false, std::move(fetch), this)),
      size_(size),
      dialogs_(dialogs) {
    // Makes the button itself the target of clicks on the picture, with hitButton deciding which
    // count.
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
    (new CameraBadge(size, this))->raise();
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Logo of foto kiezen"));
    setToolTip(QStringLiteral("Logo of foto kiezen"));
    connect(this, &QAbstractButton::clicked, this, &AvatarPicker::choose);
}

QSize AvatarPicker::sizeHint() const { return {size_, size_}; }

void AvatarPicker::setName(const QString& name) { view_->setName(name); }
void AvatarPicker::setCurrentUrl(const std::optional<QUrl>& url) { view_->setUrl(url); }

void AvatarPicker::choose() {
    dialogs_.openFile(
        this, QStringLiteral("Kies een afbeelding"),
        {QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)"), QStringLiteral("WebP (*.webp)"),
         QStringLiteral("Afbeeldingen (*.png *.jpg *.jpeg *.webp *.heic *.heif *.gif *.bmp *.tif *.tiff)")},
        [this](const QString& path) {
            if (path.isEmpty() || !read_) return;  // closed without a file
            // Read, decoded and reduced on a worker (a picture on a slow or
            // network disk, a huge photo): the old picture stays until the
            // reduced one is in.
            read_(
                path, this,
                [](const QByteArray& bytes) -> std::optional<QByteArray> {
                    // This step runs on the reader's worker, so it captures nothing and touches no
                    // widget. Only the encoded bytes travel on to the main thread.
                    auto prepared = prepareAvatarImage(bytes);
                    if (!prepared) return std::nullopt;
                    return std::move(prepared->data);
                },
                [this](std::optional<QByteArray> prepared) {
                    if (prepared) takePrepared({*prepared, preparedAvatarMimeType(*prepared)});
                });
        });
}

void AvatarPicker::takeFile(const QByteArray& bytes) {
    const auto prepared = prepareAvatarImage(bytes);
    if (!prepared) return;  // not a picture: the old one stays
    takePrepared(*prepared);
}

void AvatarPicker::takePrepared(const PreparedAvatar& prepared) {
    // At most 512 pixels a side: decoding the preview is cheap.
    const QImage preview = QImage::fromData(prepared.data);
    // Bytes that cannot be shown change nothing: the earlier preview stays and picked is not
    // emitted.
    if (preview.isNull()) return;
    localPreview_ = prepared.data;
    view_->setOverride(preview);
    // Emitted last, so an owner that calls clearPreview from its slot drops this preview rather
    // than having it set again afterwards.
    emit picked(prepared.data, prepared.mimeType);
}

// Emits nothing; the view returns to the fetched picture, or to the initials when there is none.
void AvatarPicker::clearPreview() {
    localPreview_.reset();
    view_->setOverride(std::nullopt);
}

// Only the circle takes clicks, not the corners of the square. At size 64 the point (4, 4) lies 28
// from the centre both ways: 784 + 784 = 1568 exceeds 32 squared, 1024, so it misses.
bool AvatarPicker::hitButton(const QPoint& pos) const {
    const QPointF centre(size_ / 2.0, size_ / 2.0);
    const QPointF d = QPointF(pos) - centre;
    return d.x() * d.x() + d.y() * d.y() <= (size_ / 2.0) * (size_ / 2.0);
}

// QAbstractButton leaves paintEvent pure virtual, so even an empty one has to be defined.
void AvatarPicker::paintEvent(QPaintEvent*) {
    // The avatar and the badge are children; the button itself has no bezel.
}

}  // namespace brevanto::ui
