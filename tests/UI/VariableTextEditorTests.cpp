// The variable text editor: the conversion between plain text and chips, the
// chips' look and place on the line, typing, Return, paste and the picker.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "UI/SemanticTone.hpp"
#include "UI/VariableAttachment.hpp"
#include "UI/VariableAttachmentViewProvider.hpp"
#include "UI/VariablePicker.hpp"
#include "UI/VariableRow.hpp"
#include "UI/VariableTag.hpp"
#include "UI/VariableTextEditor.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

using test::ScreenTest;
namespace C = BrevantoTokens::Colors;

const std::vector<VariableGroup>& invoice() { return VariableCatalog::invoiceGroups(); }

// The chips of a document, front to back, by key.
std::vector<std::string> chips(const QTextDocument& document) {
    std::vector<std::string> out;
    // Counts object replacement characters instead of fragments, because a fragment is a stretch
    // of equal format and may hold more than one chip. The same character without an attachment in
    // its format is not counted.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (auto attachment = VariableAttachment::from(it.fragment().charFormat()))
                for (QChar c : it.fragment().text())
                    if (c == QChar::ObjectReplacementCharacter) out.push_back(attachment->definition().key);
    return out;
}

// Loads the text into a fresh document and reads it back; the result must equal the input,
// whichever groups are offered.
QString roundTrip(const QString& text, const std::vector<VariableGroup>& groups = invoice()) {
    QTextDocument document;
    VariableTextEditor::makeAttributedText(document, text, groups, VariableTextEditor::font());
    return VariableTextEditor::plainText(document);
}

// Loading and reading back must return the text unchanged to the last character, since the editor
// hands out the plain form and keeps the chips to itself.
TEST_F(ScreenTest, PlainTextRoundTripsThroughChips) {
    struct Case {
        QString text;
        std::vector<std::string> chips;
    };
    // The hard cases are characters that a QTextDocument uses for itself or normalises: the three
    // kinds of line break, the line and paragraph separators U+2028 and U+2029, the frame markers
    // U+FDD0 and U+FDD1, and U+FFFC, which stands for an inline object. Each must come back as it
    // went in, and a U+FFFC from the input must not count as a chip.
    const std::vector<Case> cases{
        {"", {}},
        {"Beste {{klant_naam}}, bijgaand factuur {{factuurnummer}}.", {"klant_naam", "factuurnummer"}},
        {"{{bedrag}}{{bedrag}}", {"bedrag", "bedrag"}},
        {"{{{bedrag}}}", {"bedrag"}},
        {"{{onbekend}} {{Bedrag}} {{BEDRAG}} {{ bedrag }} {{}}", {}},
        {QString::fromUtf8("Tot\xC2\xA0{{vervaldatum}} \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD Groet"), {"vervaldatum"}},
        {"Regel een\r\nRegel {{iban}}\r\n\r\nEind\r\n", {"iban"}},
        {"oud\rmac\nunix\r\n\n\r", {}},
        {QString::fromUtf16(u"a\u2028b\u2029c\uFDD0d\uFDD1e"), {}},
        {QString::fromUtf16(u"\uFFFC{{bic}}\uFFFC\uFFFC"), {"bic"}},
        {QString("nul") + QChar(0) + "teken", {}},
        {"\n", {}},
    };
    for (const auto& c : cases) {
        QTextDocument document;
        VariableTextEditor::makeAttributedText(document, c.text, invoice(), VariableTextEditor::font());
        EXPECT_EQ(chips(document), c.chips) << c.text.toStdString();
        EXPECT_EQ(VariableTextEditor::plainText(document), c.text) << c.text.toStdString();
    }
    // "{{{bedrag}}}" is a brace, a chip and a brace.
    QTextDocument braces;
    VariableTextEditor::makeAttributedText(braces, "{{{bedrag}}}", invoice(), VariableTextEditor::font());
    // toRawText shows the characters as stored, so a chip is visible as a single U+FFFC.
    // toPlainText would replace some special characters.
    EXPECT_EQ(braces.toRawText(), QString::fromUtf16(u"{\uFFFC}"));
    // Without variables every placeholder stays text.
    EXPECT_EQ(roundTrip("a {{bedrag}} b", {}), "a {{bedrag}} b");
}

TEST_F(ScreenTest, AnImageIsDroppedAndATypedObjectCharacterKept) {
    QTextDocument document;
    VariableTextEditor::makeAttributedText(document, "Bedrag {{bedrag}}", invoice(), VariableTextEditor::font());
    // The document ends up with four U+FFFC characters: the chip, an image, a typed one and
    // another image. They differ in their format alone, and plainText turns the first into its
    // placeholder, keeps the third and leaves out both images.
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    document.addResource(QTextDocument::ImageResource, QUrl("plaatje"), image);
    cursor.insertImage("plaatje");
    cursor.insertText(QString(QChar::ObjectReplacementCharacter));  // typed as text
    cursor.insertImage("plaatje");
    EXPECT_EQ(VariableTextEditor::plainText(document), QString::fromUtf16(u"Bedrag {{bedrag}}\uFFFC"));
}

TEST_F(ScreenTest, ChipsAreSizedFromTheLabelAndSitOnHalfTheCapHeight) {
    // With no label to measure, the width that remains is 16 pixels.
    EXPECT_EQ(VariableAttachmentViewProvider::chipSize("").width(), 16);
    EXPECT_EQ(VariableAttachmentViewProvider::chipSize("Bedrag"), VariableTag::chipSize("Bedrag"));
    QFontMetricsF tag(VariableTag::font());
    // The height follows from the font of the tag and not from the label: ascent plus descent plus
    // 4, rounded up, so 17.1 would become 18.
    EXPECT_EQ(VariableAttachmentViewProvider::chipSize("Bedrag").height(),
              static_cast<int>(std::ceil(tag.ascent() + tag.descent() + 4)));
    QRectF bounds = VariableAttachmentViewProvider::attachmentBounds("Bedrag", VariableTextEditor::font());
    // The bounds are relative to the baseline with y growing downwards, so a point above it is
    // negative. With a cap height of 9 the centre of the chip lies at -4.5, halfway up the
    // capitals.
    EXPECT_DOUBLE_EQ(bounds.center().y(), -QFontMetricsF(VariableTextEditor::font()).capHeight() / 2);

    EXPECT_EQ(tone(VariableCategory::factuur), TagTone::amber);
    EXPECT_EQ(tone(VariableCategory::klant), TagTone::teal);
    EXPECT_EQ(tone(VariableCategory::acties), TagTone::indigo);
    EXPECT_EQ(tone(VariableCategory::organisatie), TagTone::slate);
    EXPECT_EQ(tone(VariableCategory::offerte), TagTone::purple);
    EXPECT_EQ(tone(VariableCategory::reactie), TagTone::rose);
    EXPECT_EQ(tone(VariableCategory::conceptFacturen), TagTone::cyan);
}

// ---- Driving the editor ----

QTextEdit* textView(QWidget& editor) { return editor.findChild<QTextEdit*>("variable-text-view"); }

// sendEvent delivers at once and does not take ownership, so the events can live on the stack and
// the widget has handled them when this returns. They go straight to the target, whether or not it
// has the focus.
void key(QWidget* target, int code, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Sends one press and release per UTF-16 unit. The character travels in the event's text; letters
// also get their key code, which Qt bases on the capital, and other characters pass as
// Key_unknown.
void type(QWidget* target, const QString& text) {
    for (QChar c : text) key(target, c.isLetter() ? int(c.toUpper().unicode()) : int(Qt::Key_unknown), QString(c));
}

// Presses and releases in the middle of the widget. The release names the left button as its cause
// but reports no buttons held, as that is the state afterwards.
void click(QWidget* target) {
    QPointF at = QRectF(target->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The rows of `area` in `image` holding, within its columns, a pixel that `match` accepts.
std::pair<int, int> rowsWith(const QImage& image, const QRect& area, auto match) {
    // Both values are inclusive, and both stay -1 when no pixel matches, so callers check the
    // first one before using them. Matches in rows 12 to 25 give {12, 25}, even when rows in
    // between have none.
    int top = -1, bottom = -1;
    // QRect::right() is the last column inside the rectangle, so one is added for the exclusive
    // bound.
    int x0 = area.left(), x1 = area.right() + 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = x0; x < x1; ++x)
            if (match(image.pixelColor(x, y))) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

// A shown editor together with a record of what it reports. The connection captures this, so a
// Session has to stay where it was made.
struct Session {
    VariableTextEditor editor;
    QStringList written;  // every text the editor reported

    // The fourth argument of the editor is the hint for an empty field and the fifth disables it.
    // The signal is connected after construction, so written holds what is reported from then on.
    Session(const QString& text, bool singleLine, std::vector<VariableGroup> groups = invoice())
        : editor(text, std::move(groups), singleLine, QString("Onderwerp"), false, QString("Onderwerp")) {
        QObject::connect(&editor, &VariableTextEditor::textChanged, [this](const QString& t) { written << t; });
        editor.resize(420, singleLine ? 80 : 200);
        editor.show();
        ScreenTest::settle();
        view()->setFocus();
    }
    QTextEdit* view() { return textView(editor); }
    void caretToEnd() {
        QTextCursor cursor = view()->textCursor();
        cursor.movePosition(QTextCursor::End);
        view()->setTextCursor(cursor);
    }
    // Looked up anew on each call, because the sheet is gone after a pick and a stored pointer
    // would dangle.
    VariablePickerSheet* sheet() { return editor.findChild<VariablePickerSheet*>(); }
    // Opens the picker with the add button and clicks the chip of `key`.
    void pick(const std::string& key) {
        // A failed ASSERT leaves this function but not the test that called it, so the checks
        // after a pick still run.
        click(editor.findChild<QAbstractButton*>("variable-text-editor-add-button"));
        ScreenTest::settle();
        ASSERT_NE(sheet(), nullptr);
        ASSERT_TRUE(sheet()->isVisible());
        auto* chip = sheet()->findChild<QAbstractButton*>(QString::fromStdString("variable-picker-item-" + key));
        ASSERT_NE(chip, nullptr) << key;
        click(chip);
        ScreenTest::settle();
    }
};

TEST_F(ScreenTest, TypingReturnAndAPickInASingleLineEditor) {
    Session s("Factuur {{factuurnummer}}", true);
    ASSERT_EQ(chips(*s.view()->document()), std::vector<std::string>{"factuurnummer"});
    EXPECT_TRUE(s.written.isEmpty());  // showing the text writes nothing back
    s.caretToEnd();

    type(s.view(), " voor ");
    EXPECT_EQ(s.editor.text(), "Factuur {{factuurnummer}} voor ");
    // " voor " is six characters, and each one gives its own report.
    EXPECT_EQ(s.written.size(), 6);  // at once, after every key
    // Return, the keypad's Enter and Shift+Return are tried separately, since QTextEdit by default
    // starts a paragraph for the first two and inserts a line separator for the third. None may
    // leave a trace in a one-line field.
    key(s.view(), Qt::Key_Return, "\r");
    key(s.view(), Qt::Key_Enter, "\r", Qt::KeypadModifier);
    key(s.view(), Qt::Key_Return, "\r", Qt::ShiftModifier);
    EXPECT_EQ(s.editor.text(), "Factuur {{factuurnummer}} voor ");
    EXPECT_EQ(s.view()->document()->blockCount(), 1);
    // Checked before Tab is sent, as Tab may move the focus elsewhere.
    EXPECT_TRUE(s.view()->hasFocus());
    key(s.view(), Qt::Key_Tab, "\t");  // passed on: no tab in a one-line field
    EXPECT_EQ(s.editor.text(), "Factuur {{factuurnummer}} voor ");

    s.pick("klant_naam");
    EXPECT_EQ(s.editor.text(), "Factuur {{factuurnummer}} voor {{klant_naam}}");
    EXPECT_EQ(s.written.last(), s.editor.text());
    EXPECT_EQ(s.sheet(), nullptr);  // closed by the pick
    // characterCount includes the closing paragraph separator, so the last caret position is one
    // less.
    EXPECT_EQ(s.view()->textCursor().position(), s.view()->document()->characterCount() - 1);
    type(s.view(), "!");
    EXPECT_EQ(s.editor.text(), "Factuur {{factuurnummer}} voor {{klant_naam}}!");

    // A typed placeholder stays text while shown, and becomes a chip once the
    // text is loaded again from outside.
    type(s.view(), " {{bedrag}}");
    EXPECT_EQ(s.editor.text(), "Factuur {{factuurnummer}} voor {{klant_naam}}! {{bedrag}}");
    // Still the two chips from before; the typed {{bedrag}} is ten separate characters.
    EXPECT_EQ(chips(*s.view()->document()).size(), 2u);
    // Setting the text the editor already has must not reload it. A reload would turn the typed
    // placeholder into a third chip and could move the caret.
    s.editor.setText(s.editor.text());  // its own write coming back: nothing changes
    EXPECT_EQ(chips(*s.view()->document()).size(), 2u);
    EXPECT_EQ(s.view()->textCursor().position(), s.view()->document()->characterCount() - 1);
    s.editor.setText("Nieuw {{bedrag}} en {{iban}}");
    EXPECT_EQ(chips(*s.view()->document()), (std::vector<std::string>{"bedrag", "iban"}));
    EXPECT_EQ(s.editor.text(), "Nieuw {{bedrag}} en {{iban}}");

    // A pick replaces the selection and puts the caret behind the chip.
    QTextCursor cursor = s.view()->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);  // "Nieuw"
    s.view()->setTextCursor(cursor);
    s.pick("org_naam");
    EXPECT_EQ(s.editor.text(), "{{org_naam}} {{bedrag}} en {{iban}}");
    // A chip takes one position in the document, so the caret behind it is at 1, although its
    // placeholder is 12 characters long in the plain text.
    EXPECT_EQ(s.view()->textCursor().position(), 1);
    EXPECT_FALSE(s.view()->textCursor().hasSelection());
    EXPECT_GE(s.view()->height(), 36);
    EXPECT_FALSE(s.view()->verticalScrollBar()->isVisible());
}

TEST_F(ScreenTest, MultiLineEditorTakesReturnAndKeepsItsLineBreaks) {
    Session s("Beste {{klant_naam}},\r\n\r\nGroet", false);
    EXPECT_GE(s.view()->height(), 120);
    QTextCursor cursor = s.view()->textCursor();
    // Block 1 is the empty paragraph between the greeting and "Groet". Return splits it in two,
    // and the typing lands in the second half.
    cursor.setPosition(s.view()->document()->findBlockByNumber(1).position());
    s.view()->setTextCursor(cursor);
    key(s.view(), Qt::Key_Return, "\r");
    type(s.view(), "Hierbij");
    // The new paragraph takes the break of the paragraph it came from.
    EXPECT_EQ(s.editor.text(), "Beste {{klant_naam}},\r\n\r\nHierbij\r\nGroet");
    s.editor.setText("een\ntwee");
    s.caretToEnd();
    key(s.view(), Qt::Key_Return, "\r");
    // "twee" is the last paragraph and ends without a break, so the one that Return adds cannot be
    // taken from it; the result is a plain \n like the other break in the text.
    EXPECT_EQ(s.editor.text(), "een\ntwee\n");
    // A tab character has no place in an e-mail: Tab moves on, also in a body.
    EXPECT_TRUE(s.view()->tabChangesFocus());
    key(s.view(), Qt::Key_Tab, "\t");
    EXPECT_EQ(s.editor.text(), "een\ntwee\n");

    s.editor.setText("Beste {{klant_naam}},\n\nBijgaand factuur {{factuurnummer}} van {{bedrag}}, te voldoen voor "
                     "{{vervaldatum}} op {{iban}}.\nMet vriendelijke groet,\n{{org_naam}}");
    s.editor.resize(420, 220);
    grab(s.editor, "variable-text-editor-body");
    // Longer than the field: it scrolls.
    s.editor.setText(QString("Regel\n").repeated(30));
    // Thirty breaks make 31 paragraphs, the last one empty, which is far more than fits in an
    // editor 220 pixels high.
    settle();
    EXPECT_GT(s.view()->verticalScrollBar()->maximum(), 0);

    // The hint shows on an empty field and goes with the first character.
    VariableTextEditor empty("", invoice(), false, QString("Tekst"), false, QString("Bericht"));
    empty.resize(420, 180);
    auto hint = grab(empty, "variable-text-editor-empty");
    QTextEdit* view = textView(empty);
    EXPECT_EQ(view->placeholderText(), "Tekst");
    // Looks for the exact hint colour in the 40 by 18 pixels at the top left of the viewport,
    // where the text starts. The area is mapped to the editor's coordinates because the image
    // shows the whole editor. Blended edges of the letters do not match, so one fully coloured
    // pixel is enough.
    auto hintPixels = [&](const QImage& image) {
        QRect area(view->viewport()->mapTo(&empty, QPoint(0, 0)), QSize(40, 18));
        return rowsWith(image, area, [](QColor c) { return c == C::fgSubtle.resolve(Appearance::light); }).first >= 0;
    };
    EXPECT_TRUE(hintPixels(hint.light));
    type(view, "x");
    EXPECT_FALSE(hintPixels(grabIn(empty, Appearance::light)));
}

TEST_F(ScreenTest, PasteTakesPlainTextAndOwnChipsOnly) {
    Session s("{{klant_naam}} en {{bedrag}}", false);
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Own chips: copied and pasted back as chips.
    s.view()->selectAll();
    s.view()->copy();
    EXPECT_EQ(clipboard->text(), "{{klant_naam}} en {{bedrag}}");
    // Moving the caret also drops the selection. Pasting with everything still selected would
    // replace the text instead of doubling it.
    s.caretToEnd();
    s.view()->paste();
    EXPECT_EQ(s.editor.text(), "{{klant_naam}} en {{bedrag}}{{klant_naam}} en {{bedrag}}");
    EXPECT_EQ(chips(*s.view()->document()).size(), 4u);

    // A chip whose variable this field does not offer arrives as its placeholder.
    Session other("", false, VariableCatalog::proposalGroups());
    // The clipboard still holds both chips, but the proposal variables do not include these keys,
    // so the placeholders come in as plain characters.
    other.view()->paste();
    EXPECT_EQ(other.editor.text(), "{{klant_naam}} en {{bedrag}}");
    EXPECT_TRUE(chips(*other.view()->document()).empty());

    // Rich text keeps only its text; a pasted placeholder stays text.
    s.editor.setText("");
    // The HTML and the plain text differ on purpose of telling them apart: {{iban}} and the line
    // break are in the plain text alone, the bold and the image in the HTML. The clipboard takes
    // ownership of the data.
    auto* rich = new QMimeData;
    rich->setHtml("<b>Vet</b> <img src='x.png'>");
    rich->setText("Vet {{iban}}\r\nregel");
    clipboard->setMimeData(rich);
    s.view()->paste();
    EXPECT_EQ(s.editor.text(), "Vet {{iban}}\r\nregel");
    EXPECT_TRUE(chips(*s.view()->document()).empty());
    // Walks through all fragments, because bold could survive in a part of the text without
    // showing in the plain form.
    for (QTextBlock b = s.view()->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) EXPECT_FALSE(it.fragment().charFormat().font().bold());

    // An image alone is not taken.
    auto* picture = new QMimeData;
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    picture->setImageData(image);
    clipboard->setMimeData(picture);
    s.caretToEnd();
    s.view()->paste();
    EXPECT_EQ(s.editor.text(), "Vet {{iban}}\r\nregel");
    // Reads the document itself as well, so that the text the editor reports cannot lag behind
    // what it shows.
    EXPECT_EQ(VariableTextEditor::plainText(*s.view()->document()), s.editor.text());
}

TEST_F(ScreenTest, DisabledEditorIsReadOnlyAndFaded) {
    // Here the fifth argument is true, which starts the editor disabled, and the missing hint is
    // passed as nullopt.
    VariableTextEditor editor("Bedrag {{bedrag}}", invoice(), true, std::nullopt, true, QString("Onderwerp"));
    editor.resize(360, 80);
    editor.show();
    settle();
    QTextEdit* view = textView(editor);
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_FALSE(editor.findChild<QAbstractButton*>("variable-text-editor-add-button")->isEnabled());
    auto* fade = editor.findChild<QGraphicsOpacityEffect*>();
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.6);
    view->setFocus();
    // The key event reaches the view directly, so it is the read-only state that has to stop it.
    type(view, "x");
    EXPECT_EQ(editor.text(), "Bedrag {{bedrag}}");
    grab(editor, "variable-text-editor-disabled");
    // Enabling must bring the existing effect back to full opacity, since the same pointer is read
    // again afterwards.
    editor.setEditingDisabled(false);
    EXPECT_FALSE(view->isReadOnly());
    EXPECT_DOUBLE_EQ(fade->opacity(), 1.0);
}

TEST_F(ScreenTest, TheChipIsCentredOnTheCapitals) {
    Session s("HALLO {{klant_naam}} EN {{factuurnummer}} {{bedrag}}", true);
    s.editor.resize(460, 80);
    settle();
    auto grabs = grab(s.editor, "variable-text-editor-single-line");
    // The image covers the whole editor, so positions inside the viewport are first mapped to the
    // editor's coordinates.
    QRect viewport(s.view()->viewport()->mapTo(&s.editor, QPoint(0, 0)), s.view()->viewport()->size());
    QPoint origin = viewport.topLeft();
    QTextCursor at(s.view()->document());
    at.setPosition(6);  // in front of the klant_naam chip
    // The horizontal middle of the chip, away from its ends. The label may interrupt the fill
    // there, but rowsWith reports the outermost rows, so gaps between them do no harm.
    int chipX = origin.x() + s.view()->cursorRect(at).left() + VariableTag::chipSize("Klantnaam").width() / 2;
    for (auto [image, appearance] : {std::pair{grabs.light, Appearance::light}, {grabs.dark, Appearance::dark}}) {
        QColor chipFill = background(TagTone::teal).resolve(appearance);
        QColor ink = C::fg.resolve(appearance);
        auto chip = rowsWith(image, QRect(chipX, viewport.top(), 4, viewport.height()),
                             [&](QColor c) { return c == chipFill; });
        // The stem of the "H" runs from the cap height down to the baseline.
        auto capital = rowsWith(image, QRect(origin.x(), viewport.top(), 3, viewport.height()), [&](QColor c) {
            // Compares lightness with a margin of 40 instead of the exact colour, since font
            // smoothing can soften the stem.
            return std::abs(c.lightness() - ink.lightness()) < 40;
        });
        // A value of -1 would otherwise enter the averages below and give a meaningless middle.
        ASSERT_GE(chip.first, 0);
        ASSERT_GE(capital.first, 0);
        double chipMiddle = (chip.first + chip.second) / 2.0;
        double capitalMiddle = (capital.first + capital.second) / 2.0;
        // Rows 10 to 25 have their middle at 17.5. The chip and the capital may differ by one
        // pixel, which leaves room for rounding to whole rows.
        EXPECT_NEAR(chipMiddle, capitalMiddle, 1.0) << (appearance == Appearance::dark ? "dark" : "light");
        // Both rows are inclusive, hence the + 1; the measured height may fall one row short of
        // the nominal one.
        EXPECT_GE(chip.second - chip.first + 1, VariableTag::chipSize("Klantnaam").height() - 1);
    }
    // The line holds the whole chip, so a selection covers it.
    QTextLine line = s.view()->document()->firstBlock().layout()->lineAt(0);
    // The bounds are relative to the baseline, so the line's top plus its ascent moves them to the
    // coordinates of the line. If the line were lower than the chip, the selection background
    // would leave part of it uncovered.
    QRectF chip = VariableAttachmentViewProvider::attachmentBounds("Klantnaam", VariableTextEditor::font())
                      .translated(0, line.y() + line.ascent());
    EXPECT_GE(chip.top(), line.y());
    EXPECT_LE(chip.bottom(), line.y() + line.height());
    s.view()->selectAll();
    grab(s.editor, "variable-text-editor-selected");
}

TEST_F(ScreenTest, PickerShowsGroupsAndPicksWithoutClosing) {
    // The sheet stands alone here, without an editor. It stays open after a pick, so it is the
    // editor that ends it when one is made there. The added reactie group has no items.
    VariablePickerSheet sheet(VariableCatalog::merged({invoice(), {{VariableCategory::reactie, {}}}}));
    std::vector<std::string> picked;
    QObject::connect(&sheet, &VariablePickerSheet::picked,
                     [&picked](const VariableDefinition& d) { picked.push_back(d.key); });
    sheet.resize(480, 640);
    sheet.show();
    settle();
    auto* chip = sheet.findChild<QAbstractButton*>("variable-picker-item-klant_naam");
    ASSERT_NE(chip, nullptr);
    click(chip);
    EXPECT_EQ(picked, std::vector<std::string>{"klant_naam"});
    EXPECT_TRUE(sheet.isVisible());
    // Thirteen is the number of invoice variables; the empty group adds no chip.
    EXPECT_EQ(sheet.findChildren<QAbstractButton*>(QRegularExpression("^variable-picker-item-")).size(), 13);
    grab(sheet, "variable-picker");
    // Chips do not overlap at the narrowest size.
    sheet.resize(420, 480);
    settle();
    auto items = sheet.findChildren<QAbstractButton*>(QRegularExpression("^variable-picker-item-"));
    for (auto* a : items) {
        for (auto* b : items) {
            // geometry() is relative to the parent, so two chips can be compared only when they
            // share one. A chip also overlaps itself and is skipped.
            if (a != b && a->parentWidget() == b->parentWidget()) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()));
            }
        }
    }
    grab(sheet, "variable-picker-narrow");

    click(sheet.findChild<QAbstractButton*>("variable-picker-cancel"));
    EXPECT_FALSE(sheet.isVisible());
    // Cancelling reports nothing, so the earlier pick is still the single one.
    EXPECT_EQ(picked.size(), 1u);
}

TEST_F(ScreenTest, PickerWithoutVariablesShowsItsEmptyState) {
    Session s("", true, {});
    click(s.editor.findChild<QAbstractButton*>("variable-text-editor-add-button"));
    settle();
    ASSERT_NE(s.sheet(), nullptr);
    // Without variables the button still opens the sheet, which then shows a message widget and
    // builds no scroll area.
    EXPECT_NE(s.sheet()->findChild<QWidget*>("variable-picker-empty"), nullptr);
    EXPECT_EQ(s.sheet()->findChild<QScrollArea*>(), nullptr);
    grab(*s.sheet(), "variable-picker-empty");
    s.sheet()->reject();
    settle();
    // Closing the sheet without a pick leaves the text as it was.
    EXPECT_EQ(s.editor.text(), "");
}

TEST_F(ScreenTest, VariableRows) {
    QWidget list;
    auto* column = new QVBoxLayout(&list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The layout belongs to list, so each added row becomes its child. That is why findChildren
    // sees the rows below, and why they are deleted together with list.
    column->addWidget(new VariableRow("factuurnummer", "Factuurnummer", "2026-001", true, false));
    column->addWidget(new VariableRow("eigen_veld", "Een eigen variabele met een heel lange naam die niet past",
                                      "een lange voorbeeldwaarde", false, true));
    column->addWidget(new VariableRow("leeg", "Zonder waarde", "", false, false));
    list.resize(380, 150);
    // Checks the height each row asks for, not the one it was given. Three rows of at least 44
    // need 132 pixels, which fit in the 150 set above when none asks for much more.
    for (auto* row : list.findChildren<VariableRow*>()) EXPECT_GE(row->sizeHint().height(), 44);
    grab(list, "variable-rows");
}

}  // namespace
}  // namespace brevanto::ui
