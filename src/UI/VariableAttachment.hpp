#pragma once
// The carrier of a chip inside a variable text: one U+FFFC character whose
// character format names the chip object type and holds the variable's key,
// label and category. Made only from a definition; how it is drawn is
// VariableAttachmentViewProvider's.
#include <optional>

#include "UI/VariableCatalog.hpp"

class QFont;
class QTextCharFormat;
class QTextFormat;

namespace brevanto::ui {

class VariableAttachment {
public:
    // The object type of a chip's character format (a user object type of the text system).
    static int objectType();

    explicit VariableAttachment(VariableDefinition definition) : definition_(std::move(definition)) {}

    const VariableDefinition& definition() const { return definition_; }

    // The format of the chip's U+FFFC: the chip object in the given font (the
    // font text typed right after the chip takes over).
    QTextCharFormat format(const QFont& font) const;

    // The chip a character format carries; none for text and for objects of any
    // other kind (an image, say).
    static std::optional<VariableAttachment> from(const QTextFormat& format);
    // Whether a format still holds a chip's variable (text typed right after a
    // chip starts from the chip's format).
    static bool carriesVariable(const QTextFormat& format);
    // A format for text: `format` without the chip object and its variable (text
    // typed right after a chip starts from the chip's format).
    static QTextCharFormat textFormat(QTextCharFormat format);

private:
    VariableDefinition definition_;
};

}  // namespace brevanto::ui
