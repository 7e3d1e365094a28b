#pragma once
// Small building blocks of screens: the surface panel round any content, the
// titled card, the count pill, the empty state and the inline alert.
#include <optional>

#include <QWidget>

#include "UI/BrevantoIcon.hpp"
#include "UI/SemanticTone.hpp"
#include "UI/ControlSupport.hpp"

class QAbstractButton;

namespace brevanto::ui {

class BrevantoButton;

// Dresses `content` in the surface panel: `padding` on every edge, a rounded
// rectangle of `radius` in the surface colour behind it. Takes ownership.
FilledPanel* brevantoCard(QWidget* content, int padding, int radius);

// Content on the surface colour, with an optional title above it; stretches to
// the width offered and keeps its content at the leading edge.
class Card : public FilledPanel {
    Q_OBJECT
public:
    Card(const std::optional<QString>& title, QWidget* content, QWidget* parent = nullptr);
    TokenLabel* titleLabel() const { return title_; }
    QWidget* content() const { return content_; }

private:
    TokenLabel* title_ = nullptr;
    QWidget* content_;
};

// A capsule with a count; nothing at all below 1, "99+" from 100.
class CountPill : public QWidget {
    Q_OBJECT
public:
    CountPill(int count, std::optional<SemanticTone> tone, QWidget* parent = nullptr);
    void setCount(int count);
    void setTone(std::optional<SemanticTone> tone);
    int count() const { return count_; }
    static QString text(int count);
    QColor textColor() const;
    QColor fillColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    int count_;
    std::optional<SemanticTone> tone_;
};

// The placeholder of a list or screen with nothing to show: icon, title, an
// optional message and an optional call to action. The button is there only
// when an action title is given; `actionTriggered` reports its press.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& title, BrevantoIcon icon, const std::optional<QString>& message,
               const std::optional<QString>& actionTitle, QWidget* parent = nullptr);
    BrevantoButton* actionButton() const { return button_; }

signals:
    void actionTriggered();

private:
    BrevantoButton* button_ = nullptr;
};

// An inline message box in a tone's colours, with an optional close control.
class BrevantoAlert : public FilledPanel {
    Q_OBJECT
public:
    BrevantoAlert(SemanticTone tone, const QString& title, const std::optional<QString>& message,
                  std::optional<BrevantoIcon> icon, bool dismissible, QWidget* parent = nullptr);
    // A one-line alert: the title alone, with its tone's icon, not dismissible.
    static BrevantoAlert* line(SemanticTone tone, const QString& title, QWidget* parent = nullptr) {
        return new BrevantoAlert(tone, title, std::nullopt, std::nullopt, false, parent);
    }
    // The icon shown when the caller names none.
    static BrevantoIcon defaultIcon(SemanticTone tone);
    TokenIconView* iconView() const { return icon_; }
    QAbstractButton* dismissButton() const { return dismiss_; }

signals:
    void dismissed();

private:
    TokenIconView* icon_;
    QAbstractButton* dismiss_ = nullptr;
};

}  // namespace brevanto::ui
