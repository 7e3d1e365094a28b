#pragma once
// Shows an HTML document given as text (a rendered e-mail) as a picture of the
// mail: a read-only rich-text view that runs no script, loads nothing from the
// network or the disk, and does not follow links. The only resources it takes
// are "data:" addresses embedded in the document itself; everything else
// (remote images, tracking pixels, style sheets, local files) resolves to
// nothing. A click on a link is reported and goes nowhere.
#include <QTextBrowser>

namespace brevanto::ui {

class HTMLPreviewView : public QTextBrowser {
    Q_OBJECT
public:
    explicit HTMLPreviewView(const QString& html = {}, QWidget* parent = nullptr);

    // Loads the document (with no base address); the same text again changes nothing.
    void setDocumentHtml(const QString& html);
    const QString& documentHtml() const { return html_; }

    // The resource an address stands for: the decoded content of a "data:"
    // address; for any other a blank pixel as image and nothing else.
    QVariant loadResource(int type, const QUrl& name) override;
    static QVariant inertResource(int type, const QUrl& name);
    // The payload of a "data:" address (base64 or percent-encoded); none for
    // another scheme or a malformed address.
    static std::optional<QByteArray> decodeDataUrl(const QUrl& url);
    // Data resources larger than this are refused.
    static constexpr qsizetype kMaxResourceBytes = 8 * 1024 * 1024;

signals:
    // A link of the document was activated; nothing is opened.
    void linkActivated(const QUrl& url);

private:
    QString html_;
    bool loaded_ = false;
};

}  // namespace brevanto::ui
