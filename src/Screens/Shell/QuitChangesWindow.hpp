#pragma once
// The small window of quit while the user's changes are still on their way:
// it says so while the program waits for them, and when the wait ends with
// some not sent, names them until the user closes it.
#include <QRect>
#include <QWidget>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "App/AppEnvironment.hpp"

class QLabel;

namespace brevanto::ui {
class BrevantoButton;
}

namespace brevanto::shell {

class QuitChangesWindow final : public QWidget {
    Q_OBJECT
public:
    explicit QuitChangesWindow(QWidget* parent = nullptr);

    // `count` changes still on their way.
    void showWaiting(std::size_t count);
    // Centred over `over`, or over the screen's middle when it is empty.
    void centreOver(const QRect& over);
    // The wait has ended with `count` changes not confirmed, named by `names`
    // (those that carry a name); the window now closes by its button,
    // Return or Escape.
    void showNotSent(std::size_t count, const std::vector<QString>& names);
    bool isWaiting() const { return waiting_; }
    QString message() const;
    QString names() const;

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* message_ = nullptr;
    QLabel* names_ = nullptr;
    ui::BrevantoButton* close_ = nullptr;
    bool waiting_ = true;
};

// How long the names of what was not sent stay on screen when nobody closes
// the window (a quit by the desktop's session end must still end).
inline constexpr std::chrono::milliseconds kQuitNoticeHold{15000};

// At quit, once the main windows have gone: lets the user's changes still on
// their way land within `bound` (AppEnvironment::finishUserChanges) while a
// QuitChangesWindow says so; when some did not land, the window names them
// until it is closed or `hold` has passed. Shows nothing when no change is
// running. Returns how many the server did not confirm. The window stands
// centred over `over` (the main window's frame as it was; the screen's
// middle without one). `shown` (tests) sees the window once it is on screen.
std::size_t finishChangesOnScreen(AppEnvironment& environment,
                                  std::chrono::milliseconds bound = AppEnvironment::kQuitGrace,
                                  std::chrono::milliseconds hold = kQuitNoticeHold,
                                  std::function<void(QuitChangesWindow&)> shown = {}, QRect over = {});

}  // namespace brevanto::shell
