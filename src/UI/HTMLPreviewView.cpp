#include "UI/HTMLPreviewView.hpp"

#include <QImage>
#include <QPalette>
#include <QTextDocument>
#include <QUrl>
#include <optional>

namespace brevanto::ui {

namespace {

// A blank pixel stands in for every image that is not embedded: the text
// layout reads an image it was given no data for from the disk itself.
QImage blankImage() {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A document that resolves every resource itself: the default one reads local
// files for addresses it cannot otherwise load.
class InertDocument final : public QTextDocument {
public:
    explicit InertDocument(QObject* parent) : QTextDocument(parent) {}

    QVariant loadResource(int type, const QUrl& name) override { return HTMLPreviewView::inertResource(type, name); }
};

}  // namespace

HTMLPreviewView::HTMLPreviewView(const QString& html, QWidget* parent) : QTextBrowser(parent) {
    setDocument(new InertDocument(this));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setUndoRedoEnabled(false);
    setAccessibleName(QStringLiteral("Voorbeeld van de e-mail"));
    // A mail is written for white paper, as a mail program shows it, in either
    // appearance; the body gets the usual 8 px margin.
    QPalette paper = palette();
    paper.setColor(QPalette::Base, Qt::white);
    paper.setColor(QPalette::Text, Qt::black);
    paper.setColor(QPalette::Link, QColor(0x0B, 0x57, 0xD0));
    setPalette(paper);
    viewport()->setAutoFillBackground(true);
    document()->setDocumentMargin(8);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        emit linkActivated(url);
    });
    setDocumentHtml(html);
}

void HTMLPreviewView::setDocumentHtml(const QString& html) {
    if (loaded_ && html == html_) return;
    html_ = html;
    loaded_ = true;
    // No base address: relative references resolve to nothing.
    document()->setBaseUrl(QUrl());
    setHtml(html);
}

QVariant HTMLPreviewView::loadResource(int type, const QUrl& name) { return inertResource(type, name); }

QVariant HTMLPreviewView::inertResource(int type, const QUrl& name) {
    if (auto bytes = decodeDataUrl(name)) {
        if (type != QTextDocument::ImageResource) return *bytes;
        QImage image;
        if (image.loadFromData(*bytes)) return image;
    }
    if (type == QTextDocument::ImageResource) return blankImage();
    return {};
}

std::optional<QByteArray> HTMLPreviewView::decodeDataUrl(const QUrl& url) {
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0) return std::nullopt;
    const QByteArray text = url.toString(QUrl::FullyEncoded).toLatin1();
    const qsizetype comma = text.indexOf(',');
    if (comma < 0) return std::nullopt;
    const QByteArray header = text.mid(5, comma - 5);  // after "data:"
    const QByteArray payload = text.mid(comma + 1);
    QByteArray bytes;
    if (header.toLower().endsWith(";base64")) {
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromPercentEncoding(payload),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return std::nullopt;
        bytes = std::move(*decoded);
    } else {
        bytes = QByteArray::fromPercentEncoding(payload);
    }
    if (bytes.size() > kMaxResourceBytes) return std::nullopt;
    return bytes;
}

}  // namespace brevanto::ui
