#pragma once
// The notice on a record whose local and server copies both changed: the
// screen's sentence and the two ways out. What each choice does is the
// screen's; the banner stays until its owner removes it. The sentence wraps
// to the width the banner is given, and in a column too narrow for the two
// buttons side by side they stand one above the other, each whole.
//
// The banner never takes the keyboard: the user moves to it. After a choice
// made by the keyboard, the keyboard goes back to where it was before the
// user moved to the banner (or to the owner's first field, setReturnFocus).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "UI/ControlSupport.hpp"

class QAbstractButton;
class QBoxLayout;
class QScrollArea;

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
    // The sentence for a record deleted on the server while the user's edits
    // of it waited: the user's version shows, and either choice is offered.
    static QString deletedElsewhereText();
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
    // Shown under the sentence, one line per field; none hides the lines.
    void setFieldVersions(const std::vector<FieldVersions>& versions);
    // Each value quoted, bounded, on one line and isolated (see isolatedText).
    static QString fieldVersionsText(const std::vector<FieldVersions>& versions);
    // A text from the user or from elsewhere as a banner line holds it: its
    // line breaks shown as a mark, at most `graphemes` of it (then "…"), and
    // set in a Unicode isolate with its own direction controls taken out, so
    // that no character of it turns the line around it.
    static QString isolatedText(const QString& text, std::size_t graphemes);
    TokenLabel* versionsLabel() const { return versions_; }
    TokenLabel* messageLabel() const { return message_; }
    BrevantoButton* loadServerButton() const { return loadServer_; }
    BrevantoButton* keepLocalButton() const { return keepLocal_; }
    // For a banner that stands before `area` (above it): its choices come
    // first in the Tab order, before the area's first control.
    void chainBefore(QWidget* area);
    // For a banner that stands above the scrolling `area`: as the banner
    // appears (or grows) the area scrolls along, so that the field the
    // keyboard is in stays where it was on screen, and never leaves the view.
    static void keepFocusInView(QScrollArea* area);
    // Where the keyboard goes after a choice by the keyboard when it came to
    // the banner from nowhere that is still shown (the page's first field).
    void setReturnFocus(QWidget* widget);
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
    void showEvent(QShowEvent* event) override;

private:
    void arrangeButtons(int width);
    // A choice made: the keyboard, when it was on the banner, goes back.
    void chosen(QAbstractButton* button);
    void placeInTabChain();

    TokenLabel* message_;
    TokenLabel* versions_;
    QBoxLayout* buttons_;
    BrevantoButton* loadServer_;
    BrevantoButton* keepLocal_;
    QPointer<QWidget> cameFrom_;
    QPointer<QWidget> returnFocus_;
    QPointer<QWidget> chainedBefore_;
};

}  // namespace brevanto::ui
