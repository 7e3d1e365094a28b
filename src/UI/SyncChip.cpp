/*
 * Shows sync state in two forms: a clickable chip for an overall status and a small icon for one
 * record. Both first reduce their input to a look or a glyph, and sizing and painting read from
 * that result. In the chip, new data comes in through setStatus, and a timer advances a step
 * counter for the spinner only while the chip is visible and its case calls for one. The icon
 * hides itself when its state has no mark, and its static helpers let other code paint or name the
 * same mark without a widget.
 */
#include "UI/SyncChip.hpp"

#include <QPainter>
#include <QTimer>

#include "UI/ComponentSupport.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;

namespace {
constexpr int kChipPaddingH = 8;
constexpr int kChipPaddingV = 4;
constexpr int kGlyph = 12;
constexpr int kChipGap = 4;

QFont chipFont() { return BrevantoTokens::Typography::font(Style::labelSm); }
}  // namespace

// There is no default label: syncing, waitingForServer and any number cast in by Status::from that
// matches no case all end at the spinner look below.
SyncChip::Look SyncChip::lookOf(Case kind) {
    switch (kind) {
        case Case::synced: return {SemanticTone::muted, BrevantoIcon::check, false, false};
        case Case::offline: return {SemanticTone::warn, BrevantoIcon::wifiOff, false, true};
        case Case::failed: return {SemanticTone::danger, BrevantoIcon::warning, false, true};
        case Case::conflicts: return {SemanticTone::warn, BrevantoIcon::circleAlert, false, true};
        case Case::syncing:
        case Case::waitingForServer: break;
    }
    return {SemanticTone::muted, std::nullopt, true, false};
}

SyncChip::SyncChip(const Status& status, QWidget* parent) : QAbstractButton(parent), spin_(new QTimer(this)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleDescription(QStringLiteral("Opent synchronisatiedetails"));
    spin_->setInterval(80);
    connect(spin_, &QTimer::timeout, this, [this] {
        // Counts 0 to 7 and starts over, so at 80 ms a step the cycle repeats every 640 ms.
        step_ = (step_ + 1) % 8;
        update();
    });
    // A default status_ equals a plain synced status, which setStatus would take for no change;
    // emptying the title makes them differ.
    status_.title.clear();
    setStatus(status);
}

void SyncChip::setStatus(const Status& status) {
    const bool same = status == status_;
    status_ = status;
    setText(status_.title);
    setAccessibleName(QStringLiteral("Synchronisatiestatus: ") + status_.title);
    updateSpinner();
    if (!same) {
        updateGeometry();
        update();
    }
}

void SyncChip::updateSpinner() {
    // isVisible is false until the chip is shown, so a spinner case set earlier gets its timer
    // started from showEvent.
    if (lookOf(status_.kind).spinner && isVisible()) spin_->start();
    else spin_->stop();
}

void SyncChip::showEvent(QShowEvent*) { updateSpinner(); }
void SyncChip::hideEvent(QHideEvent*) { spin_->stop(); }

QSize SyncChip::sizeHint() const {
    const QFontMetrics metrics(chipFont());
    const Look look = lookOf(status_.kind);
    const int lead = (look.spinner || look.glyph) ? kGlyph + kChipGap : 0;
    // The extra pixel leaves slack before the title is cut: a 60 px title with a glyph gives 8 +
    // 16 + 60 + 1 + 8 = 93, and shownTitle then has 93 - 16 - 16 = 61 to fit it in.
    return {kChipPaddingH + lead + metrics.horizontalAdvance(status_.title) + 1 + kChipPaddingH,
            std::max(kGlyph, metrics.height()) + 2 * kChipPaddingV};
}

QSize SyncChip::minimumSizeHint() const {
    const QSize full = sizeHint();
    // Lets a layout squeeze a long title to 16 + 12 + 4 + 24 = 56 px, where shownTitle elides it;
    // a chip that is narrower anyway keeps its full width.
    return {std::min(full.width(), 2 * kChipPaddingH + kGlyph + kChipGap + 24), full.height()};
}

QString SyncChip::shownTitle() const {
    const Look look = lookOf(status_.kind);
    const int lead = (look.spinner || look.glyph) ? kGlyph + kChipGap : 0;
    return QFontMetrics(chipFont()).elidedText(status_.title, Qt::ElideRight, width() - 2 * kChipPaddingH - lead);
}

void SyncChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look look = lookOf(status_.kind);
    const ToneColors colors = toneColors(look.tone);
    const QRect capsule(0, (height() - sizeHint().height()) / 2, width(), sizeHint().height());
    if (look.filled) fillRounded(painter, capsule, capsule.height() / 2.0, colors.background);
    int x = kChipPaddingH;
    // center() rounds down on an even height: a 24 px capsule at y 0 gives 11, and 11 + 1 - 6 = 6
    // leaves 6 px above and below.
    const QRect glyph(x, capsule.center().y() + 1 - kGlyph / 2, kGlyph, kGlyph);
    if (look.spinner) {
        ActivitySpinner::paint(painter, glyph, colors.foreground, step_);
        x += kGlyph + kChipGap;
    } else if (look.glyph) {
        painter.drawPixmap(glyph, brevantoIconPixmap(*look.glyph, kGlyph, colors.foreground));
        x += kGlyph + kChipGap;
    }
    painter.setFont(chipFont());
    painter.setPen(colors.foreground);
    painter.drawText(QRect(x, capsule.top(), width() - x - kChipPaddingH + 1, capsule.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
}

SyncStateIcon::Glyph SyncStateIcon::glyphFor(const std::optional<QString>& syncState) {
    if (!syncState) return Glyph::none;
    if (*syncState == u"pendingUpload" || *syncState == u"localOnly" || *syncState == u"pending") return Glyph::pending;
    if (*syncState == u"conflict") return Glyph::conflict;
    return Glyph::none;
}

QString SyncStateIcon::markedName(const QString& name, const std::optional<QString>& syncState) {
    const QString mark = accessibleText(glyphFor(syncState));
    return mark.isEmpty() ? name : name + QStringLiteral(", ") + mark;
}

QString SyncStateIcon::accessibleText(Glyph glyph) {
    switch (glyph) {
        case Glyph::pending: return QStringLiteral("Wacht op synchronisatie");
        case Glyph::conflict: return QStringLiteral("Synchronisatieconflict");
        case Glyph::none: break;
    }
    return {};
}

void SyncStateIcon::paint(QPainter& painter, const QPoint& topLeft, Glyph glyph) {
    if (glyph == Glyph::none) return;
    const bool conflict = glyph == Glyph::conflict;
    painter.drawPixmap(QRect(topLeft, QSize(size, size)),
                       brevantoIconPixmap(conflict ? BrevantoIcon::circleAlert : BrevantoIcon::refresh, size,
                                          (conflict ? Colors::warnFg : Colors::fgSubtle).color()));
}

SyncStateIcon::SyncStateIcon(std::optional<QString> syncState, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSyncState(std::move(syncState));
}

// Visibility follows the glyph on each call, so a caller's own show or hide lasts only until the
// next state is set.
void SyncStateIcon::setSyncState(std::optional<QString> syncState) {
    glyph_ = glyphFor(syncState);
    setAccessibleName(accessibleText(glyph_));
    setVisible(glyph_ != Glyph::none);
    updateGeometry();
    update();
}

QSize SyncStateIcon::sizeHint() const { return glyph_ == Glyph::none ? QSize(0, 0) : QSize(size, size); }

void SyncStateIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QPoint(0, (height() - size) / 2), glyph_);
}

}  // namespace brevanto::ui
