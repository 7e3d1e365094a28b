/*
 * Builds the text inputs from shared pieces: a column with an optional title, a painted frame
 * round a see-through Qt input, and an error line that is hidden while there is no error. Edits in
 * the inner input come out as the field's own textChanged, while text set by code is kept from
 * echoing. The frame finds its focus state from the application's focus signal, and setErrorState
 * updates frame and error line together. Colours are read from tokens when painting or restyling,
 * so a change of appearance needs only a repaint or a new palette.
 */
#include "UI/FormFields.hpp"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include "UI/Theme.hpp"
#include "UI/ControlSupport.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

// The placeholder token is kept by reference for later appearance changes, so it must outlive the
// input, as the tokens in Colors do. A temporary token must not be passed.
void styleFieldInput(QWidget* input, const ColorToken& placeholderColor) {
    input->setFont(BrevantoTokens::Typography::font(Style::bodySm));
    input->setAutoFillBackground(false);
    if (auto* line = qobject_cast<QLineEdit*>(input)) line->setFrame(false);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(input)) {
        edit->setFrameShape(QFrame::NoFrame);
        edit->viewport()->setAutoFillBackground(false);
        edit->setBackgroundVisible(false);
    }
    // A palette stores finished colours, not tokens, so it has to be filled again each time the
    // appearance changes.
    auto recolour = [input, &placeholderColor] {
        QPalette p = input->palette();
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Window, Qt::transparent);
        p.setColor(QPalette::Text, Colors::fg.color());
        p.setColor(QPalette::PlaceholderText, placeholderColor.color());
        input->setPalette(p);
    };
    recolour();
    // With the input as context object, the connection ends when the input is destroyed and the
    // captured pointer is not used after that.
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, input, recolour);
}

BrevantoFieldFrame::BrevantoFieldFrame(QWidget* parent, int horizontalPadding, int verticalPadding)
    : QWidget(parent) {
    // The padding lives in the widget's own margins; the layouts placed inside the frame set
    // theirs to zero so that it is not added twice.
    setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    // The signal reports every focus change in the application. When focus leaves for another
    // widget, or for none at all (now is null), the frame loses its focused look.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { setFocused(tracksFocus_ && now && isAncestorOf(now)); });
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

// QObject would drop this connection itself, but only after QWidget's destructor has deleted the
// children, which is too late here.
BrevantoFieldFrame::~BrevantoFieldFrame() { disconnect(qApp, nullptr, this, nullptr); }

void BrevantoFieldFrame::setError(bool error) {
    error_ = error;
    update();
}

void BrevantoFieldFrame::setFocused(bool focused) {
    // Focus changes elsewhere in the application arrive here too; without this check each would
    // repaint the frame.
    if (focused_ == focused) return;
    focused_ = focused;
    update();
}

// Switching off clears a focused look at once. Switching on does not look up the current focus but
// waits for the next change.
void BrevantoFieldFrame::setTracksFocus(bool tracks) {
    tracksFocus_ = tracks;
    if (!tracks) setFocused(false);
}

const ColorToken& BrevantoFieldFrame::borderToken(bool error, bool focused) {
    if (error) return Colors::dangerDot;
    return focused ? Colors::accent : Colors::borderStrong;
}

void BrevantoFieldFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1-pixel pen is centred on its path, so the path is moved in by half a pixel. In a frame
    // 100 wide it runs from 0.5 to 99.5, and the stroke fills exactly the first and last pixel
    // columns.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(borderColor(), 1));
    p.setBrush(Colors::bgSurface.color());
    p.drawRoundedRect(r, 4, 4);
}

// The asterisk exists only for a required input, so requiredMark() returns null otherwise. The
// accessible name is the title without the asterisk.
BrevantoLabel::BrevantoLabel(const QString& title, bool required, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(QMargins());
    row->setSpacing(BrevantoTokens::Spacing::xxs);
    title_ = new TokenLabel(title, Style::labelMd, Colors::fg);
    row->addWidget(title_);
    if (required) {
        mark_ = new TokenLabel(QStringLiteral("*"), Style::labelMd, Colors::dangerDot);
        mark_->setAccessibleName(QString());
        row->addWidget(mark_);
    }
    row->addStretch(1);
    setAccessibleName(title);
}

namespace {

// The label is made even without an error, merely hidden, so a later setError has only to fill and
// show it.
TokenLabel* makeErrorLabel(const std::optional<QString>& error) {
    auto* label = new TokenLabel(error.value_or(QString()), Style::labelSm, Colors::dangerFg);
    label->setWordWrap(true);
    label->setVisible(error.has_value());
    return label;
}

void setErrorState(BrevantoFieldFrame* frame, TokenLabel* label, const std::optional<QString>& error) {
    // An empty message still puts the field in error.
    frame->setError(error.has_value());
    label->setText(error.value_or(QString()));
    label->setVisible(error.has_value());
}

// No title adds no label at all, whereas an empty title still adds a label row.
QVBoxLayout* fieldColumn(QWidget* owner, const std::optional<QString>& title) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(QMargins());
    column->setSpacing(BrevantoTokens::Spacing::xs);
    if (title) column->addWidget(new BrevantoLabel(*title, false));
    return column;
}

}  // namespace

// Creates either line_ or lines_, never both, and the other stays null; the remaining methods test
// line_ to tell which input is in use. No axis means horizontal. The initial text is set before
// the signal is connected, so it is not reported as an edit.
BrevantoTextField::BrevantoTextField(const std::optional<QString>& title, const QString& text,
                                     const std::optional<QString>& placeholder,
                                     const std::optional<QString>& error, std::optional<Axis> axis,
                                     QWidget* parent)
    : QWidget(parent), frame_(new BrevantoFieldFrame), error_(makeErrorLabel(error)) {
    auto* column = fieldColumn(this, title);
    auto* inner = new QHBoxLayout(frame_);
    inner->setContentsMargins(QMargins());
    if (axis.value_or(Axis::horizontal) == Axis::vertical) {
        lines_ = new QPlainTextEdit;
        styleFieldInput(lines_, Colors::fgMuted);
        lines_->setPlaceholderText(placeholder.value_or(QString()));
        lines_->setPlainText(text);
        // Scroll bars are not needed because fitHeight makes the input as tall as its text.
        lines_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lines_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lines_->document()->setDocumentMargin(0);
        // The height is fitted on every change, including those from setText: that blocks the
        // field's own signals, not the editor's, so this handler still runs and only the emit is
        // skipped.
        connect(lines_, &QPlainTextEdit::textChanged, this, [this] {
            fitHeight();
            if (!signalsBlocked()) emit textChanged(lines_->toPlainText());
        });
        inner->addWidget(lines_);
        fitHeight();
    } else {
        line_ = new QLineEdit(text);
        line_->setCursorPosition(0);  // read from its start
        styleFieldInput(line_, Colors::fgMuted);
        line_->setPlaceholderText(placeholder.value_or(QString()));
        line_->setTextMargins(0, 0, 0, 0);
        // Every change but setText's: typed, pasted, dictated or set through accessibility.
        connect(line_, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (!signalsBlocked()) emit textChanged(text);
        });
        inner->addWidget(line_);
    }
    column->addWidget(frame_);
    column->addWidget(error_);
    setErrorState(frame_, error_, error);
}

QWidget* BrevantoTextField::input() const { return line_ ? static_cast<QWidget*>(line_) : lines_; }

QString BrevantoTextField::text() const { return line_ ? line_->text() : lines_->toPlainText(); }

void BrevantoTextField::setText(const QString& text) {
    // Setting the same text again would reset the cursor and the undo history, so an unchanged
    // value is left alone.
    if (this->text() == text) return;
    const QSignalBlocker block(this);
    if (line_) setLineText(line_, text);
    else lines_->setPlainText(text);
}

namespace {
// Once the keyboard comes into a field shown from its start (or a key reaches
// it), the cursor goes to the end, where it stood before: typing goes on
// after the text.
class CursorToEndOnFocus final : public QObject {
public:
    // The line owns this filter as its child and deletes it. The object name lets setLineText find
    // it again.
    explicit CursorToEndOnFocus(QLineEdit* line) : QObject(line) {
        setObjectName(QStringLiteral("cursorToEndOnFocus"));
        line->installEventFilter(this);
    }
    // Acts once per text set: the first focus or key press clears the mark. The cursor moves only
    // if it still stands at 0 with nothing selected, so a position chosen since is respected.
    // Returning false lets the line handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* line = qobject_cast<QLineEdit*>(watched);
        const bool entered = event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress;
        if (line != nullptr && entered && line->property(kStartShown).toBool()) {
            line->setProperty(kStartShown, false);
            if (line->cursorPosition() == 0 && !line->hasSelectedText()) line->end(false);
        }
        return false;
    }
    static constexpr const char* kStartShown = "brevantoStartShown";
};
}  // namespace

void setLineText(QLineEdit* line, const QString& text) {
    line->setText(text);
    // QLineEdit::setText leaves the cursor at the end, which is what a field being typed in needs.
    if (line->hasFocus()) return;
    line->setCursorPosition(0);
    // Looked up by name because the filter class has no Q_OBJECT, so its type alone would match
    // any QObject child. The check keeps repeated calls from stacking filters on one line.
    if (line->findChild<CursorToEndOnFocus*>(QStringLiteral("cursorToEndOnFocus"), Qt::FindDirectChildrenOnly) == nullptr)
        new CursorToEndOnFocus(line);
    line->setProperty(CursorToEndOnFocus::kStartShown, true);
}

void BrevantoTextField::setError(const std::optional<QString>& error) { setErrorState(frame_, error_, error); }

void BrevantoTextField::fitHeight() {
    // One line when empty; otherwise as tall as the wrapped text (the plain
    // text layout measures its height in lines).
    const QFontMetrics fm(lines_->font());
    const int lineCount = qMax(1, int(lines_->document()->size().height()));
    // With a line spacing of 20, three wrapped lines give 3 * 20 + 2 = 62 pixels, and an empty
    // field gives 22.
    lines_->setFixedHeight(lineCount * fm.lineSpacing() + 2);
}

BrevantoTextEditor::BrevantoTextEditor(const std::optional<QString>& title, const QString& text,
                                       const std::optional<QString>& placeholder,
                                       const std::optional<QString>& error, int minHeight, QWidget* parent)
    : QWidget(parent), frame_(new BrevantoFieldFrame(nullptr, 8, 4)), editor_(new QPlainTextEdit),
      error_(makeErrorLabel(error)) {
    auto* column = fieldColumn(this, title);
    auto* inner = new QVBoxLayout(frame_);
    inner->setContentsMargins(QMargins());
    // The editor's own 4-pixel document margin puts the text, and the
    // placeholder, 12 and 8 pixels in from the box.
    styleFieldInput(editor_, Colors::fgSubtle);
    editor_->document()->setDocumentMargin(4);
    editor_->setPlaceholderText(placeholder.value_or(QString()));
    // Set before the connection below, so the initial text is not reported as an edit.
    editor_->setPlainText(text);
    editor_->setMinimumHeight(minHeight);
    inner->addWidget(editor_);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (!settingText_) emit textChanged(editor_->toPlainText());
    });
    // The stretch gives the frame the spare height, so the editor grows with its owner while the
    // title and the error line keep their own height.
    column->addWidget(frame_, 1);
    column->addWidget(error_);
    setErrorState(frame_, error_, error);
}

QString BrevantoTextEditor::text() const { return editor_->toPlainText(); }

// setPlainText emits textChanged before it returns, so raising the flag around the call is enough
// to keep this change from being reported as the user's.
void BrevantoTextEditor::setText(const QString& text) {
    if (editor_->toPlainText() == text) return;
    settingText_ = true;
    editor_->setPlainText(text);
    settingText_ = false;
}

void BrevantoTextEditor::setError(const std::optional<QString>& error) { setErrorState(frame_, error_, error); }

}  // namespace brevanto::ui
