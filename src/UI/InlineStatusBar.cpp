#include "UI/InlineStatusBar.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include "UI/BrevantoIcon.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;

namespace {
struct Look {
    const ColorToken* message;
    const ColorToken* fill;
};

Look lookOf(InlineStatusBar::State::Case kind) {
    using Case = InlineStatusBar::State::Case;
    switch (kind) {
        case Case::success: return {&Colors::okFg, &Colors::okBg};
        case Case::failure: return {&Colors::dangerFg, &Colors::dangerBg};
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
      close_(new QToolButton(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    close_->setAutoRaise(true);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setAccessibleName(QStringLiteral("Sluiten"));
    close_->setIconSize(QSize(13, 13));
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(message_, 1, Qt::AlignVCenter);
    row->addWidget(close_, 0, Qt::AlignVCenter);
    connect(close_, &QToolButton::clicked, this, &InlineStatusBar::dismissRequested);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { refresh(); });
    refresh();
}

void InlineStatusBar::setState(const State& state) {
    if (state == state_) return;
    state_ = state;
    refresh();
}

void InlineStatusBar::setDismissible(bool dismissible) {
    dismissible_ = dismissible;
    refresh();
}

void InlineStatusBar::refresh() {
    using Case = State::Case;
    const bool idle = state_.kind == Case::idle;
    const Look look = lookOf(state_.kind);
    // Idle is an empty view: no strip, no line, no height in the layout.
    setMaximumHeight(idle ? 0 : QWIDGETSIZE_MAX);
    spinner_->setVisible(state_.kind == Case::loading);
    icon_->setVisible(state_.kind == Case::success || state_.kind == Case::failure);
    icon_->setIcon(state_.kind == Case::failure ? BrevantoIcon::warning : BrevantoIcon::checkCircle);
    icon_->setColor(state_.kind == Case::failure ? Colors::dangerDot : Colors::okDot);
    message_->setVisible(!idle);
    message_->setText(state_.message);
    message_->setColor(*look.message);
    const bool closable = dismissible_ && (state_.kind == Case::success || state_.kind == Case::failure);
    close_->setVisible(closable);
    if (closable) {
        QColor ink = look.message->color();
        ink.setAlphaF(0.7);
        close_->setIcon(QIcon(brevantoIconPixmap(BrevantoIcon::close, 13, ink)));
    }
    updateGeometry();
    update();
}

QSize InlineStatusBar::sizeHint() const {
    if (state_.kind == State::Case::idle) return {0, 0};
    return QWidget::sizeHint();
}

QSize InlineStatusBar::minimumSizeHint() const {
    if (state_.kind == State::Case::idle) return {0, 0};
    return QWidget::minimumSizeHint();
}

void InlineStatusBar::paintEvent(QPaintEvent*) {
    if (state_.kind == State::Case::idle) return;
    QPainter painter(this);
    painter.fillRect(rect(), lookOf(state_.kind).fill->color());
    painter.fillRect(QRect(0, 0, width(), 1), Colors::border.color());
}

}  // namespace brevanto::ui
