#pragma once
// The main window: while the local database is not open yet a wait, then the
// sign-in screen, the onboarding wizard or the shell,
// following the session state; a fresh shell on every organisation switch.
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include "Screens/Shell/RootShell.hpp"

class QStackedWidget;
class QVBoxLayout;

namespace brevanto {
struct ScreenContext;
class ScreenRegistry;
}

namespace brevanto::shell {



class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(ScreenContext& context, const ScreenRegistry& registry, QWidget* parent = nullptr);
    // "opening" (until the local database is open), "login", "onboarding" or "shell".
    QString rootName() const;
    RootShell* shell() const { return shell_.data(); }
    QWidget* root() const { return root_.data(); }
    // The notice about the local database above whichever root shows.
    class DatabaseNoticeBanner* databaseNotice() const { return notice_; }

    // The question before closing without storage while changes wait; none otherwise.
    QMessageBox* quitQuestion() const { return quitQuestion_.data(); }

signals:
    void rootChanged(const QString& name);

protected:
    // Without storage (the database lives in memory) changes that wait are
    // lost with the window: it asks first, naming how many, and may stay.
    void closeEvent(QCloseEvent* event) override;

private:
    void followSession(bool force);
    // What shows until the local database is open (the notice above it says
    // why when another program holds the file).
    QWidget* openingScreen();

    ScreenContext& context_;
    const ScreenRegistry& registry_;
    QString rootName_;
    QPointer<QWidget> root_;
    QPointer<RootShell> shell_;
    QWidget* frame_ = nullptr;
    QVBoxLayout* frameLayout_ = nullptr;
    class DatabaseNoticeBanner* notice_ = nullptr;
    QPointer<QMessageBox> quitQuestion_;
    QPointer<QMessageBox> shareReport_;
    bool closeConfirmed_ = false;
    // The top screen's unsaved changes were let go for this close.
    bool leaveConfirmed_ = false;
};

}  // namespace brevanto::shell
