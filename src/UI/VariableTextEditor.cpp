/*
 * Lets the user edit a text in which offered placeholders appear as chips, while the outside sees
 * plain text with "{{key}}" in it. Loading splits the text into runs and inserts them into a
 * QTextDocument as text and chip objects; reading walks the document and joins the same pieces
 * back together. An edit makes the document report a change, from which the plain text is read
 * anew and emitted if it differs. Line breaks keep their original characters in the block formats,
 * so that loading and reading back do not alter them.
 */
#include "UI/VariableTextEditor.hpp"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/Theme.hpp"
#include "UI/VariableAttachment.hpp"
#include "UI/VariableAttachmentViewProvider.hpp"
#include "UI/VariablePicker.hpp"
#include "UI/VariableText.hpp"

namespace brevanto::ui {
namespace {

namespace C = BrevantoTokens::Colors;
using BrevantoTokens::Typography::Style;

// One such character holds the place of a chip in the document; which variable it is lies in its
// character format.
constexpr QChar kObject = QChar::ObjectReplacementCharacter;
// Block format: the break that ends the paragraph when it is not "\n".
constexpr int kBreakProperty = QTextFormat::UserProperty + 0x5611;
// Clipboard form of a copied stretch: its text runs and chips, in order.
constexpr auto kMimeType = "application/x-brevanto-variable-text";
// Distance added between lines, in pixels, through LineDistanceHeight in makeAttributedText.
constexpr qreal kLineSpacing = 7;

// What the text system reads as a paragraph break ("\r\n" is one break).
qsizetype breakLength(QStringView text, qsizetype at) {
    // Returns how many units the break at this position takes, or 0 for an ordinary character. In
    // "a\r\nb" position 1 gives 2, so the caller skips both units. U+2028 is not listed and so
    // stays in the text like any other character.
    char16_t c = text[at].unicode();
    if (c == u'\r') return at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
    return c == u'\n' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1 ? 1 : 0;
}

QString breakAfter(const QTextBlock& block) {
    // Just the unusual breaks are stored. A paragraph without the property, such as one from a
    // text with plain "\n", ends in "\n".
    QVariant stored = block.blockFormat().property(kBreakProperty);
    return stored.isValid() ? stored.toString() : QStringLiteral("\n");
}

// Inserts text at the cursor; each line break becomes a paragraph break that
// remembers its characters. The paragraph after the break keeps the break the
// paragraph had before.
void insertText(QTextCursor& cursor, QStringView text, const QTextCharFormat& format) {
    // Breaks are taken out here because QTextCursor::insertText would make paragraphs of them
    // itself, and then nothing would record which characters they were. As an example, pasting
    // "1\n2" between x and y in a paragraph that ends in "\r\n" gives "x1" ending in "\n" and "2y"
    // still ending in "\r\n".
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype length = breakLength(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        if (i > start) cursor.insertText(text.mid(start, i - start).toString(), format);
        // Two copies of the current format: before goes to the paragraph that the new break ends,
        // after goes to the one that follows. Both keep the line spacing.
        QTextBlockFormat after = cursor.blockFormat();
        QTextBlockFormat before = after;
        QStringView lineBreak = text.mid(i, length);
        if (lineBreak == u"\n")
            before.clearProperty(kBreakProperty);
        else
            before.setProperty(kBreakProperty, lineBreak.toString());
        // This has to happen before insertBlock, which moves the cursor into the new paragraph.
        cursor.setBlockFormat(before);
        cursor.insertBlock(after, format);
        i += length;
        start = i;
    }
    if (start < text.size()) cursor.insertText(text.mid(start).toString(), format);
}

void insertChip(QTextCursor& cursor, const VariableDefinition& definition, const QFont& font) {
    // A single character with the chip's format; the definition travels in that format, and
    // pieces() gets it back through VariableAttachment::from. insertText replaces a selection if
    // the cursor has one.
    cursor.insertText(QString(kObject), VariableAttachment(definition).format(font));
}

struct Piece {
    QString text;                                // when no chip
    std::optional<VariableDefinition> chip;
};

// The stretch [from, to) of a document as text and chips; objects of other
// kinds are left out.
std::vector<Piece> pieces(const QTextDocument& document, int from, int to) {
    std::vector<Piece> out;
    // Appends to the previous piece when that is text too, so a change of format or a paragraph
    // break does not split a stretch. Two text pieces never stand next to each other.
    auto appendText = [&out](QStringView text) {
        if (text.isEmpty()) return;
        if (out.empty() || out.back().chip) out.push_back({});
        out.back().text += text;
    };
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            // A fragment can begin before the stretch or run past its end, as with a selection in
            // the middle of a word, so it is clipped to [from, to).
            int start = std::max(fragment.position(), from);
            int end = std::min(fragment.position() + fragment.length(), to);
            if (start >= end) continue;
            QString text = fragment.text().mid(start - fragment.position(), end - start);
            QTextCharFormat format = fragment.charFormat();
            auto attachment = VariableAttachment::from(format);
            // An object that is no chip, for example an image. Its placeholder character is
            // dropped below.
            bool otherObject = !attachment && format.objectType() != QTextFormat::NoObject;
            qsizetype runStart = 0;
            for (qsizetype i = 0; i < text.size(); ++i) {
                // The character alone does not make an object: one that stands in ordinary text,
                // without an object format, is kept as text. Checking each character also finds
                // several chips within one fragment.
                if (text[i] != kObject || (!attachment && !otherObject)) continue;
                appendText(QStringView(text).mid(runStart, i - runStart));
                if (attachment) out.push_back({{}, attachment->definition()});
                runStart = i + 1;
            }
            appendText(QStringView(text).mid(runStart));
        }
        // A block's length counts its separator. A block at position 5 with length 4 has
        // characters at 5, 6 and 7 and its break at 8, so the break belongs to the stretch if from
        // <= 8 < to.
        int breakAt = block.position() + block.length() - 1;
        // The last block also has a separator position but no break in the text, hence the test
        // for a next block. Without it a text would gain a "\n" each time it is read.
        if (block.next().isValid() && breakAt >= from && breakAt < to) appendText(breakAfter(block));
    }
    return out;
}

QString joined(const std::vector<Piece>& pieces) {
    QString out;
    // Chips turn back into "{{key}}", the form that splitVariableText recognises.
    for (const auto& piece : pieces) out += piece.chip ? QString::fromStdString(piece.chip->token()) : piece.text;
    return out;
}

// Text becomes a JSON string and a chip an object, as in ["Beste ",{"key":"klant_naam"}]. The
// label and category are left out: the field that receives the paste looks the key up in its own
// variables.
QByteArray encode(const std::vector<Piece>& pieces) {
    QJsonArray array;
    for (const auto& piece : pieces) {
        if (piece.chip)
            array.append(QJsonObject{{"key", QString::fromStdString(piece.chip->key)}});
        else
            array.append(piece.text);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Text runs and chip keys of a clipboard stretch; none when it is not one.
std::optional<std::vector<std::pair<QString, bool>>> decode(const QByteArray& data) {
    QJsonParseError error;
    QJsonDocument json = QJsonDocument::fromJson(data, &error);
    // One unexpected element rejects the whole array instead of pasting part of it. The caller
    // then falls back on the plain text, if there is any.
    if (error.error != QJsonParseError::NoError || !json.isArray()) return std::nullopt;
    std::vector<std::pair<QString, bool>> out;  // text or key, is a key
    for (const auto& value : json.array()) {
        if (value.isString())
            out.emplace_back(value.toString(), false);
        else if (value.isObject() && value.toObject().value("key").isString())
            out.emplace_back(value.toObject().value("key").toString(), true);
        else
            return std::nullopt;
    }
    return out;
}

// Reaches the text view to insert a chip at the caret; does nothing once the
// view is gone.
struct VariableTextEditorController {
    // A QPointer becomes null when the view is destroyed, which is what insert() tests.
    QPointer<QTextEdit> textView;
    QFont baseFont;

    void insert(const VariableDefinition& definition) const {
        if (!textView) return;
        // textCursor() returns a copy, so the view's own caret has to be set afterwards. The
        // insertion itself changes the document and so reaches applyEdit like a typed character.
        QTextCursor cursor = textView->textCursor();
        insertChip(cursor, definition, baseFont);  // replaces a selection
        textView->setTextCursor(cursor);           // the caret right behind the chip
    }
};

// The text view: plain text and its own chips only, Return ignored on one line.
class VariableTextView : public QTextEdit {
public:
    // The lookup is kept by reference, not copied: it belongs to the editor's Private and has to
    // be alive whenever something is pasted.
    VariableTextView(const VariableLookup& lookup, bool singleLine, QWidget* parent)
        : QTextEdit(parent), lookup_(lookup), singleLine_(singleLine) {
        setObjectName("variable-text-view");
        setAcceptRichText(false);
        setFrameShape(QFrame::NoFrame);
        viewport()->setAutoFillBackground(false);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A single-line field grows with its content instead of scrolling, so it needs no bar.
        setVerticalScrollBarPolicy(singleLine ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        // An e-mail's subject and body have no place for a tab character: Tab moves on.
        setTabChangesFocus(true);
        document()->setDocumentMargin(0);
        // Done before any text is loaded, so that chips have their handler when they are first
        // laid out.
        VariableAttachmentViewProvider::install(*document());
        setSizePolicy(QSizePolicy::Expanding, singleLine ? QSizePolicy::Fixed : QSizePolicy::Expanding);
        // Text typed right behind a chip starts from the chip's format: make it text.
        connect(this, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& format) {
            if (VariableAttachment::carriesVariable(format)) setCurrentCharFormat(VariableAttachment::textFormat(format));
        });
        // "Single line" means no Return, not no wrapping: a long subject wraps, the document gets
        // taller and the field's height follows.
        if (singleLine)
            connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                    [this] { setFixedHeight(heightForContent()); });
    }

    QSize sizeHint() const override { return QSize(240, singleLine_ ? heightForContent() : 120); }
    QSize minimumSizeHint() const override { return QSize(48, singleLine_ ? 36 : 120); }

    int heightForContent() const {
        // Document margin and frame are both zero, so the document's height is the height needed.
        // A document of 52.3 px gives 53, and one of 20 px gives the minimum of 36.
        return std::max(36, static_cast<int>(std::ceil(document()->documentLayout()->documentSize().height())));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Tested before the paragraph branch further down, which would insert a break for the same
        // key.
        if (lineBreak && singleLine_) {
            // Nothing is inserted and editing goes on; a Return with Control or
            // Alt is left to the window (a default action).
            event->setAccepted(!(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)));
            return;
        }
        if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
            (event->modifiers() & Qt::ControlModifier)) {
            // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift; either one moves
            // backwards.
            focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::InsertParagraphSeparator) && !isReadOnly()) {
            // A new paragraph, also on an empty line (the text control would
            // reset an empty paragraph's format there instead).
            QTextCursor cursor = textCursor();
            // The new paragraph takes over the block format, and with it the line spacing and the
            // kind of break. In a text with "\r\n" a typed Return therefore becomes "\r\n" as
            // well. The character format is turned into a text format first, in case the caret is
            // right behind a chip.
            cursor.insertBlock(cursor.blockFormat(), VariableAttachment::textFormat(cursor.charFormat()));
            setTextCursor(cursor);
            ensureCursorVisible();
            event->accept();
            return;
        }
        // Whatever is not handled above goes to QTextEdit, including Return in a read-only view.
        QTextEdit::keyPressEvent(event);
    }

    QMimeData* createMimeDataFromSelection() const override {
        QTextCursor cursor = textCursor();
        // The same walk that plainText uses, limited to the selection, so copied text matches what
        // the editor would emit for that stretch.
        auto selected = pieces(*document(), cursor.selectionStart(), cursor.selectionEnd());
        auto* data = new QMimeData;
        // Two forms go on the clipboard: text with "{{key}}" for other programs, and the private
        // format from which these fields rebuild chips.
        data->setText(joined(selected));
        data->setData(kMimeType, encode(selected));
        return data;
    }

    bool canInsertFromMimeData(const QMimeData* source) const override {
        return source->hasFormat(kMimeType) || source->hasText();
    }

    // Own chips come back as chips when this field offers their variable, else
    // as their placeholder text; other data only as its plain text (rich text
    // loses its styling, images are not taken).
    void insertFromMimeData(const QMimeData* source) override {
        // An unreadable private form gives no runs, and the text form is used in its place.
        auto runs = source->hasFormat(kMimeType) ? decode(source->data(kMimeType)) : std::nullopt;
        // Returning here, before the selection is removed, leaves the document as it was.
        if (!runs && !source->hasText()) return;
        QTextCursor cursor = textCursor();
        // Removing the selection and inserting the runs form one undo step, and the document
        // reports one change at the end, so textChanged is not emitted for states in between.
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        // Without textFormat, pasting right behind a chip would give the pasted text that chip's
        // format.
        QTextCharFormat format = VariableAttachment::textFormat(cursor.charFormat());
        if (runs) {
            for (const auto& [text, isKey] : *runs) {
                // Just chips from the private form are looked up. A "{{bedrag}}" that arrives as
                // text is inserted as text, and becomes a chip when that text is next loaded.
                const VariableDefinition* definition = isKey ? lookup_.find(text.toStdString()) : nullptr;
                if (definition)
                    insertChip(cursor, *definition, format.font());
                else
                    insertText(cursor, isKey ? "{{" + text + "}}" : text, format);
            }
        } else {
            insertText(cursor, source->text(), format);
        }
        cursor.endEditBlock();
        // cursor is a copy, so this is what puts the caret behind the pasted stretch.
        setTextCursor(cursor);
        ensureCursorVisible();
    }

private:
    // Refers to the lookup in VariableTextEditor::Private.
    const VariableLookup& lookup_;
    bool singleLine_;
};

// The field's chrome: a rounded surface with a hairline border.
class Field : public QWidget {
public:
    explicit Field(QWidget* parent) : QWidget(parent) {}
    // Read when painting; whoever changes it has to call update(), as applyDisabled does.
    bool disabledLook = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(C::border.color(), 1));
        painter.setBrush(disabledLook ? C::bgSunken.color() : C::bgSurface.color());
        qreal r = BrevantoTokens::Radius::md;
        // Moving the path in by half a pixel keeps the whole 1 px border inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
};

// "+ Variabele": the compact secondary button with the plus icon before its title.
class AddVariableButton : public BrevantoButton {
public:
    // The base class gets an empty title, so that it paints the capsule without text and
    // paintEvent can place icon and title together. For the same reason the accessible name is set
    // by hand.
    explicit AddVariableButton(QWidget* parent) : BrevantoButton(QString(), ButtonTreatment::secondaryCompact, parent) {
        setObjectName("variable-text-editor-add-button");
        setAccessibleName(title());
        setFont(BrevantoTokens::Typography::font(Style::labelMd));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    static QString title() { return QStringLiteral("Variabele"); }
    QSize sizeHint() const override {
        QFontMetrics metrics(font());
        QSize pad = padding(ButtonTreatment::secondaryCompact);
        // Icon, a gap of 4 and the title, with padding on both sides. paintEvent uses the same sum
        // without the padding, so the two have to change together.
        return QSize(kIcon + 4 + metrics.horizontalAdvance(title()) + 2 * pad.width(),
                     std::max(kIcon, metrics.height()) + 2 * pad.height());
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        BrevantoButton::paintEvent(event);  // the capsule; the title is ours
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) painter.setOpacity(0.5);
        QFontMetricsF metrics(font());
        qreal width = kIcon + 4 + metrics.horizontalAdvance(title());
        // Centres icon and title as one block: with a title of 52 px the block is 13 + 4 + 52 = 69
        // wide and starts at 12 in a button of 93.
        qreal x = (this->width() - width) / 2;
        paintBrevantoIcon(painter, QRectF(x, (height() - kIcon) / 2.0, kIcon, kIcon), BrevantoIcon::plus, textColor());
        painter.setFont(font());
        painter.setPen(textColor());
        painter.drawText(QRectF(x + kIcon + 4, 0, width - kIcon - 4, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         title());
    }

private:
    static constexpr int kIcon = 13;
};

}  // namespace

// Holds the editor's state and the paths between text and document. Two strings are kept: text is
// the value the outside sees, and lastEmittedPlainText is what the document stands for. The
// loading flag silences applyEdit while the document is being filled.
struct VariableTextEditor::Private {
    VariableTextEditor* q;
    QString text;
    // Has to stay above lookup: members are initialised in the order of declaration, and lookup is
    // built from this one.
    std::vector<VariableGroup> variables;
    VariableLookup lookup;
    bool singleLine;
    bool disabled;
    // Set by a load as well as by an edit, so it has a value even when nothing has been emitted.
    std::optional<QString> lastEmittedPlainText;
    VariableTextEditorController controller;
    bool loading = false;

    Field* field = nullptr;
    VariableTextView* view = nullptr;
    AddVariableButton* addButton = nullptr;
    QGraphicsOpacityEffect* fade = nullptr;

    Private(VariableTextEditor* editor, const QString& text, std::vector<VariableGroup> groups, bool singleLine,
            bool disabled)
        : q(editor), text(text), variables(std::move(groups)), lookup(variables), singleLine(singleLine),
          disabled(disabled) {}

    void reloadFromText(const QString& plain) {
        // Clearing and refilling the document reports changes like typing does. Without the flag,
        // applyEdit would treat a load as an edit by the user and emit textChanged.
        loading = true;
        makeAttributedText(*view->document(), plain, variables, font());
        loading = false;
        lastEmittedPlainText = plain;
    }

    void applyEdit() {
        if (loading) return;
        // The whole text is read again on each change, so no bookkeeping of single edits is
        // needed.
        QString plain = plainText(*view->document());
        lastEmittedPlainText = plain;
        // The document also reports changes that leave the text alone, such as a new format; those
        // are not passed on.
        if (plain == text) return;
        // Stored before the signal goes out, so that a receiver calling text() gets the new value,
        // and one calling setText() with it returns without a reload that would lose the caret.
        text = plain;
        emit q->textChanged(text);
    }

    void applyDisabled() {
        view->setReadOnly(disabled);
        // A disabled field takes no typing, but its text can still be selected with the mouse and
        // copied.
        view->setTextInteractionFlags(disabled ? Qt::TextSelectableByMouse : Qt::TextEditorInteraction);
        addButton->setEnabled(!disabled);
        field->disabledLook = disabled;
        fade->setOpacity(disabled ? 0.6 : 1.0);
        field->update();
    }

    void openPicker() {
        auto* sheet = new VariablePickerSheet(variables, q);
        // A new sheet is made for each opening and deletes itself when closed, by a pick or by
        // cancelling.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setMinimumSize(420, 480);
        sheet->resize(480, 640);
        // The sheet may be gone while the connection exists, so the lambda checks a guarded
        // pointer rather than using sheet itself.
        QPointer<VariablePickerSheet> guard(sheet);
        connect(sheet, &VariablePickerSheet::picked, q, [this, guard](const VariableDefinition& definition) {
            // The chip goes in at the view's caret, or replaces its selection; the sheet, which
            // stays open after a pick, is closed next.
            controller.insert(definition);
            if (guard) guard->close();
        });
        // open() returns at once; the pick arrives later through the signal.
        sheet->open();
    }
};

VariableTextEditor::VariableTextEditor(const QString& text, std::vector<VariableGroup> variables, bool singleLine,
                                       std::optional<QString> placeholder, bool disabled,
                                       std::optional<QString> label, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Private>(this, text, std::move(variables), singleLine, disabled)) {
    setObjectName("variable-text-editor");

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(QMargins());
    column->setSpacing(BrevantoTokens::Spacing::xs);

    auto* header = new QHBoxLayout;
    header->setSpacing(BrevantoTokens::Spacing::sm);
    if (label) {
        auto* caption = new TokenLabel(*label, Style::fieldLabel, C::fg, this);
        caption->setTextFormat(Qt::PlainText);
        header->addWidget(caption);
    }
    header->addSpacing(BrevantoTokens::Spacing::sm);
    header->addStretch(1);
    d_->addButton = new AddVariableButton(this);
    header->addWidget(d_->addButton);
    column->addLayout(header);

    d_->field = new Field(this);
    auto* inside = new QVBoxLayout(d_->field);
    inside->setContentsMargins(BrevantoTokens::Spacing::all(BrevantoTokens::Spacing::sm));
    // The view keeps a reference to this lookup, not a copy.
    d_->view = new VariableTextView(d_->lookup, singleLine, d_->field);
    d_->view->setFont(font());  // also the document's default font: new text takes it
    if (placeholder) d_->view->setPlaceholderText(*placeholder);
    // The caption above is a separate widget: the text itself carries its name.
    if (label) d_->view->setAccessibleName(*label);
    else if (placeholder) d_->view->setAccessibleName(*placeholder);
    inside->addWidget(d_->view);
    // The effect works on the field and its children, so surface, text and chips fade together.
    // setGraphicsEffect takes ownership of it.
    d_->fade = new QGraphicsOpacityEffect(d_->field);
    d_->field->setGraphicsEffect(d_->fade);
    // A multi-line field takes the spare height itself. A single-line field keeps its own height,
    // and the stretch added next takes the rest.
    column->addWidget(d_->field, singleLine ? 0 : 1);
    if (singleLine) column->addStretch(1);

    // The controller, the first load and applyDisabled need the view, the button and the effect,
    // so they come after all of these exist.
    d_->controller.textView = d_->view;
    d_->controller.baseFont = font();
    d_->reloadFromText(d_->text);
    d_->applyDisabled();

    // Connected after the first load, so constructing an editor emits no textChanged.
    connect(d_->view->document(), &QTextDocument::contentsChanged, this, [this] { d_->applyEdit(); });
    connect(d_->addButton, &QAbstractButton::clicked, this, [this] { d_->openPicker(); });
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] {
        d_->field->update();
        // A QTextEdit paints its text on the viewport, so updating the view itself would not
        // redraw the chips.
        d_->view->viewport()->update();
        d_->addButton->update();
    });
}

// Defined here, where Private is a complete type, as unique_ptr needs that to delete it.
VariableTextEditor::~VariableTextEditor() = default;

QString VariableTextEditor::text() const { return d_->text; }

void VariableTextEditor::setText(const QString& text) {
    // A reload drops the caret and the undo history, so a text that the document already stands
    // for is not loaded again. When a reload does happen, it emits nothing, because applyEdit is
    // silenced.
    if (text == d_->text && d_->lastEmittedPlainText == text) return;
    d_->text = text;
    if (d_->lastEmittedPlainText == text) return;  // the editor's own write coming back
    d_->reloadFromText(text);
}

const std::vector<VariableGroup>& VariableTextEditor::variables() const { return d_->variables; }
bool VariableTextEditor::isSingleLine() const { return d_->singleLine; }
bool VariableTextEditor::isEditingDisabled() const { return d_->disabled; }

void VariableTextEditor::setEditingDisabled(bool disabled) {
    d_->disabled = disabled;
    d_->applyDisabled();
}

QFont VariableTextEditor::font() { return BrevantoTokens::Typography::font(Style::bodyMd); }

void VariableTextEditor::makeAttributedText(QTextDocument& document, const QString& text,
                                            const std::vector<VariableGroup>& variables, const QFont& font) {
    bool undo = document.isUndoRedoEnabled();
    // Switching undo off also empties the history, so the user cannot undo back into the previous
    // text. The former setting is restored at the end.
    document.setUndoRedoEnabled(false);  // a loaded text is where undo starts
    document.clear();
    QTextCursor cursor(&document);
    // Groups the insertions, so the document is reported as changed when the block ends and not
    // after every run.
    cursor.beginEditBlock();
    QTextBlockFormat block;
    // Set on the first paragraph only; later ones get it because insertText copies the format of
    // the current block to the next.
    block.setLineHeight(kLineSpacing, QTextBlockFormat::LineDistanceHeight);
    QTextCharFormat textFormat;
    textFormat.setFont(font);
    cursor.setBlockFormat(block);
    // Gives an empty paragraph the font too, so that typing into an empty field starts with it.
    cursor.setBlockCharFormat(textFormat);
    // The runs point to definitions in this lookup, so it has to live until the loop ends.
    VariableLookup lookup(variables);
    // A view on the string's own UTF-16 units, without a copy. QString counts in the same units,
    // so a run's offset and length can go straight into mid() below.
    std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
    for (const auto& run : splitVariableText(units, lookup)) {
        if (run.definition)
            insertChip(cursor, *run.definition, font);
        else
            insertText(cursor, QStringView(text).mid(static_cast<qsizetype>(run.offset), static_cast<qsizetype>(run.length)),
                       textFormat);
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

QString VariableTextEditor::plainText(const QTextDocument& document) {
    // characterCount() includes the final separator: a document with "ab" has 3. Passing it covers
    // the whole text, and pieces() adds no break for the last block, so the result is "ab".
    return joined(pieces(document, 0, document.characterCount()));
}

}  // namespace brevanto::ui
