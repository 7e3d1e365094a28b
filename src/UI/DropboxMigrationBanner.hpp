#pragma once
// The notice that the linked Dropbox copies nothing yet, with the offer to
// switch the copy on or to disconnect. It does no work itself: the owner
// reacts to its two signals and sets the two busy flags.
#include <QWidget>

namespace brevanto::ui {

class BrevantoButton;

class DropboxMigrationBanner : public QWidget {
    Q_OBJECT
public:
    explicit DropboxMigrationBanner(QWidget* parent = nullptr);

    void setBusy(bool enabling, bool disconnecting);
    BrevantoButton* enableButton() const { return enable_; }
    BrevantoButton* disconnectButton() const { return disconnect_; }

signals:
    void enableRequested();
    void disconnectRequested();

private:
    BrevantoButton* enable_;
    BrevantoButton* disconnect_;
};

}  // namespace brevanto::ui
