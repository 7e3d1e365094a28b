#include "UI/BrevantoListCard.hpp"
#include "UI/TabChain.hpp"

#include <QSet>

#include <QHBoxLayout>
#include <algorithm>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <utility>
#include <QVBoxLayout>

#include "UI/ControlSupport.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;

namespace {

class Divider : public QWidget {
public:
    Divider() {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("list-card-divider"));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Colors::bgApp.color()); }
};

// The screen background behind a scrolling card.
class AppBackground : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Colors::bgApp.color()); }
};

}  // namespace

namespace {
constexpr int kMinimumHeight = 44;
}  // namespace

BrevantoListRow::BrevantoListRow(int horizontalPadding, bool selected, bool showChevron, QWidget* content,
                                 QWidget* parent)
    : QWidget(parent), content_(content), selected_(selected) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalPadding, BrevantoTokens::Spacing::listRowV, horizontalPadding,
                            BrevantoTokens::Spacing::listRowV);
    row->setSpacing(BrevantoTokens::Spacing::sm);
    row->addWidget(content, 0, Qt::AlignVCenter);
    if (showChevron) {
        chevron_ = new TokenIconView(BrevantoIcon::chevronRight, 16, Colors::fgSubtle);
        row->addWidget(chevron_, 0, Qt::AlignVCenter);
    }
    // Not setMinimumHeight: an explicit minimum would stand in for the
    // layout's, and a long list would press each row down to 44 px.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);
    setSelected(selected);
}

QSize BrevantoListRow::minimumSizeHint() const {
    QSize size = QWidget::minimumSizeHint();
    size.setHeight(std::max(size.height(), kMinimumHeight));
    return size;
}

QSize BrevantoListRow::sizeHint() const {
    QSize size = QWidget::sizeHint();
    size.setHeight(std::max(size.height(), kMinimumHeight));
    return size;
}

void BrevantoListRow::setSelected(bool selected) {
    selected_ = selected;
    if (chevron_) chevron_->setColor(selected ? Colors::accentInk : Colors::fgSubtle);
}

void BrevantoListRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool secondOfDouble = std::exchange(endsDoubleClick_, false);
    if (event->button() == Qt::LeftButton && !secondOfDouble && rect().contains(event->position().toPoint())) {
        // What the click opens may build the list again, this row with it.
        const QPointer<BrevantoListRow> alive(this);
        emit clicked();
        if (!alive) return;
    }
    QWidget::mouseReleaseEvent(event);
}

void BrevantoListRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) endsDoubleClick_ = true;
    QWidget::mouseDoubleClickEvent(event);
}

BrevantoListCard::BrevantoListCard(std::vector<Item> items, bool embedded, QWidget* parent)
    : QWidget(parent), card_(new FilledPanel(Colors::bgSurface, BrevantoTokens::Radius::xl, 0)),
      rows_(new QVBoxLayout(card_)) {
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (embedded) {
        outer->addWidget(card_);
    } else {
        scroll_ = new QScrollArea;
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        auto* background = new AppBackground;
        auto* padded = new QVBoxLayout(background);
        padded->setContentsMargins(BrevantoTokens::Spacing::md, BrevantoTokens::Spacing::sm,
                                   BrevantoTokens::Spacing::md, BrevantoTokens::Spacing::sm);
        padded->addWidget(card_);
        padded->addStretch(1);
        scroll_->setWidget(background);
        outer->addWidget(scroll_);
    }
    setItems(std::move(items));
}

void BrevantoListCard::setItems(std::vector<Item> items) {
    QSet<QWidget*> kept;
    for (const Item& item : items) kept.insert(item.row);
    while (QLayoutItem* old = rows_->takeAt(0)) {
        if (!kept.contains(old->widget())) delete old->widget();
        delete old;
    }
    dividers_ = 0;
    const QString lastId = items.empty() ? QString() : items.back().id;
    QList<QWidget*> controls;
    for (const Item& item : items) {
        rows_->addWidget(item.row);  // rows span the card
        if (item.id != lastId) {
            rows_->addWidget(new Divider);
            ++dividers_;
        }
        controls << tabControlsOf(item.row);
    }
    card_->setVisible(!items.empty());
    // A row made later than the rows it stands between would join the
    // window's Tab chain at its end: Tab walks the rows in the order they show.
    chainAfter(card_, controls);
}

}  // namespace brevanto::ui
