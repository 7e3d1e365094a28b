#pragma once
// The notice on a record whose local and server copies both changed: the
// screen's sentence and the two ways out. What each choice does is the
// screen's; the banner stays until its owner removes it. The sentence wraps
// to the width the banner is given, and in a column too narrow for the two
// buttons side by side they stand one above the other, each whole.
#include <optional>
#include <string>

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
    TokenLabel* messageLabel() const { return message_; }
    BrevantoButton* loadServerButton() const { return loadServer_; }
    BrevantoButton* keepLocalButton() const { return keepLocal_; }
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

private:
    void arrangeButtons(int width);

    TokenLabel* message_;
    QBoxLayout* buttons_;
    BrevantoButton* loadServer_;
    BrevantoButton* keepLocal_;
};

}  // namespace brevanto::ui
