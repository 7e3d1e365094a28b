#pragma once
// Message boxes and tooltips that show synced, bank or user text as it stands.
//
// A QMessageBox renders its text and its informative text as rich text when
// they look like markup, follows links in them and loads the images they name
// (from the local disk too). A quote title of `<img src="file:///dev/zero">`
// would be read until memory runs out. Every message box of the program is made
// here, with each of its parts plain; tooltips go through plainToolTip().
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

namespace brevanto::ui {

// A message box whose text and (later) informative text are plain text with
// no live links. Same arguments as QMessageBox's own constructors.
QMessageBox* plainMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                             QMessageBox::StandardButtons buttons, QWidget* parent);
QMessageBox* plainMessageBox(QWidget* parent);

// Sets the informative part of a box as plain text. Its label is made plain
// before the text reaches it, so that markup is never parsed. Where this Qt
// has no separate informative label, the part is added to the main text.
void setPlainInformativeText(QMessageBox* box, const QString& text);

// Makes every text part of `box` plain and its links dead; the helpers above
// call it, and it is safe to call again after a part changed.
void makePlain(QMessageBox* box);

// A question before something that cannot be undone: a window-modal warning
// with a destructive button and a cancel button. The cancel button is the
// default one and has the focus, so that Return and Escape both cancel; only
// a deliberate press (a click, Space or Tab to it) confirms. `confirmed` runs
// when the destructive one is pressed, `declined` for any other way out.
struct DestructiveQuestion {
    QString title;                      // the window title, and the text when `text` is empty
    QString text;
    std::optional<QString> informative;
    QString confirm;                    // the destructive button, e.g. "Verwijderen"
    QString cancel = QStringLiteral("Annuleren");
    QMessageBox::Icon icon = QMessageBox::Warning;
};
// Calls `confirmed` when the box closes on `confirm`, `declined` when it closes any other way.
void whenAnswered(QMessageBox* box, QAbstractButton* confirm, std::function<void()> confirmed,
                  std::function<void()> declined);

QMessageBox* askDestructive(QWidget* parent, const DestructiveQuestion& question, std::function<void()> confirmed,
                            std::function<void()> declined = {});

// A tooltip that shows `text` literally: tooltips are rich text whenever they
// look like markup, so such a text is escaped into a rich-text paragraph; a
// text that does not look like markup is shown as plain text and stays as it is.
// Every tooltip of a text that is not written in the code goes through here
// (scripts/check-plain-texts finds those that do not).
QString plainToolTip(const QString& text);

}  // namespace brevanto::ui
