#pragma once
// The notice on a record whose local and server copies both changed: the
// screen's sentence and the two ways out. What each choice does is the
// screen's; the banner stays until its owner removes it. The sentence wraps
// to the width the banner is given, and in a column too narrow for the two
// buttons side by side they stand one above the other, each whole.
#include <optional>
#include <string>
#include <vector>

#include "UI/ControlSupport.hpp"

class QBoxLayout;

namespace brevanto::ui {

class BrevantoButton;

class ConflictBanner : public FilledPanel {
    Q_OBJECT
public:
    explicit ConflictBanner(const QString& message, QWidget* parent = nullptr);

    void setMessage(const QString& message);
    // The sentence for a record whose own change the server refused because
    // the record changed there too: the server's reason (when it gave one),
    // that the server's version is shown and the own change kept.
    static QString refusedChangeText(const std::optional<std::string>& serverMessage);
    // The sentence for a field the user changed in an editor while it was
    // changed elsewhere (a colleague's change pulled meanwhile): the user's
    // value is kept apart, not written over the other one, until the choice.
    static QString fieldChangedElsewhereText();
    // The sentence for kept values the record no longer takes (an invoice
    // sent, credited or deleted since): they stay to be read until let go.
    static QString noLongerEditableText();
    // Whether "Lokale versie behouden" is offered: not for a record that no
    // longer takes the kept values; letting them go always is.
    void setKeepLocalOffered(bool offered);
    // A field at stake, named as the screen names it, with the user's kept
    // value and the one the record holds now (empty texts for empty values).
    struct FieldVersions {
        QString field;
        QString kept;
        QString server;
        bool operator==(const FieldVersions&) const = default;
    };
    // Shown under the sentence, each value bounded; none hides the lines.
    void setFieldVersions(const std::vector<FieldVersions>& versions);
    static QString fieldVersionsText(const std::vector<FieldVersions>& versions);
    TokenLabel* versionsLabel() const { return versions_; }
    TokenLabel* messageLabel() const { return message_; }
    BrevantoButton* loadServerButton() const { return loadServer_; }
    BrevantoButton* keepLocalButton() const { return keepLocal_; }
    // Puts the keyboard on "Lokale versie behouden" unless it is in a field
    // being typed in (anywhere in the window) or already inside `keeping`:
    // a key meant for a field never presses a choice. For a banner that
    // stands where the editor it speaks of was, once that editor has gone.
    void takeFocusUnlessTyping(const QWidget* keeping);
    // Whether the widget takes typed text (a line, a text area, a spin box).
    static bool takesTypedText(const QWidget* widget);
    // Whether the buttons stand one above the other at `width`.
    bool stacksButtonsAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    void loadServerRequested();
    void keepLocalRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrangeButtons(int width);

    TokenLabel* message_;
    TokenLabel* versions_;
    QBoxLayout* buttons_;
    BrevantoButton* loadServer_;
    BrevantoButton* keepLocal_;
};

}  // namespace brevanto::ui
