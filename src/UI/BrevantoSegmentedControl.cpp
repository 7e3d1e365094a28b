#include "UI/BrevantoSegmentedControl.hpp"

#include <QKeyEvent>

#include <algorithm>

#include <QButtonGroup>
#include <QTimer>
#include <utility>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "UI/BrevantoTokens.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
namespace Size = BrevantoTokens::Size;
namespace Spacing = BrevantoTokens::Spacing;
using Style = BrevantoTokens::Typography::Style;

namespace {
constexpr int kPadH = Spacing::md;
constexpr int kPadV = Spacing::sm;
constexpr double kMinScale = 0.8;

// A segment of the chrome look: the platform's push button, the chosen one
// filled with the accent and its ink, so that which one is on reads at a
// glance in the light and the dark look alike (the platform's own checked
// shade differs from the others by a few steps of grey in the dark).
class ChromeSegment final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        if (isChecked()) {
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                option.palette.setColor(group, QPalette::Button, Colors::accent.color());
                option.palette.setColor(group, QPalette::ButtonText, Colors::accentInk.color());
            }
            // Drawn raised in the accent: a sunken bevel would darken the fill again.
            option.state &= ~(QStyle::State_On | QStyle::State_Sunken);
            option.state |= QStyle::State_Raised;
        }
        painter.drawControl(QStyle::CE_PushButton, option);
    }
};
}  // namespace

BrevantoSegmentedControl::BrevantoSegmentedControl(std::vector<BrevantoSegment> segments,
                                                   const QVariant& selection,
                                                   BrevantoSegmentedControlStyle style, QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)), selection_(selection), style_(style) {
    setFont(BrevantoTokens::Typography::font(Style::bodySm));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (style_ == BrevantoSegmentedControlStyle::chrome) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(QMargins());
        row->setSpacing(Spacing::none);
        chromeButtons_ = new QButtonGroup(this);
        chromeButtons_->setExclusive(true);
        // A segment turned on by whatever means (a click, Space, a screen reader's
        // toggle action) is the pick; a click on the chosen one picks it again.
        connect(chromeButtons_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
            if (!on || isSegmentSelected(id)) return;
            toggledTo_ = id;  // the click that turned it on picks nothing more
            QTimer::singleShot(0, this, [this] { toggledTo_ = -1; });
            select(id);
        });
        connect(chromeButtons_, &QButtonGroup::idClicked, this, [this](int id) {
            if (std::exchange(toggledTo_, -1) != id) select(id);
        });
        rebuildChrome();
    } else {
        setFocusPolicy(Qt::StrongFocus);
        setProperty("drawsOwnFocusRing", true);
        describeSelection();
    }
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

int BrevantoSegmentedControl::selectedIndex() const {
    for (int i = 0; i < int(segments_.size()); ++i)
        if (isSegmentSelected(i)) return i;
    return -1;
}

int BrevantoSegmentedControl::enabledFrom(int from, int step) const {
    for (int i = from; i >= 0 && i < int(segments_.size()); i += step)
        if (!segments_[i].disabled) return i;
    return -1;
}

// What a screen reader tells of the control: the chosen segment.
void BrevantoSegmentedControl::describeSelection() {
    if (chromeButtons_) return;  // each chrome segment is a button of its own
    const int chosen = selectedIndex();
    setAccessibleDescription(chosen < 0 ? QStringLiteral("Niets gekozen")
                                        : segments_[chosen].label + QStringLiteral(" gekozen"));
}

void BrevantoSegmentedControl::keyPressEvent(QKeyEvent* event) {
    if (chromeButtons_ || segments_.empty()) return QWidget::keyPressEvent(event);
    const int chosen = selectedIndex();
    const bool reversed = layoutDirection() == Qt::RightToLeft;
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Left: target = enabledFrom(chosen < 0 ? 0 : chosen + (reversed ? 1 : -1), reversed ? 1 : -1); break;
    case Qt::Key_Right: target = enabledFrom(chosen < 0 ? 0 : chosen + (reversed ? -1 : 1), reversed ? -1 : 1); break;
    case Qt::Key_Home: target = enabledFrom(0, 1); break;
    case Qt::Key_End: target = enabledFrom(int(segments_.size()) - 1, -1); break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: target = chosen >= 0 ? chosen : enabledFrom(0, 1); break;
    default: return QWidget::keyPressEvent(event);
    }
    if (target >= 0) select(target);  // at either end the choice stays
    event->accept();
}

void BrevantoSegmentedControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void BrevantoSegmentedControl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void BrevantoSegmentedControl::setSelection(const QVariant& value) {
    selection_ = value;
    describeSelection();
    if (chromeButtons_) rebuildChrome();
    update();
}

void BrevantoSegmentedControl::setSegments(std::vector<BrevantoSegment> segments) {
    segments_ = std::move(segments);
    describeSelection();
    if (chromeButtons_) rebuildChrome();
    updateGeometry();
    update();
}

void BrevantoSegmentedControl::rebuildChrome() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    const QList<QAbstractButton*> buttons = chromeButtons_->buttons();
    if (buttons.size() != qsizetype(segments_.size())) {
        // Another number of segments: new buttons. The old ones go once the
        // event that got here is done (it may be one of their own clicks),
        // and the keyboard focus stays at the same place in the row.
        int focused = -1;
        for (QAbstractButton* b : buttons) {
            if (b->hasFocus()) focused = chromeButtons_->id(b);
            chromeButtons_->removeButton(b);
            row->removeWidget(b);
            b->hide();
            b->deleteLater();
        }
        for (int i = 0; i < int(segments_.size()); ++i) {
            auto* b = new ChromeSegment(this);
            b->setCheckable(true);
            chromeButtons_->addButton(b, i);
            row->addWidget(b, 1);
            b->show();  // at once, so that it can take the focus below
        }
        if (focused >= 0 && !segments_.empty())
            chromeButtons_->button(std::min(focused, int(segments_.size()) - 1))->setFocus(Qt::OtherFocusReason);
    }
    // The buttons there are show the segments in place: a pick keeps its button and the focus.
    // (Not exclusive meanwhile, so that a selection no segment has unchecks them all.)
    chromeButtons_->setExclusive(false);
    for (int i = 0; i < int(segments_.size()); ++i) {
        QAbstractButton* b = chromeButtons_->button(i);
        b->setText(segments_[i].label);
        b->setAccessibleName(segments_[i].label);
        b->setChecked(isSegmentSelected(i));
        b->setEnabled(!segments_[i].disabled);
    }
    chromeButtons_->setExclusive(true);
}

bool BrevantoSegmentedControl::isSegmentSelected(int index) const {
    return index >= 0 && index < int(segments_.size()) && segments_[index].value == selection_;
}

void BrevantoSegmentedControl::select(int index) {
    if (index < 0 || index >= int(segments_.size())) return;
    const QVariant value = segments_[index].disabled ? selection_ : segments_[index].value;
    selection_ = value;
    describeSelection();
    if (chromeButtons_) rebuildChrome();
    update();
    emit selectionChanged(value);
}

QRect BrevantoSegmentedControl::segmentRect(int index) const {
    const int n = int(segments_.size());
    if (n == 0 || index < 0 || index >= n) return {};
    // Equal shares of the width; the last takes the rounding remainder.
    const int x0 = width() * index / n;
    const int x1 = width() * (index + 1) / n;
    return {x0, 0, x1 - x0, height()};
}

QSize BrevantoSegmentedControl::sizeHint() const {
    if (chromeButtons_) return QWidget::sizeHint();
    if (segments_.empty()) return {0, 0};
    const QFontMetrics fm(font());
    int widest = 0;
    for (const auto& s : segments_) widest = qMax(widest, fm.horizontalAdvance(s.label));
    return {int(segments_.size()) * (widest + 2 * kPadH), qMax(Size::rowHeight, fm.height() + 2 * kPadV)};
}

QSize BrevantoSegmentedControl::minimumSizeHint() const {
    if (chromeButtons_) return QWidget::minimumSizeHint();
    if (segments_.empty()) return {0, 0};
    return {int(segments_.size()) * (2 * kPadH + 8), sizeHint().height()};
}

void BrevantoSegmentedControl::paintEvent(QPaintEvent*) {
    if (chromeButtons_ || segments_.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(rect());
    const qreal radius = BrevantoTokens::Radius::md;
    QPainterPath shape;
    shape.addRoundedRect(bar, radius, radius);
    p.setClipPath(shape);
    p.fillPath(shape, Colors::bgSurface.color());

    for (int i = 0; i < int(segments_.size()); ++i) {
        const BrevantoSegment& s = segments_[i];
        const QRect r = segmentRect(i);
        const bool selected = isSegmentSelected(i);
        p.setOpacity(s.disabled ? 0.4 : 1.0);
        p.fillRect(r, selected ? Colors::accent.color() : Colors::bgSurface.color());
        // The label: one line, shrinking to 80 % before it is elided.
        const QRect textRect = r.adjusted(kPadH, kPadV, -kPadH, -kPadV);
        QFont f = font();
        const int natural = QFontMetrics(f).horizontalAdvance(s.label);
        if (natural > textRect.width() && natural > 0) {
            const double scale = qMax(kMinScale, double(textRect.width()) / natural);
            f.setPixelSize(qMax(1, int(f.pixelSize() * scale)));
        }
        p.setFont(f);
        p.setPen(selected ? Colors::accentInk.color() : Colors::fgMuted.color());
        p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                   QFontMetrics(f).elidedText(s.label, Qt::ElideRight, textRect.width()));
        p.setOpacity(s.disabled ? 0.4 : 1.0);
        if (i > 0) p.fillRect(QRect(r.left(), r.top(), 1, r.height()), Colors::border.color());
    }
    p.setOpacity(1.0);
    p.setClipping(false);
    p.setPen(QPen(Colors::border.color(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    if (hasFocus()) {
        // Where the keyboard is: a ring round the chosen segment (or the bar).
        const int chosen = selectedIndex();
        const QRectF ring = chosen >= 0 ? QRectF(segmentRect(chosen)).adjusted(2, 2, -2, -2) : bar.adjusted(1, 1, -1, -1);
        p.setPen(QPen(chosen >= 0 ? Colors::accentInk.color() : Colors::fg.color(), 2));
        p.drawRoundedRect(ring, radius - 2, radius - 2);
    }
}

int BrevantoSegmentedControl::segmentAt(const QPoint& pos) const {
    for (int i = 0; i < int(segments_.size()); ++i)
        if (segmentRect(i).contains(pos)) return i;
    return -1;
}

void BrevantoSegmentedControl::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? segmentAt(event->position().toPoint()) : -1;
}

void BrevantoSegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    const int at = segmentAt(event->position().toPoint());
    const int pressed = pressed_;
    pressed_ = -1;
    // A disabled segment takes no clicks; a disabled control gets no events.
    if (event->button() != Qt::LeftButton || at < 0 || at != pressed || segments_[at].disabled) return;
    select(at);
}

void BrevantoSegmentedControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

}  // namespace brevanto::ui
