/*
 * Assembles small screen parts from token-coloured panels, labels and icons. Most are put together
 * once in their constructor, and optional parts that are not asked for are never created, so their
 * getters return null. CountPill is the exception: it paints itself and can change later, with
 * refresh keeping its visibility, size and spoken name in step with the count. User actions only
 * leave as signals; the owner decides what happens next.
 */
#include "UI/Card.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "UI/BrevantoButton.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

// The panel is returned without a parent, so the caller has to place it in a layout or give it
// one. The content becomes its child through the layout.
FilledPanel* brevantoCard(QWidget* content, int padding, int radius) {
    auto* panel = new FilledPanel(Colors::bgSurface, radius, padding);
    auto* layout = new QVBoxLayout(panel);
    // The inset already comes from the panel's padding, so the layout adds none of its own.
    layout->setContentsMargins(QMargins());
    layout->addWidget(content);
    return panel;
}

Card::Card(const std::optional<QString>& title, QWidget* content, QWidget* parent)
    : FilledPanel(Colors::bgSurface, 16, 16, parent), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(QMargins());
    layout->setSpacing(BrevantoTokens::Spacing::md);
    // This tests for presence, not for text: an empty title still adds a label and the spacing
    // below it.
    if (title) {
        title_ = new TokenLabel(*title, Style::cardTitle, Colors::fg);
        title_->setWordWrap(true);
        layout->addWidget(title_);
    }
    // With an alignment the content keeps its preferred width at the left instead of being
    // stretched across the card.
    layout->addWidget(content, 0, Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

CountPill::CountPill(int count, std::optional<SemanticTone> tone, QWidget* parent)
    : QWidget(parent), count_(count), tone_(tone) {
    setFont(BrevantoTokens::Typography::font(Style::monoXs));
    // Fixed in both directions, so a layout gives the pill exactly its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

void CountPill::setCount(int count) {
    count_ = count;
    refresh();
}

void CountPill::setTone(std::optional<SemanticTone> tone) {
    tone_ = tone;
    // A tone changes colours but not measurements, so a repaint is enough and refresh is not
    // needed.
    update();
}

QString CountPill::text(int count) {
    if (count < 1) return {};
    // 7 gives "7", 99 gives "99", and 100 or more gives "99+".
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QColor CountPill::textColor() const { return tone_ ? foreground(*tone_).color() : Colors::fgMuted.color(); }
QColor CountPill::fillColor() const { return tone_ ? background(*tone_).color() : Colors::bgSunken.color(); }

void CountPill::refresh() {
    // Below 1 the pill takes no room at all: a hidden widget is skipped by layouts.
    setVisible(count_ >= 1);
    // Screen readers get the exact number: a count of 250 is drawn as "99+" but announced as 250.
    setAccessibleName(QString::number(count_));
    // Tells the parent layout to ask for sizeHint again, as the width depends on the digits shown.
    updateGeometry();
    update();
}

QSize CountPill::sizeHint() const {
    if (count_ < 1) return {0, 0};
    const QFontMetrics fm(font());
    // Leaves 8 px at the left and right and 2 px above and below the centred text, so text of 12
    // by 13 px makes a pill of 28 by 17.
    return {fm.horizontalAdvance(text(count_)) + 16, fm.height() + 4};
}

void CountPill::paintEvent(QPaintEvent*) {
    if (count_ < 1) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    const QRectF r(rect());
    // A corner radius of half the height turns the short sides into half circles.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(textColor());
    p.drawText(rect(), Qt::AlignCenter, text(count_));
}

EmptyState::EmptyState(const QString& title, BrevantoIcon icon, const std::optional<QString>& message,
                       const std::optional<QString>& actionTitle, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(BrevantoTokens::Spacing::all(BrevantoTokens::Spacing::xl));
    outer->setSpacing(BrevantoTokens::Spacing::md);
    // This stretch and the equal one at the end share the spare height, which keeps the block
    // vertically centred.
    outer->addStretch(1);
    outer->addWidget(new TokenIconView(icon, 40, Colors::fg), 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(BrevantoTokens::Spacing::xs);
    auto* titleLabel = new TokenLabel(title, Style::cardTitle, Colors::fg);
    titleLabel->setAlignment(Qt::AlignHCenter);
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    if (message) {
        auto* messageLabel = new TokenLabel(*message, Style::bodySm, Colors::fgMuted);
        messageLabel->setAlignment(Qt::AlignHCenter);
        messageLabel->setWordWrap(true);
        texts->addWidget(messageLabel);
    }
    outer->addLayout(texts);
    if (actionTitle) {
        button_ = new BrevantoButton(*actionTitle, ButtonTreatment::primary);
        // Passes the press on as the widget's own signal, so owners need not reach for the button,
        // which may not exist.
        connect(button_, &QAbstractButton::clicked, this, &EmptyState::actionTriggered);
        outer->addWidget(button_, 0, Qt::AlignHCenter);
    }
    outer->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

BrevantoIcon BrevantoAlert::defaultIcon(SemanticTone tone) {
    // Without a default case compilers can warn when a new tone is not handled; the return after
    // the switch covers values outside the enum.
    switch (tone) {
    case SemanticTone::ok: return BrevantoIcon::checkCircle;
    case SemanticTone::warn: return BrevantoIcon::warning;
    case SemanticTone::danger: return BrevantoIcon::xCircle;
    case SemanticTone::info:
    case SemanticTone::muted: return BrevantoIcon::info;
    case SemanticTone::amber: return BrevantoIcon::circleAlert;
    case SemanticTone::plum: return BrevantoIcon::undo;
    }
    return BrevantoIcon::info;
}

BrevantoAlert::BrevantoAlert(SemanticTone tone, const QString& title, const std::optional<QString>& message,
                             std::optional<BrevantoIcon> icon, bool dismissible, QWidget* parent)
    : FilledPanel(background(tone), 8, 12, parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(QMargins());
    row->setSpacing(BrevantoTokens::Spacing::sm);
    // The icon takes the tone's dot colour, while the texts and the close icon use its foreground
    // colour.
    icon_ = new TokenIconView(icon.value_or(defaultIcon(tone)), 16, dot(tone));
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(BrevantoTokens::Spacing::xs);
    auto* titleLabel = new TokenLabel(title, Style::cardTitle, foreground(tone));
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    QString spoken = title;
    if (message) {
        auto* messageLabel = new TokenLabel(*message, Style::bodySm, foreground(tone));
        messageLabel->setColor(foreground(tone), 0.85);
        messageLabel->setWordWrap(true);
        texts->addWidget(messageLabel);
        // Title and message are joined with a space, so "Saved" and "All done" are read as "Saved
        // All done".
        spoken += QLatin1Char(' ') + *message;
    }
    // The texts take all spare width, which pushes the close button to the trailing edge.
    row->addLayout(texts, 1);
    if (dismissible) {
        auto* button = new PlainButton(0);
        auto* close = new TokenIconView(BrevantoIcon::close, 12, foreground(tone));
        close->setOpacity(0.7);
        button->add(close);
        // The button shows only an icon, so without this name a screen reader would have no text
        // for it.
        button->setAccessibleName(QStringLiteral("Sluiten"));
        // The press is only reported; nothing here hides or deletes the alert, so the owner must
        // do that.
        connect(button, &QAbstractButton::clicked, this, &BrevantoAlert::dismissed);
        row->addWidget(button, 0, Qt::AlignTop);
        dismiss_ = button;
    }
    // One piece of static text for screen readers.
    setAccessibleName(spoken);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

}  // namespace brevanto::ui
