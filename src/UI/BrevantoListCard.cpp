#include "UI/BrevantoListCard.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetItem>
#include <algorithm>
#include <utility>

#include "UI/ControlSupport.hpp"
#include "UI/ListRow.hpp"
#include "UI/TabChain.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
namespace Size = BrevantoTokens::Size;
namespace Spacing = BrevantoTokens::Spacing;

namespace {

constexpr int kDivider = 1;

// The screen background behind a scrolling card.
class AppBackground : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Colors::bgApp.color()); }
};

// How high `row` is at `width`, as a box layout would make it.
int heightOf(QWidget* row, int width) {
    if (row->isHidden()) return 0;
    QWidgetItem item(row);
    int height = width > 0 && item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
    height = std::max(height, item.minimumSize().height());
    return std::min(height, item.maximumSize().height());
}

}  // namespace

// MARK: Row

BrevantoListRow::BrevantoListRow(int horizontalPadding, bool selected, bool showChevron, QWidget* content,
                                 QWidget* parent)
    : QWidget(parent), content_(content), selected_(selected) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalPadding, Spacing::listRowV, horizontalPadding, Spacing::listRowV);
    row->setSpacing(Spacing::sm);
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

void BrevantoListRow::connectNotify(const QMetaMethod& signal) {
    QWidget::connectNotify(signal);
    // A row that opens something takes the focus, so the keyboard opens it
    // too; a row inside a control that does so itself stays out of Tab.
    if (signal == QMetaMethod::fromSignal(&BrevantoListRow::clicked) && focusPolicy() == Qt::NoFocus)
        setFocusPolicy(Qt::StrongFocus);
}

QSize BrevantoListRow::minimumSizeHint() const {
    QSize size = QWidget::minimumSizeHint();
    size.setHeight(std::max(size.height(), Size::rowHeight));
    return size;
}

QSize BrevantoListRow::sizeHint() const {
    QSize size = QWidget::sizeHint();
    size.setHeight(std::max(size.height(), Size::rowHeight));
    return size;
}

void BrevantoListRow::setSelected(bool selected) {
    selected_ = selected;
    if (chevron_) chevron_->setColor(selected ? Colors::accentInk : Colors::fgSubtle);
}

QString BrevantoListRow::spokenName() const {
    if (!accessibleName().isEmpty()) return accessibleName();
    QStringList texts;
    // Painted rows say their title and subtitle.
    for (const ListRow* painted : findChildren<ListRow*>()) {
        if (!painted->text().title.isEmpty()) texts << painted->text().title;
        if (painted->text().subtitle && !painted->text().subtitle->isEmpty()) texts << *painted->text().subtitle;
    }
    for (const QLabel* label : findChildren<QLabel*>()) {
        if (label->isHidden() || label->text().trimmed().isEmpty()) continue;
        QString text = label->text();
        if (label->textFormat() != Qt::PlainText && Qt::mightBeRichText(text)) {
            text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        }
        texts << text.simplified();
    }
    return texts.join(QStringLiteral(", "));
}

void BrevantoListRow::activate() {
    if (isEnabled()) emit clicked();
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

void BrevantoListRow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        event->modifiers() == Qt::NoModifier) {
        activate();
        return;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && event->modifiers() == Qt::NoModifier) {
        // Up and Down walk the rows of the card this row stands in.
        for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
            if (auto* card = qobject_cast<BrevantoListCard*>(up)) {
                const int index = card->indexOf(this);
                const int next = index + (key == Qt::Key_Down ? 1 : -1);
                if (index >= 0 && next >= 0 && next < card->count()) {
                    QWidget* row = card->row(next);
                    auto* target = qobject_cast<BrevantoListRow*>(row);
                    if (target == nullptr && row != nullptr) target = row->findChild<BrevantoListRow*>();
                    QWidget* focus = target != nullptr ? static_cast<QWidget*>(target) : row;
                    if (focus != nullptr && (focus->focusPolicy() & Qt::TabFocus) == 0) {
                        const QList<QWidget*> controls = tabControlsOf(focus);
                        focus = controls.isEmpty() ? nullptr : controls.front();
                    }
                    if (focus != nullptr) focus->setFocus(key == Qt::Key_Down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                    return;
                }
                break;
            }
        }
    }
    QWidget::keyPressEvent(event);
}


// MARK: Card

// The rows of a card, each placed by hand at its own height; rows not yet
// made stand in at the height the made ones have on average.
class ListCardStack final : public QWidget {
    Q_OBJECT
public:
    ListCardStack(BrevantoListCard& owner, int gap) : QWidget(nullptr), owner_(owner), gap_(gap) {
        setObjectName(QStringLiteral("list-card"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
    }

    std::vector<QPointer<QWidget>> rows;
    std::vector<bool> divided;  // a divider below the row

    int total(int width) const {
        if (rows.empty()) return 0;
        const int estimate = estimated(width);
        int sum = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            sum += rows[i] ? heightOf(rows[i], width) : estimate;
            sum += below(i);
        }
        return sum;
    }

    // Puts the made rows where they belong at the present width.
    void relayout() {
        const int width = this->width();
        for (const auto& row : rows)
            if (row && row->layout()) row->layout()->activate();  // hints as the row is now
        const int estimate = estimated(width);
        tops_.assign(rows.size() + 1, 0);
        int y = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            tops_[i] = y;
            const int height = rows[i] ? heightOf(rows[i], width) : estimate;
            if (rows[i]) {
                QWidgetItem item(rows[i]);
                item.setGeometry(QRect(0, y, std::max(width, 0), height));
            }
            y += height + below(i);
        }
        tops_[rows.size()] = y;
        if (y != laidHeight_) {
            laidHeight_ = y;
            updateGeometry();
        }
        update();
    }

    // The rows that meet the band from `top` to `bottom`.
    std::pair<int, int> rowsMeeting(int top, int bottom) const {
        const int n = static_cast<int>(rows.size());
        if (n == 0 || tops_.size() != rows.size() + 1) return {0, -1};
        const auto first = std::upper_bound(tops_.begin(), tops_.end() - 1, top) - tops_.begin() - 1;
        const auto last = std::lower_bound(tops_.begin(), tops_.end() - 1, bottom) - tops_.begin() - 1;
        return {std::clamp(static_cast<int>(first), 0, n - 1), std::clamp(static_cast<int>(last), 0, n - 1)};
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return total(width); }
    QSize sizeHint() const override { return {widest(false), total(width())}; }
    QSize minimumSizeHint() const override { return {widest(true), total(width())}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        relayout();
        askForRows();
    }

    bool event(QEvent* event) override {
        // A row whose content changed its size asks its parent to lay out again.
        if (event->type() == QEvent::LayoutRequest) {
            relayout();
            return true;
        }
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent* event) override {
        if (rows.empty()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor surface = Colors::bgSurface.color();
        const int radius = BrevantoTokens::Radius::xl;
        if (gap_ == 0) {
            painter.setBrush(surface);
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
        }
        const auto [first, last] = rowsMeeting(event->rect().top(), event->rect().bottom() + 1);
        for (int i = first; i <= last && i >= 0; ++i) {
            const std::size_t at = static_cast<std::size_t>(i);
            const int height = tops_[at + 1] - tops_[at] - below(at);
            if (gap_ > 0) {
                painter.setBrush(surface);
                painter.drawRoundedRect(QRectF(0, tops_[at], width(), height), radius, radius);
            } else if (divided[at]) {
                painter.fillRect(QRect(0, tops_[at] + height, width(), kDivider), Colors::bgApp.color());
            }
            if (!rows[at]) askForRows();  // a row scrolled into view before it was made
        }
    }

private:
    int below(std::size_t index) const {
        if (gap_ > 0) return index + 1 < rows.size() ? gap_ : 0;
        return divided[index] ? kDivider : 0;
    }
    int estimated(int width) const {
        int made = 0;
        long long sum = 0;
        for (const auto& row : rows) {
            if (!row) continue;
            sum += heightOf(row, width);
            if (++made == 32) break;  // a sample is enough
        }
        return made == 0 ? Size::rowHeight : static_cast<int>(sum / made);
    }
    int widest(bool minimum) const {
        int widest = 0;
        for (const auto& row : rows) {
            if (!row || row->isHidden()) continue;
            QWidgetItem item(row);
            widest = std::max(widest, minimum ? item.minimumSize().width() : item.sizeHint().width());
        }
        return widest;
    }
    void askForRows() {
        if (asked_) return;
        asked_ = true;
        QTimer::singleShot(0, this, [this] {
            asked_ = false;
            owner_.makeRowsInView();
        });
    }

    BrevantoListCard& owner_;
    const int gap_;
    std::vector<int> tops_;
    int laidHeight_ = -1;
    bool asked_ = false;
};

BrevantoListCard::BrevantoListCard(std::vector<Item> items, bool embedded, QWidget* parent, int rowGap)
    : QWidget(parent), stack_(new ListCardStack(*this, rowGap)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(QMargins());
    if (embedded) {
        outer->addWidget(stack_, 0, Qt::AlignTop);  // as high as its rows, however tall the room
    } else {
        scroll_ = new QScrollArea;
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        auto* background = new AppBackground;
        auto* padded = new QVBoxLayout(background);
        padded->setContentsMargins(Spacing::md, Spacing::sm, Spacing::md, Spacing::sm);
        padded->addWidget(stack_);
        padded->addStretch(1);
        scroll_->setWidget(background);
        outer->addWidget(scroll_);
    }
    // A row that takes the focus brings its neighbours, so Tab, Shift+Tab and
    // the arrows always find the next row made.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { followFocus(now); });
    setItems(std::move(items));
}

BrevantoListCard::~BrevantoListCard() { disconnect(qApp, nullptr, this, nullptr); }

QWidget* BrevantoListCard::card() const { return stack_; }

void BrevantoListCard::setItems(std::vector<Item> items) {
    // The rows made so far, by id; a row whose id comes again and can take
    // the new item stays, with its focus.
    QHash<QString, QList<QWidget*>> made;
    for (std::size_t i = 0; i < items_.size() && i < stack_->rows.size(); ++i)
        if (stack_->rows[i]) made[items_[i].id].append(stack_->rows[i]);
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && !stack_->isAncestorOf(focused)) focused = nullptr;
    QString focusedId;
    int focusedControl = -1;
    if (focused != nullptr) {
        const int index = indexOf(focused);
        if (index >= 0) {
            focusedId = items_[static_cast<std::size_t>(index)].id;
            focusedControl = static_cast<int>(tabControlsOf(stack_->rows[static_cast<std::size_t>(index)]).indexOf(focused));
        }
    }

    items_ = std::move(items);
    std::vector<QPointer<QWidget>> rows(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto found = made.find(items_[i].id);
        if (found == made.end() || found->isEmpty() || !items_[i].update) continue;
        rows[i] = found->takeFirst();
        items_[i].update(rows[i]);
    }
    const bool focusKept = focused != nullptr && std::any_of(rows.begin(), rows.end(), [&](const QPointer<QWidget>& row) {
        return row && (row == focused || row->isAncestorOf(focused));
    });
    // What is not kept goes; hidden now, deleted later, since the control
    // whose own signal led here may still be on the stack.
    for (const auto& list : made) {
        for (QWidget* old : list) {
            if (std::find(rows.begin(), rows.end(), old) != rows.end()) continue;
            old->hide();
            old->deleteLater();
        }
    }
    stack_->rows = std::move(rows);
    stack_->divided.assign(items_.size(), false);
    dividers_ = 0;
    const QString lastId = items_.empty() ? QString() : items_.back().id;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].id == lastId) continue;
        stack_->divided[i] = true;
        ++dividers_;
    }
    stack_->setVisible(!items_.empty());
    stack_->relayout();
    makeRowsInView();
    // The focus that was in a row made again goes to the same control of it.
    if (!focusedId.isEmpty() && !focusKept) {
        for (int i = 0; i < count(); ++i) {
            if (items_[static_cast<std::size_t>(i)].id != focusedId) continue;
            const QList<QWidget*> controls = tabControlsOf(row(i));
            if (focusedControl >= 0 && focusedControl < controls.size()) controls[focusedControl]->setFocus();
            else if (!controls.isEmpty()) controls.front()->setFocus();
            break;
        }
    }
}

QWidget* BrevantoListCard::madeRow(int index) const {
    if (index < 0 || index >= static_cast<int>(stack_->rows.size())) return nullptr;
    return stack_->rows[static_cast<std::size_t>(index)];
}

int BrevantoListCard::madeRowCount() const {
    return static_cast<int>(std::count_if(stack_->rows.begin(), stack_->rows.end(), [](const auto& row) { return !row.isNull(); }));
}

QWidget* BrevantoListCard::row(int index) {
    if (index < 0 || index >= count()) return nullptr;
    auto& slot = stack_->rows[static_cast<std::size_t>(index)];
    if (!slot) {
        const Item& item = items_[static_cast<std::size_t>(index)];
        QWidget* made = item.make ? item.make() : nullptr;
        if (made == nullptr) made = new QWidget;
        made->setParent(stack_);
        made->show();
        slot = made;
        stack_->relayout();
        chainTabs();
    }
    return slot;
}

int BrevantoListCard::indexOf(const QWidget* widget) const {
    while (widget != nullptr && widget->parentWidget() != stack_) widget = widget->parentWidget();
    if (widget == nullptr) return -1;
    for (std::size_t i = 0; i < stack_->rows.size(); ++i)
        if (stack_->rows[i] == widget) return static_cast<int>(i);
    return -1;
}

void BrevantoListCard::makeRowsInView() {
    if (items_.empty()) return;
    const auto shown = [this]() -> QRect {
        // The part of the stack that its ancestors leave in view.
        if (!stack_->isVisible()) return {};
        QRect area = stack_->rect();
        QPoint offset;
        const QWidget* widget = stack_;
        while (!widget->isWindow() && widget->parentWidget() != nullptr) {
            offset += widget->pos();
            widget = widget->parentWidget();
            area &= QRect(-offset, widget->size());
        }
        return area;
    };
    bool madeAny = false;
    for (int pass = 0; pass < 8; ++pass) {
        QRect band = shown();
        if (band.isEmpty()) {
            // Not on screen yet: a first screenful, so the first paint needs nothing more.
            const QScreen* screen = QGuiApplication::primaryScreen();
            const int screenful = screen != nullptr ? screen->availableGeometry().height() : 1200;
            band = QRect(0, 0, std::max(stack_->width(), 1), screenful);
        } else {
            // And a screenful above and below, so scrolling finds its rows made.
            band.adjust(0, -band.height(), 0, band.height());
        }
        const auto [first, last] = stack_->rowsMeeting(band.top(), band.bottom() + 1);
        std::vector<int> wanted;
        for (int i = first; i <= last; ++i) wanted.push_back(i);
        wanted.push_back(0);
        wanted.push_back(count() - 1);  // Shift+Tab from below the card lands on the last row
        bool madeNow = false;
        for (int i : wanted) {
            if (i < 0 || i >= count() || stack_->rows[static_cast<std::size_t>(i)]) continue;
            const Item& item = items_[static_cast<std::size_t>(i)];
            QWidget* made = item.make ? item.make() : nullptr;
            if (made == nullptr) made = new QWidget;
            made->setParent(stack_);
            made->show();
            stack_->rows[static_cast<std::size_t>(i)] = made;
            madeNow = true;
        }
        if (!madeNow) break;
        madeAny = true;
        stack_->relayout();  // real heights in place of the estimate
    }
    if (madeAny) chainTabs();
}

void BrevantoListCard::followFocus(QWidget* now) {
    if (now == nullptr || !stack_->isAncestorOf(now)) return;
    const int index = indexOf(now);
    if (index < 0) return;
    for (int neighbour : {index - 1, index + 1})
        if (neighbour >= 0 && neighbour < count() && !stack_->rows[static_cast<std::size_t>(neighbour)]) row(neighbour);
}

void BrevantoListCard::chainTabs() {
    // A row made later than the rows it stands between would join the
    // window's Tab chain at its end: Tab walks the rows in the order they show.
    QList<QWidget*> controls;
    for (const auto& made : stack_->rows)
        if (made) controls << tabControlsOf(made);
    if (controls.isEmpty()) return;
    // Once the first row's controls are in the chain they keep their place
    // there (a holder whose part was made again may have put them back where
    // it shows); the rows made since join them.
    QWidget* anchor = stack_;
    if (controls.front() == firstChained_) {
        QWidget* before = controls.front()->previousInFocusChain();
        if (before != nullptr && !controls.contains(before)) anchor = before;
    }
    firstChained_ = controls.front();
    chainAfter(anchor, controls);
}

void BrevantoListCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    hookScrollAreas();
    chainTabs();  // the window is known now
    makeRowsInView();
}

void BrevantoListCard::hookScrollAreas() {
    // Every scroll area the card stands in: scrolling it or resizing its
    // viewport brings other rows into view.
    for (QWidget* up = stack_->parentWidget(); up != nullptr; up = up->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(up);
        if (area == nullptr) continue;
        if (std::find(hooked_.begin(), hooked_.end(), QPointer<QObject>(area)) != hooked_.end()) continue;
        hooked_ << QPointer<QObject>(area);
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &BrevantoListCard::makeRowsInView);
        area->viewport()->installEventFilter(this);
    }
}

bool BrevantoListCard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && qobject_cast<QWidget*>(watched) != nullptr)
        QTimer::singleShot(0, this, &BrevantoListCard::makeRowsInView);
    return QWidget::eventFilter(watched, event);
}

}  // namespace brevanto::ui

#include "BrevantoListCard.moc"
