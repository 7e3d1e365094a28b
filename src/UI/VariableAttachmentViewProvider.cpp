#include "UI/VariableAttachmentViewProvider.hpp"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>

#include "UI/VariableAttachment.hpp"
#include "UI/VariableTag.hpp"

namespace brevanto::ui {
namespace {

// The text font at a chip: its own format's font over the document's default.
QFont textFont(const QTextDocument* document, const QTextFormat& format) {
    QFont font = format.toCharFormat().font();
    return document ? font.resolve(document->defaultFont()) : font;
}

}  // namespace

void VariableAttachmentViewProvider::install(QTextDocument& document) {
    auto* provider = new VariableAttachmentViewProvider(&document);
    document.documentLayout()->registerHandler(VariableAttachment::objectType(), provider);
}

QSize VariableAttachmentViewProvider::chipSize(const QString& label) { return VariableTag::chipSize(label); }

QRectF VariableAttachmentViewProvider::attachmentBounds(const QString& label, const QFont& font) {
    QSizeF size = chipSize(label);
    qreal capHeight = QFontMetricsF(font).capHeight();
    return QRectF(0, -(capHeight + size.height()) / 2, size.width(), size.height());
}

QSizeF VariableAttachmentViewProvider::intrinsicSize(QTextDocument* document, int, const QTextFormat& format) {
    auto attachment = VariableAttachment::from(format);
    if (!attachment) return {};
    QRectF bounds = attachmentBounds(QString::fromStdString(attachment->definition().label), textFont(document, format));
    return QSizeF(bounds.width(), -bounds.top());
}

void VariableAttachmentViewProvider::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                                                const QTextFormat& format) {
    auto attachment = VariableAttachment::from(format);
    if (!attachment) return;
    const auto& definition = attachment->definition();
    QString label = QString::fromStdString(definition.label);
    QRectF bounds = attachmentBounds(label, textFont(document, format));
    VariableTag::paint(*painter, bounds.translated(rect.left(), rect.bottom()), label, tone(definition.category));
}

}  // namespace brevanto::ui
