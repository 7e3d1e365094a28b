#pragma once
// The one-line strip with which a screen shows how an action it started is
// going: a spinner while it runs, a green confirmation, a red failure. The
// screen owns the state; the bar never clears a message itself. An idle bar
// draws nothing and takes no height.
#include <QString>
#include <QWidget>

class QVariantAnimation;

class QToolButton;

namespace brevanto::ui {

class ActivitySpinner;
class BrevantoButton;
class TokenIconView;
class TokenLabel;

class InlineStatusBar : public QWidget {
    Q_OBJECT
public:
    struct State {
        // warning: done, but not all of it (a file left out, a receipt that waits for a connection).
        enum class Case { loading, success, failure, idle, warning };
        Case kind = Case::idle;
        QString message;
        // A button beside a settled message ("Openen" beside a saved file); its
        // click emits actionRequested, what it does is the owner's.
        QString action;

        static State loading(QString message) { return {Case::loading, std::move(message), {}}; }
        static State success(QString message) { return {Case::success, std::move(message), {}}; }
        static State failure(QString message) { return {Case::failure, std::move(message), {}}; }
        static State warning(QString message) { return {Case::warning, std::move(message), {}}; }
        static State idle() { return {}; }
        State withAction(QString label) const {
            State state = *this;
            state.action = std::move(label);
            return state;
        }
        bool operator==(const State& other) const {
            return kind == other.kind && (kind == Case::idle || (message == other.message && action == other.action));
        }
    };

    explicit InlineStatusBar(QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return state_; }
    // A change of state eases the strip's height over 0.2 s while the bar is on screen.
    bool isAnimating() const;
    // Whether a close button is offered on success and failure; the button
    // emits dismissRequested and leaves the state to the owner.
    void setDismissible(bool dismissible);
    bool isDismissible() const { return dismissible_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The button of the state's action (hidden without one).
    QWidget* actionButton() const;

signals:
    void dismissRequested();
    void actionRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    int targetHeight() const;

    State state_;
    State shown_;  // what is drawn: the old state while the strip eases away
    bool dismissible_ = false;
    int hintedWidth_ = 0;  // the width the height in sizeHint() was wrapped for
    ActivitySpinner* spinner_;
    TokenIconView* icon_;
    TokenLabel* message_;
    BrevantoButton* action_;
    QToolButton* close_;
    QVariantAnimation* motion_;
};

}  // namespace brevanto::ui
