#pragma once
// The field in which the user writes a text with variables (the subject or the
// body of an e-mail). Its value is a plain text with placeholders, "{{key}}";
// inside the field every placeholder of an offered variable shows as a chip,
// and the "Variabele" button above it opens the picker to insert one at the
// caret. Every edit is reported at once as the new plain text.
//
// Line breaks: the text system keeps lines as paragraphs and reads "\r\n",
// "\r", "\n" and U+2029 alike as a paragraph break. The break that ended each
// line of the loaded text is kept with its paragraph and written back as it
// came ("\r\n" stays "\r\n"); a paragraph split by Return takes the break of the
// paragraph it was split from, and new text starts with "\n".
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "UI/VariableCatalog.hpp"

class QFont;
class QTextDocument;

namespace brevanto::ui {

class VariableTextEditor : public QWidget {
    Q_OBJECT
public:
    // `singleLine`: one line (a subject), at least 36 px high, no scroll bar,
    // Return does nothing; otherwise at least 120 px high and scrolling.
    // `placeholder`: the hint shown while the text is empty. `disabled`: read-only
    // and faded. `label`: the caption above the field.
    VariableTextEditor(const QString& text, std::vector<VariableGroup> variables, bool singleLine,
                       std::optional<QString> placeholder, bool disabled, std::optional<QString> label,
                       QWidget* parent = nullptr);
    ~VariableTextEditor() override;

    QString text() const;
    // A text from outside: the chips are built again from it, unless it is the
    // text the editor itself last reported (then nothing changes, caret included).
    void setText(const QString& text);

    const std::vector<VariableGroup>& variables() const;
    bool isSingleLine() const;
    bool isEditingDisabled() const;
    void setEditingDisabled(bool disabled);

    // Geist-Regular 14 (the bodyMd style): the font of the text and its chips.
    static QFont font();

    // Fills `document` with the text: a chip for every placeholder of an offered
    // variable, the rest as text; every line in `font` with 7 px between lines.
    static void makeAttributedText(QTextDocument& document, const QString& text,
                                   const std::vector<VariableGroup>& variables, const QFont& font);
    // The plain text of a document: chips as their placeholders, the text as it
    // stands (a U+FFFC typed as text included), each paragraph break as the
    // break it was loaded with. An object of another kind (an image) is left
    // out: it has no text to send.
    static QString plainText(const QTextDocument& document);

signals:
    // After every edit of the user and every inserted variable.
    void textChanged(const QString& text);

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

}  // namespace brevanto::ui
