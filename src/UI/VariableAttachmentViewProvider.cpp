#include "UI/VariableAttachmentViewProvider.hpp"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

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
    QSize chip = chipSize(QString::fromStdString(attachment->definition().label));
    // With the text's ascent a and descent d, a line of height H has its
    // baseline at a + (H - a - d) / 2; the chip reaches from the baseline
    // (cap + chip) / 2 up and (chip - cap) / 2 down. Both fit when H is the
    // chip's height plus the difference between the cap height and a - d.
    QFontMetricsF text(textFont(document, format));
    return QSizeF(chip.width(), chip.height() + std::abs(text.capHeight() - (text.ascent() - text.descent())));
}

void VariableAttachmentViewProvider::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                                                const QTextFormat& format) {
    auto attachment = VariableAttachment::from(format);
    if (!attachment) return;
    const auto& definition = attachment->definition();
    QString label = QString::fromStdString(definition.label);
    QFont font = textFont(document, format);
    // The object stands at the top of the line: the baseline lies the line's
    // ascent below it.
    QFontMetricsF text(font);
    qreal ascent = text.ascent() + (rect.height() - text.ascent() - text.descent()) / 2;
    if (document) {
        QTextBlock block = document->findBlock(position);
        if (QTextLayout* layout = block.layout()) {
            QTextLine line = layout->lineForTextPosition(position - block.position());
            if (line.isValid()) ascent = line.ascent();
        }
    }
    QRectF bounds = attachmentBounds(label, font);
    VariableTag::paint(*painter, bounds.translated(rect.left(), rect.top() + ascent), label, tone(definition.category));
}

}  // namespace brevanto::ui
