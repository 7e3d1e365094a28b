#include "Screens/Inbox/MiraboDocumentViewer.hpp"

#include "UI/SheetGeometry.hpp"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QImageReader>
#include <QLabel>
#include <QMetaObject>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "APIClient/InboxAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/Card.hpp"
#include "UI/PdfBytesView.hpp"
#include "UI/RecordLoadStateView.hpp"
#include "UI/QtText.hpp"
#include "Screens/Inbox/HeifModule.hpp"
#include "Support/LoadableModule.hpp"
#include "Support/Log.hpp"
#include "UI/SectionHeader.hpp"

namespace brevanto {

namespace {

// Limit for the pictures Qt decodes itself. At 4 bytes per pixel, 256 MB holds about 67 million
// pixels, so for such pictures this limit is reached before kMaxPixels.
constexpr int kImageAllocationMegabytes = 256;
constexpr std::int64_t kMaxPixels = 100'000'000;  // 100 megapixels

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Recognises the container by its content, not by the file name: bytes 4 to 7 must read "ftyp" and
// bytes 8 to 11 hold the main brand, hence the minimum of 12 bytes. Compatible brands further on
// are not looked at.
bool looksLikeHeif(const QByteArray& bytes) {
    if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp") return false;
    const QByteArray brand = bytes.mid(8, 4);
    return brand == "heic" || brand == "heix" || brand == "hevc" || brand == "hevx" || brand == "mif1" ||
           brand == "msf1" || brand == "heim" || brand == "heis" || brand == "avif";
}

// Through the HEIF module, opened on the first HEIF picture; without it the
// picture shows as one that cannot be read, and the log says why.
QImage decodeHeif(const QByteArray& bytes) {
    const HeifModule* module = nullptr;
    try {
        module = &moduleTable<HeifModule>(kHeifModule, kHeifEntry);
    } catch (const ModuleUnavailable& error) {
        Log::error(LogCategory::app, std::string("HEIF pictures cannot be shown: ") + error.what());
        return {};
    }
    HeifPicture picture;
    // The pixel limit goes along because this path bypasses the size check and allocation limit
    // that decodeReceiptImage sets for Qt's reader.
    if (!module->decode(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), kMaxPixels,
                        picture)) {
        return {};
    }
    return QImage(picture.rgba.data(), picture.width, picture.height, picture.stride, QImage::Format_RGBA8888)
        .copy();  // own the pixels
}

}  // namespace

// Decides by extension, ignoring case: "scan.JPG" is a picture, while "receipt" or "scan.tiff"
// counts as a PDF because only the listed picture extensions are excluded. Without a path the
// answer is false, so a record with only a thumbnail gets its document treated as a picture.
bool isPdfDocumentPath(const std::optional<std::string>& path) {
    if (!path) return false;
    std::string lower = *path;
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (endsWith(lower, ".pdf")) return true;
    for (const char* image : {".jpg", ".jpeg", ".png", ".heic", ".webp"})
        if (endsWith(lower, image)) return false;
    return true;
}

// Returns a null image for anything that cannot be decoded or is too large; callers must check
// isNull().
QImage decodeReceiptImage(const QByteArray& bytes) {
    if (looksLikeHeif(bytes)) return decodeHeif(bytes);
    // This is a static Qt setting, so it holds for every QImageReader in the process, not just the
    // one below.
    QImageReader::setAllocationLimit(kImageAllocationMegabytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture, so a photo taken with a turned phone appears
    // upright.
    reader.setAutoTransform(true);
    // Asks for the size before decoding, so an oversized picture is refused without allocating its
    // pixels. Formats that cannot report it give an invalid size and are held back only by the
    // allocation limit.
    const QSize size = reader.size();
    // The cast widens the product: 100,000 x 30,000 is 3 billion, which would overflow a 32-bit
    // int.
    if (size.isValid() && std::int64_t(size.width()) * size.height() > kMaxPixels) return {};
    return reader.read();
}

// MARK: Loader

MiraboDocumentLoader::MiraboDocumentLoader(std::function<std::shared_ptr<const SyncAPIClient>()> client,
                                           IncomingInvoiceRecord record, TimerFactory timers, QObject* parent)
    : QObject(parent), client_(std::move(client)), record_(std::move(record)) {
    auto make = timers ? timers : qtTimerFactory();
    graceTimer_ = make(this);
    slowTimer_ = make(this);
    graceTimer_->onTimeout = [this] { graceOver(); };
    // The timer is not stopped when a load ends, so the check keeps it from overwriting a result.
    // The jobs run on after the slow message, and a document that still arrives replaces it.
    slowTimer_->onTimeout = [this] {
        if (state_.kind() == State::Case::loading) apply(State::failed(kSlow));
    };
}

MiraboDocumentLoader::~MiraboDocumentLoader() = default;

void MiraboDocumentLoader::apply(State state) {
    state_ = std::move(state);
    emit stateChanged();
}

// Changes to other fields are stored without a reload, so an edited amount does not make the
// document flicker.
void MiraboDocumentLoader::setRecord(const IncomingInvoiceRecord& record) {
    // Another receipt, or the same one whose document arrived (or changed) by a sync.
    const bool other = record.id != record_.id || record.pdfPath != record_.pdfPath ||
                       record.thumbnailPath != record_.thumbnailPath;
    // Must come after the comparison, which needs the old record, and before retry(), which loads
    // from the new one.
    record_ = record;
    if (other) retry();
}

void MiraboDocumentLoader::start() {
    // The previous generation's work is cancelled and its results dropped.
    for (auto& job : jobs_) job->cancel();
    jobs_.clear();
    graceTimer_->stop();
    slowTimer_->stop();
    raceDecided_ = false;
    previewRunning_ = false;
    previewShown_ = false;
    document_.reset();

    // Only a load the user sees as loading can be reported as slow.
    if (state_.kind() == State::Case::loading) slowTimer_->start(kSlowLoad);
    // With both paths the document races the grace period; with one, the document is requested
    // directly, even if that one is the thumbnail; with neither, nothing is requested.
    const bool pdf = record_.pdfPath.has_value();
    const bool thumbnail = record_.thumbnailPath.has_value();
    if (pdf && thumbnail) loadWithGrace();
    else if (!pdf && !thumbnail) apply(State::notFound());
    else loadDirect();
}

// The order matters: the state must be loading before start(), which arms the slow timer only
// then, and the old generation must be dropped before new jobs take their number from it.
void MiraboDocumentLoader::retry() {
    state_ = State::loading();
    generation_.dropAll();
    emit stateChanged();
    start();
}

// Runs the request and hands the outcome to then, unless a newer generation has begun. The
// background part works on copies of the client, id and kind and does not touch the loader's
// members.
void MiraboDocumentLoader::fetchDocument(std::function<void(Fetch)> then) {
    auto client = client_ ? client_() : nullptr;
    const std::string id = record_.id;
    const auto kind = isPdfDocumentPath(record_.pdfPath) ? MiraboDocumentContent::Kind::pdf
                                                         : MiraboDocumentContent::Kind::image;
    const auto generation = generation_.newest();
    jobs_.push_back(runInBackground(work_, this, [client, id, kind](std::stop_token stop) {
        Fetch fetch;
        try {
            // A missing client takes the same route as a refused login, so both end in the
            // session-expired message.
            if (!client) throw SyncAPIClient::APIError::unauthorized();
            const auto reply = client->inbox().fetchIncomingInvoiceDocument(id, std::nullopt, stop);
            if (reply.data) {
                fetch.outcome = Outcome::content;
                fetch.content = MiraboDocumentContent{kind, QByteArray::fromStdString(*reply.data)};
            } else {
                fetch.noData = true;  // 304
            }
        } catch (const SyncAPIClient::APIError& error) {
            using Case = SyncAPIClient::APIError::Case;
            // Other errors leave the outcome at its initial value, which the callers' default
            // branches turn into the general load failure.
            if (error.errorCase() == Case::httpError && error.status() == 404) fetch.outcome = Outcome::notFound;
            else if (error.errorCase() == Case::unauthorized) fetch.outcome = Outcome::unauthorized;
        } catch (...) {
        }
        return fetch;
    }, [this, generation, then = std::move(then)](std::optional<Fetch> fetch, std::exception_ptr) {
        if (fetch && generation_.isNewest(generation)) then(std::move(*fetch));
    }));
}

// There is no preview to fall back on here, so every answer leads straight to a final state.
void MiraboDocumentLoader::loadDirect() {
    fetchDocument([this](Fetch fetch) {
        if (fetch.content) return apply(State::found(*fetch.content));
        // Checked before the switch because a reply without data sets no outcome of its own.
        if (fetch.noData) return apply(State::failed(kNotOnServer));
        switch (fetch.outcome) {
            case Outcome::unauthorized: return apply(State::failed(kSessionExpired));
            case Outcome::notFound: return apply(State::notFound());
            default: return apply(State::failed(kLoadFailed));
        }
    });
}

// If the document arrives within kGrace, the timer is stopped and the thumbnail is never
// requested.
void MiraboDocumentLoader::loadWithGrace() {
    fetchDocument([this](Fetch fetch) { documentArrived(std::move(fetch)); });
    graceTimer_->start(kGrace);
}

// Before the race is decided, content or an expired session settles it at once, and any other
// failure starts the preview without waiting for the timer. Afterwards the document is only stored
// while the preview is still loading, and previewDone picks it up.
void MiraboDocumentLoader::documentArrived(Fetch fetch) {
    // In the raced load a reply without data is a failed download.
    document_ = std::move(fetch);
    if (!raceDecided_) {
        raceDecided_ = true;
        graceTimer_->stop();
        if (document_->content) return apply(State::found(*document_->content));
        if (document_->outcome == Outcome::unauthorized) return apply(State::failed(kSessionExpired));
        graceOver();
        return;
    }
    if (!previewRunning_) finishAfterPreview();
}

// Reached from the grace timer or from an early document failure. Setting raceDecided_ makes a
// document arriving later take the second route in documentArrived.
void MiraboDocumentLoader::graceOver() {
    raceDecided_ = true;
    previewRunning_ = true;
    auto client = client_ ? client_() : nullptr;
    const std::string id = record_.id;
    const auto generation = generation_.newest();
    jobs_.push_back(runInBackground(work_, this, [client, id](std::stop_token stop) {
        std::optional<QByteArray> preview;
        try {
            if (client) {
                const auto reply = client->inbox().fetchIncomingInvoiceThumbnail(id, std::nullopt, stop);
                if (reply.data) preview = QByteArray::fromStdString(*reply.data);
            }
        } catch (...) {
        }
        return preview;
    }, [this, generation](std::optional<std::optional<QByteArray>> preview, std::exception_ptr) {
        // The outer optional is empty when the job gave no result, the inner one when there was no
        // thumbnail to show.
        if (!preview || !generation_.isNewest(generation)) return;
        if (*preview) apply(State::found({MiraboDocumentContent::Kind::image, **preview}));
        previewDone(preview->has_value());
    }));
}

// Whichever of preview and document comes last calls finishAfterPreview: if the document is not
// here yet, documentArrived does so once previewRunning_ is false.
void MiraboDocumentLoader::previewDone(bool shown) {
    previewRunning_ = false;
    previewShown_ = shown;
    if (document_) finishAfterPreview();
}

// Needs document_ to be set, which both callers ensure. Content replaces the preview; a failure
// becomes visible only when no preview is showing.
void MiraboDocumentLoader::finishAfterPreview() {
    const Fetch& fetch = *document_;
    if (fetch.content) return apply(State::found(*fetch.content));
    if (previewShown_) return;  // the preview stays, without a message
    switch (fetch.outcome) {
        case Outcome::notFound: return apply(State::notFound());
        case Outcome::unauthorized: return apply(State::failed(kSessionExpired));
        default: return apply(State::failed(kLoadFailed));
    }
}

// MARK: Image view

MiraboImageView::MiraboImageView(const QByteArray& data, QWidget* parent) : QWidget(parent) {
    using ui::layout::Column;
    // When decoding fails, picture_ is never created; layoutImage and event then leave the view
    // alone.
    image_ = decodeReceiptImage(data);
    if (image_.isNull()) {
        Column{new ui::EmptyState(QStringLiteral("Afbeelding kon niet worden geladen"), ui::BrevantoIcon::warning,
                                  std::nullopt, std::nullopt, this)}
            .attachTo(this);
        return;
    }
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setAlignment(Qt::AlignCenter);
    // layoutImage sizes the label itself, which a resizable scroll area would override.
    scroll_->setWidgetResizable(false);
    picture_ = new QLabel();
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setAccessibleName(QStringLiteral("Document"));
    scroll_->setWidget(picture_);
    Column{scroll_}.attachTo(this);
    setAttribute(Qt::WA_AcceptTouchEvents);
}

void MiraboImageView::pinch(double scale) {
    pinch_ = scale;
    layoutImage();
}

// Folds the running pinch into the lasting zoom, then resets the factor so it is not counted
// twice.
void MiraboImageView::endPinch() {
    zoom_ = std::clamp(zoom_ * pinch_, kMinZoom, kMaxZoom);
    pinch_ = 1.0;
    layoutImage();
}

bool MiraboImageView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture && !image_.isNull()) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
            case Qt::BeginNativeGesture: pinch_ = 1.0; return true;
            // Each event carries a change relative to the previous one, so the factors multiply:
            // two steps of 0.1 give 1.21.
            case Qt::ZoomNativeGesture: pinch(pinch_ * (1.0 + gesture->value())); return true;
            case Qt::EndNativeGesture: endPinch(); return true;
            default: break;
        }
    }
    return QWidget::event(event);
}

void MiraboImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutImage();
}

void MiraboImageView::layoutImage() {
    if (!picture_) return;
    const double scale = std::clamp(zoom_ * pinch_, kMinZoom, kMaxZoom);
    namespace Spacing = ui::BrevantoTokens::Spacing;
    const int inset = zoom_ * pinch_ <= 1.0 ? Spacing::md : Spacing::none;
    // The space this view is offered (not the viewport, which shrinks when
    // scroll bars appear and would feed back into the size).
    const QSize area = size();
    // At least 1 by 1, since a very small view minus its insets would give zero or negative sizes.
    const QSize frame(std::max(1, int((area.width() - 2 * inset) * scale)),
                      std::max(1, int((area.height() - 2 * inset) * scale)));
    // Always scaled from the original, so repeated zooming does not lose sharpness. A square
    // picture in a frame of 1200 by 1600 becomes 1200 by 1200.
    const QSize fitted = image_.size().scaled(frame, Qt::KeepAspectRatio);
    picture_->setPixmap(QPixmap::fromImage(image_.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // The label is never smaller than the view less its insets, so a zoomed-out picture stays
    // centred.
    picture_->resize(std::max(frame.width(), area.width() - 2 * inset), std::max(frame.height(), area.height() - 2 * inset));
}

// MARK: Pane and sheet

MiraboDocumentPane::MiraboDocumentPane(MiraboDocumentLoader* loader, QWidget* parent)
    : QWidget(parent), loader_(loader) {
    // The pane owns the loader from here on, so both are destroyed together.
    loader_->setParent(this);
    view_ = new ui::RecordLoadStateView({q(MiraboDocumentLoader::kNotFoundTitle),
                                         q(MiraboDocumentLoader::kNotFoundMessage),
                                         QStringLiteral("Document laden mislukt"), QStringLiteral("Opnieuw proberen")},
                                        this);
    ui::layout::Column{view_}.attachTo(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(view_, &ui::RecordLoadStateView::retryRequested, loader_, &MiraboDocumentLoader::retry);
    connect(loader_, &MiraboDocumentLoader::stateChanged, this, &MiraboDocumentPane::refresh);
    // Shows the current state right away, while the download waits until the pane is first shown.
    // The signals are connected earlier because start() can change the state immediately.
    refresh();
    ui::startWhenFirstShown(this, [this] { loader_->start(); });
}

void MiraboDocumentPane::refresh() {
    const auto& state = loader_->state();
    if (shown_ && *shown_ == state) return;  // the PDF view is built once per document
    shown_ = state;
    view_->showState(state, [](const MiraboDocumentContent& content) -> QWidget* {
        if (content.kind == MiraboDocumentContent::Kind::pdf) return new ui::PdfBytesView(content.data);
        return new MiraboImageView(content.data);
    });
}

// The loader passes to the inner pane and so lives as long as the dialog.
MiraboDocumentSheet::MiraboDocumentSheet(MiraboDocumentLoader* loader, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Document"));
    setWindowModality(Qt::WindowModal);
    // A page's shape where the screen has room; never taller than the screen,
    // so "Sluiten" stays on a 768- or 800-pixel screen.
    ui::fitSheetToScreen(this, QSize(480, 480), QSize(760, 1040), parent);
    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    pane_ = new MiraboDocumentPane(loader, this);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Sluiten"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Column{Margins(Spacing::none, Spacing::none, Spacing::none, Spacing::sm), Gap(Spacing::sm), Stretched(pane_), buttons}
        .attachTo(this);
}

}  // namespace brevanto
