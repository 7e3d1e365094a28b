/*
 * Shows the organisation's logo in a preview box and lets the user replace it, with a per-device
 * switch that inverts it in dark mode. A picked path goes from choose to handleImport, which
 * checks it, and on to upload, which reads and sends it in a worker job. Results and outside
 * changes are stored in members first, after which refresh derives the widgets from them and
 * starts a download when the path to show is a new one. The uploading_ flag admits one upload at a
 * time, and loadSequence_ lets only the newest download reach the preview.
 */
#include "Screens/Settings/OrgLogoSection.hpp"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSettings>
#include <QSvgRenderer>
#include <QUrl>

#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/OrgSettingsAPI.hpp"
#include "App/AvatarUploader.hpp"
#include "App/BackgroundCall.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/Theme.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;
namespace Spacing = BrevantoTokens::Spacing;

namespace {
// The unit is that of QImageReader's allocation limit. At four bytes a pixel, an image of 8192 by
// 8192 takes exactly 256 MB.
constexpr int kDecodeLimitMegabytes = 256;
}

// Goes by the file name alone, without opening the file. The suffix is lowered first, so
// "Merk.PNG" gives "logo.png" with image/png; the user's own base name is not passed on. The
// returned limit and message belong together and are used twice: before the read and again on the
// bytes read.
LogoUpload logoUploadFor(const QString& filePath) {
    const QString extension = QFileInfo(filePath).suffix().toLower();
    if (extension == QLatin1String("svg")) {
        return {"logo.svg", "image/svg+xml", true, kLogoSvgMaxBytes, QStringLiteral("SVG mag maximaal 500 KB zijn.")};
    }
    // JPEG is the starting value, so both jpg and jpeg keep it without a test of their own.
    std::string contentType = "image/jpeg";
    if (extension == QLatin1String("png")) contentType = "image/png";
    if (extension == QLatin1String("webp")) contentType = "image/webp";
    const QString name = extension.isEmpty() ? QStringLiteral("png") : extension;
    return {"logo." + name.toStdString(), contentType, false, kLogoImageMaxBytes,
            QStringLiteral("Afbeelding mag maximaal 2 MB zijn.")};
}

// Tells SVG from raster by content, since downloaded bytes come without a file name. The bounds
// matter for SVG alone, which has no pixels of its own; a raster image comes back at its full size
// and is fitted when painted. A null image means empty or undecodable input, and callers test for
// that.
QImage decodeLogo(const QByteArray& bytes, QSize bounds) {
    if (bytes.isEmpty()) return {};
    const QByteArray head = bytes.left(1024);
    if (head.contains("<svg") || head.trimmed().startsWith("<?xml")) {
        QSvgRenderer svg(bytes);
        if (!svg.isValid()) return {};
        QSize size = svg.defaultSize();
        if (size.isEmpty()) size = bounds;
        // Scales up as well as down: a default size of 100 by 50 within 640 by 192 becomes 384 by
        // 192. Empty bounds fall back to a 512 square.
        size = size.scaled(bounds.isEmpty() ? QSize(512, 512) : bounds, Qt::KeepAspectRatio);
        // Whole-pixel scaling can bring an extreme shape to nothing: 10000 by 1 within 640 by 192
        // gives 640 by 0, on which nothing could be painted.
        if (size.isEmpty()) return {};
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before the SVG is drawn over it.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        svg.render(&painter);
        return image;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    // The allocation limit is shared by every QImageReader in the process. It is put back after
    // the read, whether that succeeded or not, so that other decoding keeps its own limit.
    const int previousLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(kDecodeLimitMegabytes);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, as photos in JPEG often carry; without it such a
    // logo could appear on its side.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    QImageReader::setAllocationLimit(previousLimit);
    return image;
}

// MARK: Preview box

LogoPreview::LogoPreview(QWidget* parent) : QWidget(parent), spinner_(new ActivitySpinner(20, this)) {
    setFixedHeight(96);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spinner_->hide();
    setAccessibleName(QStringLiteral("Logo"));
}

// An image passed with any other content is dropped, so image_ is non-null only in the image
// state. The description gives screen readers the text that is otherwise merely painted.
void LogoPreview::display(Content content, const QImage& image) {
    content_ = content;
    image_ = content == Content::image ? image : QImage();
    setAccessibleDescription(content == Content::placeholder ? QStringLiteral("Geen logo")
                             : content == Content::failed   ? QStringLiteral("Logo kon niet worden geladen")
                                                            : QString());
    update();
}

void LogoPreview::setInverted(bool inverted) {
    if (inverted_ == inverted) return;
    inverted_ = inverted;
    update();
}

void LogoPreview::setBusy(bool busy) {
    spinner_->setVisible(busy);
    spinner_->raise();
}

// Inverts a copy, so image_ stays as it was and switching the inversion off needs no new decode.
// Opaque black becomes opaque white, and black at alpha 128 becomes white at alpha 128.
QImage LogoPreview::drawnImage() const {
    if (image_.isNull()) return {};
    if (!inverted_) return image_;
    QImage inverted = image_.convertToFormat(QImage::Format_ARGB32);
    inverted.invertPixels(QImage::InvertRgb);  // the colours, never the transparency
    return inverted;
}

// The spinner is in no layout, so it is centred by hand at each resize.
void LogoPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize size = spinner_->sizeHint();
    spinner_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void LogoPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts the one-pixel pen on pixel centres, which keeps the border sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, 8, 8);
    painter.fillPath(outline, Colors::bgSurface.color());
    painter.setPen(QPen(Colors::border.color(), 1));
    painter.drawPath(outline);
    const QRect inner = rect().adjusted(8, 8, -8, -8);
    // Centres icon, gap and text as one block. The text is measured with the same font, width and
    // wrap flags it is drawn with, so the heights agree. In the 80 pixels left of the 96 after the
    // margins, a 22 pixel icon with 14 pixels of text makes 40, so the block starts 20 below the
    // inner top.
    auto iconAndText = [&](BrevantoIcon icon, int iconSize, const QString& text) {
        painter.setFont(BrevantoTokens::Typography::font(Style::caption));
        const QFontMetrics metrics(painter.font());
        const QRect textRect = metrics.boundingRect(inner, Qt::AlignHCenter | Qt::TextWordWrap, text);
        const int total = iconSize + 4 + textRect.height();
        const int top = inner.top() + (inner.height() - total) / 2;
        paintBrevantoIcon(painter, QRectF(inner.center().x() - iconSize / 2.0, top, iconSize, iconSize), icon,
                          Colors::fg.color());
        painter.setPen(Colors::fgMuted.color());
        painter.drawText(QRect(inner.left(), top + iconSize + 4, inner.width(), textRect.height()),
                         Qt::AlignHCenter | Qt::TextWordWrap, text);
    };
    switch (content_) {
        case Content::placeholder: iconAndText(BrevantoIcon::image, 22, QStringLiteral("Geen logo")); break;
        case Content::failed:
            iconAndText(BrevantoIcon::warning, 20, QStringLiteral("Logo kon niet worden geladen"));
            break;
        case Content::loading:
            // During an upload the spinner sits in the middle, where this text would run through
            // it.
            if (!spinner_->isVisible()) {
                painter.setPen(Colors::fgMuted.color());
                painter.setFont(BrevantoTokens::Typography::font(Style::caption));
                painter.drawText(inner, Qt::AlignCenter, QStringLiteral("Laden…"));
            }
            break;
        case Content::image: {
            const QImage drawn = drawnImage();
            // Fits the image within the margins with its proportions kept, enlarging small ones
            // too: 640 by 192 in an inner area of 400 by 80 is drawn at 266 by 80.
            const QSize fitted = drawn.size().scaled(inner.size(), Qt::KeepAspectRatio);
            const QRect target(QPoint(inner.left() + (inner.width() - fitted.width()) / 2,
                                      inner.top() + (inner.height() - fitted.height()) / 2),
                               fitted);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, drawn);
            break;
        }
    }
}

// MARK: Section

OrgLogoSection::OrgLogoSection(SettingsEnvironment& environment, QSettings* deviceSettings, QWidget* parent)
    : QWidget(parent), environment_(environment), settings_(deviceSettings) {
    // Must come before the toggle row is built, because invertSetting reads through settings_. A
    // caller's settings object stays the caller's; the fallback is owned here.
    if (settings_ == nullptr) {
        ownSettings_ = std::make_unique<QSettings>();
        settings_ = ownSettings_.get();
    }
    using layout::Aligned, layout::Column, layout::Gap, layout::Margins;
    preview_ = new LogoPreview;
    error_ = wrappedLabel(QString(), Style::caption, Colors::dangerDot, nullptr);
    error_->setTextFormat(Qt::PlainText);
    error_->hide();
    button_ = new BrevantoButton(QStringLiteral("Bestand"), ButtonTreatment::secondary);
    button_->setLeadingIcon(BrevantoIcon::download);
    button_->setAccessibleName(QStringLiteral("Logobestand kiezen"));
    connect(button_, &QAbstractButton::clicked, this, &OrgLogoSection::choose);
    auto* inside = new QWidget;
    Column{Margins(Spacing::md), Gap(Spacing::md), preview_, error_, Aligned(button_, Qt::AlignHCenter)}
        .attachTo(inside);
    auto* group = new SettingsGroup(false);
    group->addRow(inside);

    auto* hint = wrappedLabel(
        QStringLiteral("Vector-logo (SVG)? Kies via ‘Bestand’. SVG max 500 KB · PNG/JPG/WebP max 2 MB."),
        Style::caption, Colors::fgMuted, nullptr);
    hint->setContentsMargins(Spacing::xs, Spacing::none, Spacing::xs, Spacing::none);
    auto* toggles = new SettingsGroup(false);
    invert_ = new SettingsToggleRow(QStringLiteral("Logo automatisch omkeren in donkere modus"), invertSetting(),
                                    std::nullopt);
    // The value is stored before refresh, which reads the setting back to decide on the inversion.
    connect(invert_, &SettingsToggleRow::toggled, this, [this](bool on) {
        settings_->setValue(kLogoInvertKey, on);
        settings_->sync();
        refresh();
    });
    toggles->addRow(invert_);
    auto* note = wrappedLabel(QStringLiteral("Werkt het beste voor zwart-wit logo's. Wordt per apparaat onthouden."),
                              Style::caption, Colors::fgMuted, nullptr);
    note->setContentsMargins(Spacing::xs, Spacing::none, Spacing::xs, Spacing::none);
    Column{Gap(Spacing::sm), new SectionHeader(QStringLiteral("Logo")), group, hint, toggles, note}.attachTo(this);

    // The inversion depends on the appearance and the button on being online, so either change
    // calls for a refresh.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { refresh(); });
    if (environment_.onSyncStatusChanged) environment_.onSyncStatusChanged(this, [this] { refresh(); });
    refresh();
}

OrgLogoSection::~OrgLogoSection() { work_.cancelAll(); }

QAbstractButton* OrgLogoSection::fileButton() const { return button_; }

bool OrgLogoSection::invertSetting() const { return settings_->value(kLogoInvertKey, false).toBool(); }

// The host's path counts while displayPath_ is empty; a path returned by an upload goes before it.
// An equal path returns early.
void OrgLogoSection::setLogoPdfPath(const std::optional<std::string>& path) {
    if (hostPath_ == path) return;
    hostPath_ = path;
    refresh();
}

void OrgLogoSection::choose() {
    if (environment_.fileDialogs == nullptr) return;
    environment_.fileDialogs->openFile(
        this, QStringLiteral("Logo kiezen"),
        {QStringLiteral("Afbeeldingen (*.png *.jpg *.jpeg *.webp *.svg)"), QStringLiteral("PNG (*.png)"),
         QStringLiteral("JPEG (*.jpg *.jpeg)"), QStringLiteral("WebP (*.webp)"), QStringLiteral("SVG (*.svg)")},
        [this](const QString& path) { handleImport(path); });
}

// The previous message is cleared first, even when the path is empty. A path that arrives during
// an upload is ignored here too, so the rule does not rest on the disabled button alone.
void OrgLogoSection::handleImport(const QString& filePath) {
    errorMessage_.reset();
    refresh();
    if (filePath.isEmpty() || uploading_) return;
    if (environment_.isOffline && environment_.isOffline()) {
        errorMessage_ = kOffline;
        return refresh();
    }
    const LogoUpload how = logoUploadFor(filePath);
    // The size decides before anything is read; the read itself runs on a worker.
    const QFileInfo info(filePath);
    if (!info.isFile() || !info.isReadable()) {
        errorMessage_ = kUnreadable;
        return refresh();
    }
    // A file of exactly the limit passes.
    if (info.size() > how.maxBytes) {
        errorMessage_ = how.tooLarge;
        return refresh();
    }
    // Set before refresh so that the button is disabled and the spinner shown before the job
    // starts. The section's completion handler clears it on every outcome.
    uploading_ = true;
    refresh();
    upload(filePath, how);
}

namespace {
// What one logo job ends with: the bytes read and the server's answer, or
// why the file was not sent (unreadable, grown past the limit since the check).
struct LogoOutcome {
    // When set, nothing was sent and the reply holds no server answer.
    std::optional<QString> refusal;
    QByteArray bytes;
    UploadOrgLogoResp reply;
};
}  // namespace

// A change: reading the file and sending it are one job on the session's
// workers, so that leaving the pane neither cancels it nor drops its sync.
void OrgLogoSection::upload(const QString& filePath, LogoUpload how) {
    // The job captures the path and the limits by value, as it runs apart from the section. Of the
    // two handlers after it, the first updates the section and the second does without it.
    runSessionApiCall(
        environment_.work, work_, this, clientFrom(environment_.client),
        [filePath, how](const SyncAPIClient& api, SessionWork session, std::stop_token stop) {
            LogoOutcome outcome;
            QFile file(filePath);
            if (!file.open(QIODevice::ReadOnly)) {
                outcome.refusal = kUnreadable;
                return outcome;
            }
            // The one extra byte reveals a file that grew after the check: with a limit of 1000, a
            // result of 1001 bytes is refused and 1000 is sent.
            outcome.bytes = file.read(how.maxBytes + 1);  // never more than one byte past the limit
            // The read error is tested first, because a broken read can return fewer bytes and
            // would then pass the size test.
            if (file.error() != QFileDevice::NoError) outcome.refusal = kUnreadable;
            else if (outcome.bytes.size() > how.maxBytes) outcome.refusal = how.tooLarge;
            if (outcome.refusal) return outcome;
            outcome.reply =
                api.orgSettings().uploadOrgLogo(session, outcome.bytes.toStdString(), how.fileName, how.contentType, stop);
            return outcome;
        },
        [this, how](std::optional<LogoOutcome> outcome, std::exception_ptr error) {
            // Cleared before any of the returns below, since each of them refreshes and would
            // otherwise leave the button disabled.
            uploading_ = false;
            if (error || !outcome) {
                errorMessage_ = SettingsCalls::failureText(error, kFailed, kRateLimited);
                return refresh();
            }
            if (outcome->refusal) {
                errorMessage_ = *outcome->refusal;
                return refresh();
            }
            displayPath_ = outcome->reply.logoPdfPath;
            // A raster logo is shown from the bytes just sent, without a download. For an SVG, or
            // when decoding fails, localImage_ stays null and refresh turns to the stored path.
            localRaster_.reset();
            if (!how.svg) localRaster_ = outcome->bytes;
            localImage_ = localRaster_ ? decodeLogo(*localRaster_, QSize(640, 192)) : QImage();
            if (environment_.syncNow) environment_.syncNow();
            refresh();
        },
        [syncNow = environment_.syncNow, notice = environment_.reportNotice](std::optional<LogoOutcome> outcome,
                                                                             std::exception_ptr error) {
            // Uses copies of the two hooks and nothing of the section, so a finished upload still
            // leads to a sync and a failure to a notice when there is no error label to show it.
            if (outcome && !outcome->refusal) {
                if (syncNow) syncNow();
            } else if (notice) {
                // An outcome that gets here has a refusal, as one without took the branch above.
                notice(outcome ? *outcome->refusal : SettingsCalls::failureText(error, kFailed, kRateLimited));
            }
        });
}

// Taking a new sequence number makes the answers of earlier downloads stale. The old image is
// cleared at once, so it cannot stand in for the new path. Without an address or a fetch hook the
// failure is only recorded: refresh, the caller, reads it straight afterwards.
void OrgLogoSection::loadStored(const std::string& path) {
    const std::uint64_t sequence = loadSequence_.next();
    stored_ = QImage();
    storedFailed_ = false;
    const auto address = AvatarUploader::avatarURL(path, environment_.baseURL);
    if (!address || !environment_.avatarFetch) {
        storedFailed_ = true;
        return;
    }
    QPointer<OrgLogoSection> self(this);
    environment_.avatarFetch(QUrl(QString::fromStdString(*address)), this,
                             [self, sequence](std::optional<QByteArray> bytes) {
                                 // The answer can come after the section is gone or after a newer
                                 // path was asked for; in both cases it is dropped.
                                 if (!self || !self->loadSequence_.isNewest(sequence)) return;
                                 const QImage image = bytes ? decodeLogo(*bytes, QSize(640, 192)) : QImage();
                                 // A failed download and undecodable bytes end alike: both give a
                                 // null image and the failed state.
                                 self->storedFailed_ = image.isNull();
                                 self->stored_ = image;
                                 self->refresh();
                             });
}

void OrgLogoSection::refresh() {
    error_->setText(errorMessage_.value_or(QString()));
    error_->setVisible(errorMessage_.has_value());
    // A missing isOffline hook counts as online, as it does in handleImport.
    button_->setEnabled(!uploading_ && !(environment_.isOffline && environment_.isOffline()));
    preview_->setBusy(uploading_);
    preview_->setInverted(Theme::current() == Appearance::dark && invertSetting());

    // The order of preference is the image just uploaded, then the path from the upload, then the
    // host's path.
    if (localRaster_ && !localImage_.isNull()) return preview_->display(LogoPreview::Content::image, localImage_);
    const std::optional<std::string> path = displayPath_ ? displayPath_ : hostPath_;
    if (!path) {
        // Forgetting the path means that the same one is downloaded anew if it comes back later.
        loadedPath_.reset();
        return preview_->display(LogoPreview::Content::placeholder);
    }
    if (loadedPath_ != path) {
        // Remembered before the call, so a refresh from within the download's answer does not
        // start it again. A failed path stays remembered too and is not retried at each refresh.
        loadedPath_ = path;
        loadStored(*path);
    }
    if (!stored_.isNull()) return preview_->display(LogoPreview::Content::image, stored_);
    preview_->display(storedFailed_ ? LogoPreview::Content::failed : LogoPreview::Content::loading);
}

}  // namespace brevanto
