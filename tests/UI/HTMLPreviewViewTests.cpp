// The HTML preview of rendered e-mails: embedded "data:" images are drawn,
// anything else (local files by path or address, relative names, the network)
// is never read, and the text is set only when it changes.
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "UI/HTMLPreviewView.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

using HTMLPreviewViewTest = test::ScreenTest;

// The same bytes serve twice in the first test, once as a file on disk and once as a base64
// payload, so its two halves differ only in how the image is addressed.
QByteArray redSquarePng() {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool hasRed(const QImage& image) {
    // Stops at the first pixel that is clearly red. The limits leave room for smoothing at edges:
    // (255, 0, 0) passes, while white (255, 255, 255) fails on green and black text fails on red.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
        }
    return false;
}

TEST_F(HTMLPreviewViewTest, OnlyEmbeddedImagesAreDrawn) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("red.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(redSquarePng());
    file.close();
    const QString previous = QDir::currentPath();
    // With the working directory moved here, the relative name red.png points at a file that
    // exists. Otherwise that image would stay away merely because there was nothing to find.
    QDir::setCurrent(folder.path());

    // Three ways to the same file: a file address, a plain path and a relative name. Both markers
    // are filled in one call, so a percent sign in the first value is not taken for the second
    // marker.
    const QString local = QStringLiteral("<p>Lokaal</p><img src='%1'><img src='%2'><img src='red.png'>")
                              .arg(QUrl::fromLocalFile(path).toString(), path);
    HTMLPreviewView view(local);
    view.resize(300, 300);
    const QImage withLocal = grabIn(view, Appearance::light, "html-preview-local");
    EXPECT_FALSE(hasRed(withLocal));
    // The document holds a 1 x 1 image under the relative name, not the 40 x 40 one from disk, so
    // the file was not read even though nothing red showed.
    const QImage stored = view.document()
                              ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("red.png")))
                              .value<QImage>();
    EXPECT_EQ(stored.size(), QSize(1, 1));

    view.setDocumentHtml(QStringLiteral("<p>Ingebed</p><img src='data:image/png;base64,%1'>")
                             .arg(QString::fromLatin1(redSquarePng().toBase64())));
    const QImage withEmbedded = grabIn(view, Appearance::light, "html-preview-embedded");
    EXPECT_TRUE(hasRed(withEmbedded));
    // The process shares one working directory, so it goes back before the temporary folder is
    // removed at the end of the scope.
    QDir::setCurrent(previous);
}

TEST_F(HTMLPreviewViewTest, DataAddressesAreDecodedAndOthersRefused) {
    // An empty optional means refused, which differs from an address that decodes to zero bytes.
    // The scheme counts in capitals too, the media type may be left out, and bad base64 or a
    // missing comma refuses the whole address.
    const std::pair<const char*, std::optional<QByteArray>> cases[] = {
        {"data:text/plain,Hallo%20wereld", QByteArray("Hallo wereld")},
        {"data:text/plain;base64,SGFsbG8=", QByteArray("Hallo")},
        {"DATA:,x", QByteArray("x")},
        {"data:image/png;base64,@@@", std::nullopt},
        {"data:geen-komma", std::nullopt},
        {"http://127.0.0.1/pixel.gif", std::nullopt},
        {"file:///etc/hostname", std::nullopt},
        {"logo.png", std::nullopt},
    };
    HTMLPreviewView view;
    for (const auto& [address, expected] : cases) {
        const QUrl url(QString::fromLatin1(address));
        EXPECT_EQ(HTMLPreviewView::decodeDataUrl(url), expected) << address;
        // The loader has to agree with the decoder on each address: an invalid variant where it
        // refuses, the same bytes where it decodes.
        const QVariant loaded = view.loadResource(QTextDocument::StyleSheetResource, url);
        EXPECT_EQ(loaded.isValid(), expected.has_value()) << address;
        if (expected) EXPECT_EQ(loaded.toByteArray(), *expected) << address;
    }
}

TEST_F(HTMLPreviewViewTest, LinksAreInertAndTheSameTextIsNotReloaded) {
    HTMLPreviewView view(QStringLiteral("<a href='https://voorbeeld.nl/betaal'>Betaal</a>"));
    EXPECT_FALSE(view.openLinks());
    EXPECT_FALSE(view.openExternalLinks());
    QSignalSpy activated(&view, &HTMLPreviewView::linkActivated);
    // Emitting the signal stands in for a click. The view passes it on once as linkActivated, and
    // its source stays empty because it did not navigate.
    emit view.anchorClicked(QUrl(QStringLiteral("https://voorbeeld.nl/betaal")));
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(view.source(), QUrl());
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Betaal"));

    view.verticalScrollBar()->setValue(0);
    // The selection is the probe here: loading text into the document drops it, so it survives
    // only if the second call left the document alone.
    view.selectAll();
    view.setDocumentHtml(view.documentHtml());  // unchanged: the selection stays
    EXPECT_TRUE(view.textCursor().hasSelection());
    view.setDocumentHtml(QStringLiteral("<p>Nieuw</p>"));
    EXPECT_FALSE(view.textCursor().hasSelection());
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Nieuw"));
}

}  // namespace
}  // namespace brevanto::ui
