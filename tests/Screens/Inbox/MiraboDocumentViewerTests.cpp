// The receipt's document viewers against the stand-in server: the choice of
// load, the 4 s grace before the preview, the 35 s slow-load watcher and the
// retry that drops the old generation, on hand-fired timers; the PDF and the
// photo as a person sees them.
#include <libheif/heif.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <atomic>
#include <thread>

#include "Screens/Inbox/MiraboDocumentViewer.hpp"
#include "UI/Card.hpp"
#include "UI/PdfBytesView.hpp"
#include "UI/RecordLoadStateView.hpp"
#include "InboxFixture.hpp"

namespace brevanto::testing {
namespace {

using State = MiraboDocumentLoader::State;
using Kind = MiraboDocumentContent::Kind;
const std::string kDocument = "/api/native/v1/mirabo/r1/document";

// A one-page receipt as PDF bytes.
QByteArray receiptPdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(18);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, writer.width(), writer.height() / 4), Qt::AlignCenter, "Bakkerij De Korenbloem");
    painter.drawText(QRect(0, writer.height() / 4, writer.width(), writer.height() / 4), Qt::AlignCenter,
                     "Totaal € 12,50");
    painter.end();
    return bytes;
}

QImage receiptPicture() {
    QImage image(240, 320, QImage::Format_RGBA8888);
    image.fill(QColor("#fdf6e3"));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawText(image.rect().adjusted(0, 20, 0, 0), Qt::AlignHCenter | Qt::AlignTop, "KASSABON");
    painter.fillRect(QRect(30, 80, 180, 6), QColor("#586e75"));
    painter.fillRect(QRect(30, 110, 120, 6), QColor("#586e75"));
    painter.end();
    return image;
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A HEIF photo made with libheif's AV1 encoder; empty when this libheif cannot encode.
QByteArray heifPhoto(const QImage& source) {
    heif_encoder* encoder = nullptr;
    heif_context* context = heif_context_alloc();
    QByteArray out;
    if (heif_context_get_encoder_for_format(context, heif_compression_AV1, &encoder).code == heif_error_Ok) {
        heif_image* image = nullptr;
        const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
        if (heif_image_create(rgba.width(), rgba.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &image)
                .code == heif_error_Ok) {
            heif_image_add_plane(image, heif_channel_interleaved, rgba.width(), rgba.height(), 8);
            int stride = 0;
            uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
            for (int y = 0; y < rgba.height(); ++y) memcpy(plane + y * stride, rgba.constScanLine(y), rgba.width() * 4);
            heif_encoder_set_lossy_quality(encoder, 80);
            if (heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok) {
                heif_writer writer{};
                writer.writer_api_version = 1;
                writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
                    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
                    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                };
                heif_context_write(context, &writer, &out);
            }
            heif_image_release(image);
        }
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return out;
}

TEST(MiraboDocumentKind, ByThePathsEnding) {
    EXPECT_FALSE(isPdfDocumentPath(std::nullopt));
    EXPECT_TRUE(isPdfDocumentPath("a/b.PDF"));
    EXPECT_FALSE(isPdfDocumentPath("a/b.HEIC"));
    EXPECT_FALSE(isPdfDocumentPath("b.jpeg"));
    EXPECT_FALSE(isPdfDocumentPath("b.webp"));
    EXPECT_TRUE(isPdfDocumentPath("b.tiff"));
    EXPECT_TRUE(isPdfDocumentPath("zonder-extensie"));
}

class MiraboViewerTest : public InboxTest {
protected:
    IncomingInvoiceRecord record(std::optional<std::string> pdf, std::optional<std::string> thumbnail) {
        auto r = receipt("r1");
        r.pdfPath = std::move(pdf);
        r.thumbnailPath = std::move(thumbnail);
        return r;
    }
    std::unique_ptr<MiraboDocumentLoader> loader(const IncomingInvoiceRecord& r) {
        return std::make_unique<MiraboDocumentLoader>(clientSource(), r, timers.factory());
    }
    static bool settledOn(const MiraboDocumentLoader& l, State::Case kind) {
        return waitUntil([&] { return l.state().kind() == kind; });
    }
};

TEST_F(MiraboViewerTest, DirectLoadsByPath) {
    const QByteArray pdf = receiptPdf();
    server.enqueue("GET", kDocument, StandInReply::text(200, pdf.toStdString(), "application/pdf"));
    auto l = loader(record("docs/r1.pdf", std::nullopt));
    l->start();
    ASSERT_TRUE(settledOn(*l, State::Case::found));
    EXPECT_EQ(l->state().record()->kind, Kind::pdf);
    EXPECT_EQ(l->state().record()->data, pdf);
    EXPECT_FALSE(server.requests("GET", kDocument).at(0).header("If-None-Match"));

    // Only a preview path: the full document, shown as an image.
    server.enqueue("GET", kDocument, StandInReply::text(200, "not really an image", "image/jpeg"));
    auto photo = loader(record(std::nullopt, "thumbs/r1.jpg"));
    photo->start();
    ASSERT_TRUE(settledOn(*photo, State::Case::found));
    EXPECT_EQ(photo->state().record()->kind, Kind::image);
    EXPECT_EQ(server.count("GET", kDocument), 2u);

    // Not found, session expired, no data, anything else.
    struct Case {
        StandInReply reply;
        State expected;
    };
    std::vector<Case> cases;
    cases.push_back({StandInReply::json(404, {{"error", "weg"}}), State::notFound()});
    cases.push_back({StandInReply::json(401, {{"error", "verlopen"}}), State::failed(MiraboDocumentLoader::kSessionExpired)});
    cases.push_back({StandInReply::text(304, ""), State::failed(MiraboDocumentLoader::kNotOnServer)});
    cases.push_back({StandInReply::text(500, ""), State::failed(MiraboDocumentLoader::kLoadFailed)});
    server.revokeRefreshTokens();  // a 401 stays a 401 after the refresh attempt
    for (auto& c : cases) {
        server.route("GET", kDocument, [reply = c.reply](const RecordedRequest&) { return reply; });
        auto failing = loader(record("docs/r1.pdf", std::nullopt));
        failing->start();
        ASSERT_TRUE(waitUntil([&] { return failing->state().kind() != State::Case::loading; }));
        EXPECT_EQ(failing->state(), c.expected) << c.reply.status;
    }

    // No paths: not found at once, and again after a retry, without a request.
    const auto before = server.requests().size();
    auto none = loader(record(std::nullopt, std::nullopt));
    none->start();
    EXPECT_EQ(none->state(), State::notFound());
    none->retry();
    EXPECT_EQ(none->state(), State::notFound());
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(MiraboViewerTest, ADocumentThatArrivesBySyncIsLoadedAndTheSheetFitsTheScreen) {
    // The receipt is shown before its document is there: not found, no request.
    auto l = loader(record(std::nullopt, std::nullopt));
    l->start();
    EXPECT_EQ(l->state(), State::notFound());
    // A sync brings the document's path: the same receipt loads it.
    server.enqueue("GET", kDocument, StandInReply::text(200, receiptPdf().toStdString(), "application/pdf"));
    l->setRecord(record("docs/r1.pdf", std::nullopt));
    ASSERT_TRUE(settledOn(*l, State::Case::found));
    EXPECT_EQ(server.count("GET", kDocument), 1u);
    // Another change of the record (its status) loads nothing again.
    auto changed = record("docs/r1.pdf", std::nullopt);
    changed.status = "gecategoriseerd";
    l->setRecord(changed);
    EXPECT_EQ(l->state().kind(), State::Case::found);
    EXPECT_EQ(server.count("GET", kDocument), 1u);

    // The sheet is never taller than the screen it opens on.
    MiraboDocumentSheet sheet(loader(record(std::nullopt, std::nullopt)).release(), nullptr);
    const QSize room = sheet.screen()->availableSize();
    EXPECT_LE(sheet.height(), room.height());
    EXPECT_LE(sheet.minimumHeight(), room.height());
    EXPECT_LE(sheet.width(), room.width());
}

TEST_F(MiraboViewerTest, ThePreviewShowsAfterTheGraceAndTheDocumentReplacesIt) {
    const QByteArray pdf = receiptPdf();
    const QByteArray preview = png(receiptPicture());
    server.route("GET", kDocument, [&](const RecordedRequest& request) {
        if (request.query() == std::optional<std::string>("variant=thumbnail"))
            return StandInReply::text(200, preview.toStdString(), "image/png");
        return StandInReply::text(200, pdf.toStdString(), "application/pdf");
    });
    server.hold("GET", kDocument);
    auto l = loader(record("docs/r1.pdf", "thumbs/r1.png"));
    l->start();
    ASSERT_TRUE(server.waitForRequests("GET", kDocument, 1));
    EXPECT_EQ(timers.fire(MiraboDocumentLoader::kGrace), 1);
    // The preview request is held too; let both go.
    ASSERT_TRUE(server.waitForRequests("GET", kDocument, 2));
    server.release("GET", kDocument);
    ASSERT_TRUE(waitUntil([&] {
        return l->state().record() && l->state().record()->kind == Kind::pdf;
    }));
    bool sawPreview = false;
    for (const auto& request : server.requests("GET", kDocument))
        sawPreview |= request.query() == std::optional<std::string>("variant=thumbnail");
    EXPECT_TRUE(sawPreview);
    // The watcher does nothing once something is shown.
    timers.fire(MiraboDocumentLoader::kSlowLoad);
    EXPECT_EQ(l->state().kind(), State::Case::found);

    // A document within the grace: no preview request at all.
    server.clearRequests();
    auto fast = loader(record("docs/r1.pdf", "thumbs/r1.png"));
    fast->start();
    ASSERT_TRUE(settledOn(*fast, State::Case::found));
    EXPECT_EQ(server.count("GET", kDocument), 1u);

    // 404 for the document with a preview: the preview stays, no message.
    server.route("GET", kDocument, [&](const RecordedRequest& request) {
        if (request.query()) return StandInReply::text(200, preview.toStdString(), "image/png");
        return StandInReply::json(404, {{"error", "weg"}});
    });
    auto gone = loader(record("docs/r1.pdf", "thumbs/r1.png"));
    gone->start();
    ASSERT_TRUE(waitUntil([&] { return gone->state().record() != nullptr; }));
    letTimePass(std::chrono::milliseconds(100));
    EXPECT_EQ(gone->state().record()->kind, Kind::image);
}

TEST_F(MiraboViewerTest, ASlowLoadFailsAtThirtyFiveSecondsAndARetryDropsTheOldGeneration) {
    // Before the retry the server answers late with a 404; once the retry is
    // asked for, with the PDF. (Decided by when a reply is made, not by which
    // request comes first: on a busy machine the retry's request can reach the
    // handler before the first one does.)
    auto served = std::make_shared<std::atomic<int>>(0);
    auto retried = std::make_shared<std::atomic<bool>>(false);
    const std::string pdf = receiptPdf().toStdString();
    server.route("GET", kDocument, [served, retried, pdf](const RecordedRequest&) {
        served->fetch_add(1);
        if (!retried->load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            return StandInReply::json(404, {{"error", "oud"}});
        }
        return StandInReply::text(200, pdf, "application/pdf");
    });
    auto l = loader(record("docs/r1.pdf", std::nullopt));
    l->start();
    ASSERT_TRUE(server.waitForRequests("GET", kDocument, 1));
    EXPECT_EQ(timers.fire(MiraboDocumentLoader::kSlowLoad), 1);
    EXPECT_EQ(l->state(), State::failed(MiraboDocumentLoader::kSlow));

    const auto oldGeneration = l->generation();
    retried->store(true);
    l->retry();
    EXPECT_EQ(l->generation(), oldGeneration + 1);
    EXPECT_EQ(l->state().kind(), State::Case::loading);
    ASSERT_TRUE(settledOn(*l, State::Case::found))
        << "state " << int(l->state().kind()) << ", requests " << server.requests().size() << ", served "
        << served->load();
    // Whatever the first request still brings is dropped.
    letTimePass(std::chrono::milliseconds(900));
    EXPECT_EQ(l->state().kind(), State::Case::found);
    EXPECT_EQ(l->state().record()->kind, Kind::pdf);
}

using MiraboViewerGrabTest = MiraboViewerTest;

TEST_F(MiraboViewerGrabTest, APdfAndAHeifPhotoAreShown) {
    const QByteArray pdf = receiptPdf();
    server.enqueue("GET", kDocument, StandInReply::text(200, pdf.toStdString(), "application/pdf"));
    MiraboDocumentPane pane(loader(record("docs/r1.pdf", std::nullopt)).release());
    pane.resize(520, 640);
    pane.show();
    ASSERT_TRUE(waitUntil([&] { return pane.loader().state().kind() == State::Case::found; }));
    settle();
    auto* view = qobject_cast<ui::PdfBytesView*>(pane.stateView()->content());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->hasDocument());
    EXPECT_EQ(view->pageCount(), 1);
    // Built once: a repeated state leaves the same view in place.
    EXPECT_TRUE(view->setBytes("not a pdf"));
    EXPECT_TRUE(view->hasDocument());
    // The page is drawn off the main thread: wait until its text is on screen.
    EXPECT_TRUE(waitUntil([&] {
        const QImage shown = view->grab().toImage();
        for (int y = 0; y < shown.height(); y += 2)
            for (int x = shown.width() / 4; x < shown.width() * 3 / 4; x += 2)
                if (qGray(shown.pixel(x, y)) < 128) return true;
        return false;
    })) << "the page stayed blank";
    grab(pane, "inbox-document-pdf");

    const QByteArray heif = heifPhoto(receiptPicture());
    if (heif.isEmpty()) GTEST_SKIP() << "this libheif has no encoder for the fixture";
    const QImage decoded = decodeReceiptImage(heif);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(240, 320));
    server.enqueue("GET", kDocument, StandInReply::text(200, heif.toStdString(), "image/heic"));
    MiraboDocumentPane photo(loader(record("docs/r1.heic", std::nullopt)).release());
    photo.resize(520, 640);
    photo.show();
    ASSERT_TRUE(waitUntil([&] { return photo.loader().state().kind() == State::Case::found; }));
    settle();
    auto* image = qobject_cast<MiraboImageView*>(photo.stateView()->content());
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->hasImage());
    grab(photo, "inbox-document-heif");

    // Pinch zoom stays within 1 to 5.
    image->pinch(7);
    image->endPinch();
    EXPECT_EQ(image->zoom(), 5.0);
    image->pinch(0.1);
    image->endPinch();
    EXPECT_EQ(image->zoom(), 1.0);

    // Bytes that are no picture show the image view's own message.
    MiraboImageView broken(QByteArray("\x89PNG broken"));
    EXPECT_FALSE(broken.hasImage());
    EXPECT_NE(broken.findChild<ui::EmptyState*>(), nullptr);
}

}  // namespace
}  // namespace brevanto::testing
