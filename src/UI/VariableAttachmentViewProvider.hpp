#pragma once
// Draws every chip of a variable text: the handler of the chip object type on
// a text document's layout. A chip shows the variable's label (never its key)
// as a VariableTag in its category's tone, with its middle at half the cap
// height of the text around it, so it sits centred on the capitals.
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QTextObjectInterface>

class QFont;
class QTextDocument;

namespace brevanto::ui {

class VariableAttachmentViewProvider : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // Registers a provider (owned by the document) for the chips of `document`.
    static void install(QTextDocument& document);

    // The tag's size for a label (the label in the tag font, 8 px either side,
    // 2 px above and below); nothing else about the variable enters.
    static QSize chipSize(const QString& label);
    // The chip's rectangle relative to the baseline of text set in `textFont`
    // (y grows downwards): x 0, top at -(cap height + chip height) / 2.
    static QRectF attachmentBounds(const QString& label, const QFont& textFont);

    // A chip stands at the top of its line (see VariableAttachment::format); the
    // layout makes a line as tall as its tallest such object and shares what it
    // adds out evenly above and below the text. The object is as tall as the
    // chip plus what keeps the chip, centred on the capitals, inside the line;
    // the chip is drawn from the line's baseline.
    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

private:
    using QObject::QObject;
};

}  // namespace brevanto::ui
