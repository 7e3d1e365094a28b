#pragma once
// The notice about the local database at the top of the main window, above
// the sign-in screen, the onboarding and the shell alike: the client works
// without its file (read-only, full disk, locked, unreadable, a newer
// version), for as long as that lasts, or a damaged file was set aside (until
// the user closes the notice). It follows the environment's database state and
// hides when there is nothing to say.
#include <QWidget>

#include <optional>

#include "App/AppEnvironment.hpp"

namespace brevanto::ui {
class BrevantoAlert;
class BrevantoButton;
}

namespace brevanto::shell {

class DatabaseNoticeBanner final : public QWidget {
    Q_OBJECT
public:
    explicit DatabaseNoticeBanner(AppEnvironment& environment, QWidget* parent = nullptr);

    // The notice shown, if any.
    const std::optional<AppEnvironment::DatabaseNotice>& shown() const { return shown_; }
    ui::BrevantoAlert* alert() const { return alert_; }
    // The notice's action ("Wijzigingen opnieuw versturen"), when it has one.
    ui::BrevantoButton* action() const { return action_; }

private:
    void refresh();

    AppEnvironment& environment_;
    std::optional<AppEnvironment::DatabaseNotice> shown_;
    std::optional<AppEnvironment::DatabaseNotice> dismissed_;
    ui::BrevantoAlert* alert_ = nullptr;
    ui::BrevantoButton* action_ = nullptr;  // shown when the notice has an action
    QWidget* actionRow_ = nullptr;
};

}  // namespace brevanto::shell
