#pragma once
// The one way small pickers open: a popover attached to the control that owns
// them, closed by a click outside, by its owner, or by Escape. The content is
// built afresh at every opening and dropped at every close.
#include <functional>

#include <QPointer>
#include <QWidget>

namespace brevanto::ui {

enum class BrevantoPresentationDetents { mediumOnly, mediumAndLarge };

// The popover's edge that faces the anchor.
enum class ArrowEdge { top, leading, bottom, trailing };

// The pop-up window itself: surface fill, thin border, Escape closes it.
class BrevantoPopover : public QWidget {
    Q_OBJECT
public:
    explicit BrevantoPopover(QWidget* content);
    QWidget* content() const { return content_; }
    // Whether Escape (or Ctrl+.) closed it, the one way out that drops what
    // its form holds; a click outside or its owner going does not.
    bool closedByEscape() const { return closedByEscape_; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Takes the keyboard focus (its first field, or itself), so that its keys,
    // Escape among them, are its own and not the shortcuts of the window below.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* content_;
    bool closedByEscape_ = false;
};

class BrevantoAdaptivePresentation : public QObject {
    Q_OBJECT
public:
    using ContentBuilder = std::function<QWidget*()>;

    // `detents` is accepted for the callers' sake and changes nothing.
    BrevantoAdaptivePresentation(QWidget* anchor, ArrowEdge arrowEdge, BrevantoPresentationDetents detents,
                                 ContentBuilder content);
    ~BrevantoAdaptivePresentation() override;

    bool isPresented() const { return popover_ != nullptr; }
    // Whether the popover last closed was closed by Escape.
    bool lastClosedByEscape() const { return lastClosedByEscape_; }
    // true opens a fresh popover (nothing when one is open); false closes it.
    void setPresented(bool presented);
    BrevantoPopover* popover() const { return popover_; }

    // Where a popover of `size` goes for an anchor rectangle in global
    // coordinates, kept inside `screen`.
    static QRect placement(const QRect& anchor, const QSize& size, ArrowEdge edge, const QRect& screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Every opening and closing, whoever caused it.
    void presentedChanged(bool presented);

private:
    void onClosed();
    QPointer<QWidget> anchor_;
    ArrowEdge edge_;
    ContentBuilder content_;
    QPointer<BrevantoPopover> popover_;
    bool lastClosedByEscape_ = false;
};

}  // namespace brevanto::ui
