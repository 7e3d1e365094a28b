/*
 * Keeps two states: state_, the one last set, and shown_, the one drawn. setState() updates both
 * and eases the maximum height to the new size, except that a visible strip on its way to idle
 * keeps the old content in shown_ until the motion finishes. refresh() copies shown_ into the
 * child widgets, and the size hints and painting read shown_ too, so a change of shown_ must be
 * followed by refresh().
 */
#include "UI/InlineStatusBar.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;

namespace {
// Holds the tokens' addresses, not colours, so color() is asked at the time of use and can follow
// a change of appearance.
struct Look {
    const ColorToken* message;
    const ColorToken* fill;
};

Look lookOf(InlineStatusBar::State::Case kind) {
    using Case = InlineStatusBar::State::Case;
    switch (kind) {
        case Case::success: return {&Colors::okFg, &Colors::okBg};
        case Case::failure: return {&Colors::dangerFg, &Colors::dangerBg};
        case Case::warning: return {&Colors::warnFg, &Colors::warnBg};
        case Case::loading:
        case Case::idle: break;
    }
    return {&Colors::fgMuted, &Colors::bgSurface};
}
}  // namespace

InlineStatusBar::InlineStatusBar(QWidget* parent)
    : QWidget(parent),
      spinner_(new ActivitySpinner(16, this)),
      icon_(new TokenIconView(BrevantoIcon::checkCircle, 16, Colors::okDot, this)),
      message_(wrappedLabel(QString(), Style::bodySm, Colors::fgMuted, this)),
      action_(new BrevantoButton(QString(), ButtonTreatment::secondaryCompact, this)),
      close_(new QToolButton(this)),
      motion_(new QVariantAnimation(this)) {
    motion_->setDuration(200);
    motion_->setEasingCurve(QEasingCurve::InOutQuad);
    // The maximum height carries the motion: the layout cannot give the strip more than the
    // current step.
    connect(motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setMaximumHeight(value.toInt()); });
    connect(motion_, &QVariantAnimation::finished, this, [this] {
        // Reached when the motion runs to its end, not when stop() cuts it short. It counts as
        // stopped by now, so refresh() sets the resting maximum: 0 for idle, no limit otherwise.
        shown_ = state_;
        refresh();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(BrevantoTokens::Spacing::md, BrevantoTokens::Spacing::sm, BrevantoTokens::Spacing::md, BrevantoTokens::Spacing::sm);
    row->setSpacing(BrevantoTokens::Spacing::sm);
    close_->setAutoRaise(true);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setAccessibleName(QStringLiteral("Sluiten"));
    close_->setIconSize(QSize(13, 13));
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(message_, 1, Qt::AlignVCenter);
    row->addWidget(action_, 0, Qt::AlignVCenter);
    row->addWidget(close_, 0, Qt::AlignVCenter);
    action_->setObjectName(QStringLiteral("statusAction"));
    connect(action_, &QAbstractButton::clicked, this, &InlineStatusBar::actionRequested);
    connect(close_, &QToolButton::clicked, this, &InlineStatusBar::dismissRequested);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { refresh(); });
    refresh();
}

void InlineStatusBar::setState(const State& state) {
    if (state == state_) return;  // an equal state neither redraws nor animates
    // Starts from what is on screen: a strip caught at 22 px while easing away grows from 22, not
    // from 0 or its full height.
    const int from = shown_.kind == State::Case::idle ? 0 : height();
    state_ = state;
    // Must come before refresh(), which leaves the maximum height alone while a motion runs.
    motion_->stop();
    // Leaving for idle keeps the old strip while it eases away; any other state shows at once.
    if (state_.kind != State::Case::idle) shown_ = state_;
    refresh();
    if (!isVisible()) {
        shown_ = state_;
        refresh();
        return;
    }
    // Measured after refresh(), because the layout has to hold the new message first.
    const int to = targetHeight();
    if (from == to) {
        shown_ = state_;
        refresh();
        return;
    }
    // refresh() has just lifted the limit; putting it back to the old height keeps the strip from
    // jumping before the first step.
    setMaximumHeight(from);
    motion_->setStartValue(from);
    motion_->setEndValue(to);
    motion_->start();
}

bool InlineStatusBar::isAnimating() const { return motion_->state() == QAbstractAnimation::Running; }

int InlineStatusBar::targetHeight() const {
    if (state_.kind == State::Case::idle) return 0;
    const QLayout* row = layout();
    return row->hasHeightForWidth() && width() > 0 ? row->totalHeightForWidth(width()) : row->totalSizeHint().height();
}

void InlineStatusBar::setDismissible(bool dismissible) {
    dismissible_ = dismissible;
    refresh();
}

void InlineStatusBar::refresh() {
    using Case = State::Case;
    const bool idle = shown_.kind == Case::idle;
    const Look look = lookOf(shown_.kind);
    // Idle is an empty view: no strip, no line, no height in the layout.
    if (!isAnimating()) setMaximumHeight(idle ? 0 : QWIDGETSIZE_MAX);
    spinner_->setVisible(shown_.kind == Case::loading);
    const bool settled = shown_.kind == Case::success || shown_.kind == Case::failure || shown_.kind == Case::warning;
    icon_->setVisible(settled);
    icon_->setIcon(shown_.kind == Case::success ? BrevantoIcon::checkCircle : BrevantoIcon::warning);
    icon_->setColor(shown_.kind == Case::failure   ? Colors::dangerDot
                    : shown_.kind == Case::warning ? Colors::warnDot
                                                   : Colors::okDot);
    message_->setVisible(!idle);
    message_->setText(shown_.message);
    message_->setColor(*look.message);
    // An action set on a loading state stays hidden; the button needs a settled state that carries
    // one.
    const bool acting = settled && !shown_.action.isEmpty();
    action_->setVisible(acting);
    if (acting) {
        action_->setText(shown_.action);
        action_->setAccessibleName(shown_.action);
    }
    const bool closable = dismissible_ && settled;
    close_->setVisible(closable);
    if (closable) {
        // The icon is a pixmap with its colour drawn in, so it is made again on each refresh that
        // shows it, including the one after an appearance change.
        QColor ink = look.message->color();
        ink.setAlphaF(0.7);
        close_->setIcon(QIcon(brevantoIconPixmap(BrevantoIcon::close, 13, ink)));
    }
    updateGeometry();
    update();
}

QWidget* InlineStatusBar::actionButton() const { return action_; }

// The strip's height is what its words need at the width it has: a layout
// holds a widget of this size policy to its hint, so the hint carries the
// wrapped height, or a long message would be cut off at top and bottom.
QSize InlineStatusBar::sizeHint() const {
    if (shown_.kind == State::Case::idle) return {0, 0};
    QSize hint = QWidget::sizeHint();
    // The plain hint may assume fewer lines: with a hint of 36 px and 54 px needed at the present
    // width, 54 is given.
    if (width() > 0 && layout()->hasHeightForWidth()) hint.setHeight(std::max(hint.height(), heightForWidth(width())));
    return hint;
}

void InlineStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a new width asks for a new hint; reacting to height as well would request a layout at
    // each step of the motion.
    if (width() != hintedWidth_) {
        hintedWidth_ = width();
        updateGeometry();
    }
}

QSize InlineStatusBar::minimumSizeHint() const {
    if (shown_.kind == State::Case::idle) return {0, 0};
    return QWidget::minimumSizeHint();
}

void InlineStatusBar::paintEvent(QPaintEvent*) {
    if (shown_.kind == State::Case::idle) return;
    QPainter painter(this);
    painter.fillRect(rect(), lookOf(shown_.kind).fill->color());
    // Drawn after the fill, which would otherwise cover it.
    painter.fillRect(QRect(0, 0, width(), 1), Colors::border.color());
}

}  // namespace brevanto::ui
