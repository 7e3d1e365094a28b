#pragma once
// The notice on a record whose local and server copies both changed: the
// screen's sentence and the two ways out. What each choice does is the
// screen's; the banner stays until its owner removes it.
#include <optional>
#include <string>

#include "UI/ControlSupport.hpp"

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
    // value is not stored, the new one is shown.
    static QString fieldChangedElsewhereText();
    TokenLabel* messageLabel() const { return message_; }
    BrevantoButton* loadServerButton() const { return loadServer_; }
    BrevantoButton* keepLocalButton() const { return keepLocal_; }

signals:
    void loadServerRequested();
    void keepLocalRequested();

private:
    TokenLabel* message_;
    BrevantoButton* loadServer_;
    BrevantoButton* keepLocal_;
};

}  // namespace brevanto::ui
