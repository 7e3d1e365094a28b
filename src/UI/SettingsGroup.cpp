#include "UI/SettingsGroup.hpp"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

#include "UI/ComponentSupport.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
namespace Spacing = BrevantoTokens::Spacing;

void applySettingsRowShape(QWidget* row) {
    if (QLayout* layout = row->layout()) {
        layout->setContentsMargins(Spacing::listRowH, Spacing::listRowV, Spacing::listRowH, Spacing::listRowV);
    } else {
        row->setContentsMargins(Spacing::listRowH, Spacing::listRowV, Spacing::listRowH, Spacing::listRowV);
    }
    row->setMinimumHeight(settingsRowMinHeight);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

SettingsDivider::SettingsDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Colors::bgApp.color());
}

SettingsGroup::SettingsGroup(bool bleedToMargin, QWidget* parent)
    : QWidget(parent), bleedToMargin_(bleedToMargin), stack_(new QVBoxLayout(this)) {
    stack_->setContentsMargins(QMargins());
    stack_->setSpacing(BrevantoTokens::Spacing::none);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

SettingsGroup::~SettingsGroup() {
    // The rows go with the group; they need not leave it one by one.
    for (QWidget* row : rows_) row->disconnect(this);
}

void SettingsGroup::addRow(QWidget* row) { insertRow(static_cast<int>(rows_.size()), row); }

void SettingsGroup::insertRow(int index, QWidget* row) {
    row->setParent(this);
    rows_.insert(std::clamp<qsizetype>(index, 0, rows_.size()), row);
    connect(row, &QObject::destroyed, this, [this, row] {
        rows_.removeAll(row);
        rebuild();
    });
    rebuild();
    row->show();
}

void SettingsGroup::removeRow(QWidget* row) {
    if (!rows_.contains(row)) return;
    rows_.removeAll(row);
    row->disconnect(this);
    row->hide();
    row->deleteLater();
    rebuild();
}

QList<SettingsDivider*> SettingsGroup::dividers() const {
    return findChildren<SettingsDivider*>(QString(), Qt::FindDirectChildrenOnly);
}

void SettingsGroup::rebuild() {
    while (QLayoutItem* item = stack_->takeAt(0)) delete item;
    for (SettingsDivider* divider : dividers()) delete divider;
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        stack_->addWidget(rows_[i]);
        if (i + 1 < rows_.size()) stack_->addWidget(new SettingsDivider(this));
    }
    updateGeometry();
    update();
}

void SettingsGroup::paintEvent(QPaintEvent*) {
    if (rows_.isEmpty()) return;
    QPainter painter(this);
    fillRounded(painter, rect(), BrevantoTokens::Radius::xl, Colors::bgSurface.color());
}

int SettingsGroup::rowsWidth() const {
    if (!bleedToMargin_ || geometry() == ownGeometry_) return width();
    return width() + 24;  // given by the layout, not yet widened
}

QSize SettingsGroup::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    // A layout never gives the group more height than its hint (it only
    // shrinks), so a row whose text wraps at the width the rows have asks
    // for the height it takes there.
    if (rowsWidth() > 0 && hasHeightForWidth()) hint.setHeight(std::max(hint.height(), heightForWidth(rowsWidth())));
    return hint;
}

bool SettingsGroup::event(QEvent* event) {
    // Read before the event is handled: a deferred delete ends this object.
    const bool reposition = bleedToMargin_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize);
    const bool resized = event->type() == QEvent::Resize;
    const bool handled = QWidget::event(event);
    if (reposition) bleed();
    if (resized && hasHeightForWidth()) {
        const int wanted = sizeHint().height();
        if (std::exchange(hintedHeight_, wanted) != wanted) updateGeometry();
    }
    return handled;
}

// A layout gives the group its column's rectangle; widen what it gives by 12 px
// on each side, so the surface stands in the parent's margins. Geometry we set
// ourselves is remembered and left alone.
void SettingsGroup::bleed() {
    if (bleeding_ || geometry() == ownGeometry_) return;
    bleeding_ = true;
    ownGeometry_ = geometry().adjusted(-12, 0, 12, 0);
    setGeometry(ownGeometry_);
    bleeding_ = false;
}

}  // namespace brevanto::ui
