/*
 * Builds the shared parts of screens and gives them the theme's colours. Colours copied into a
 * palette or an icon are set at once and again on every Theme::appearanceChanged, while the
 * divider reads its colour at each paint. Those connections use the widget as their context, so
 * they end when it is destroyed. Delayed starts run through an event filter that is a child of the
 * widget it watches.
 */
#include "UI/SectionHeader.hpp"

#include <QAction>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <vector>

#include "UI/BrevantoIcon.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

QWidget* headedSection(const QString& title, std::initializer_list<layout::BoxItem> content, QWidget* parent) {
    auto* box = new QWidget(parent);
    // The gap goes first, before the header; the caller's items follow in the order given.
    std::vector<layout::BoxItem> items{layout::Gap(BrevantoTokens::Spacing::sm), new SectionHeader(title, box)};
    items.insert(items.end(), content);
    layout::Column(std::move(items)).attachTo(box);
    return box;
}

namespace Colors = BrevantoTokens::Colors;

SectionHeader::SectionHeader(const QString& title, QWidget* parent)
    : TokenLabel(title, Style::fieldLabel, Colors::fg, parent) {
    setWordWrap(false);
}

SectionDivider::SectionDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("section-divider"));
    // 12 px above, the 1 px rule and 12 px below make 25 px. paintEvent draws at y = 12, so both
    // must change together.
    setFixedHeight(1 + 2 * 12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SectionDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 12, width(), 1), Colors::border.color());
}

namespace {
// Changes a copy of the widget's palette, so its other roles stay as they were. With `base` false
// the Base role is left alone, which lets text fields inside keep their own background.
void paintScreenBackground(QWidget* widget, bool base = true) {
    QPalette palette = widget->palette();
    const QColor background = Colors::bgApp.color();
    palette.setColor(QPalette::Window, background);
    if (base) palette.setColor(QPalette::Base, background);
    widget->setPalette(palette);
    // A plain child widget does not fill itself with its Window colour unless this is on.
    widget->setAutoFillBackground(true);
}
}  // namespace

namespace {
// Watches its parent for the first Show, then runs its step and goes.
class FirstShowWatcher final : public QObject {
public:
    // As a child of the widget, the watcher is also deleted when the widget goes without ever
    // being shown; the step then never runs.
    FirstShowWatcher(QWidget* widget, std::function<void()> start) : QObject(widget), start_(std::move(start)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Show && start_) {
            // The filter is removed and the step moved to a local before it runs, so a second Show
            // raised from inside the step cannot start it again. Nothing of this object is used
            // once the step has begun.
            watched->removeEventFilter(this);
            const auto start = std::move(start_);
            start_ = nullptr;
            deleteLater();
            start();
        }
        // False lets the event go on to the widget, the Show that triggered the step included.
        return false;
    }

private:
    std::function<void()> start_;
};
}  // namespace

void startWhenFirstShown(QWidget* widget, std::function<void()> start) { new FirstShowWatcher(widget, std::move(start)); }

QScrollArea* makeScreenScrollArea(QWidget* parent, Qt::ScrollBarPolicy vertical) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page is resized with the viewport, so it wraps to the available width; this matters
    // because there is no horizontal bar to reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(vertical);
    return scroll;
}

void applyBrevantoWindowBackground(QWidget* widget) {
    auto apply = [widget] { paintScreenBackground(widget, false); };
    apply();
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, widget, apply);
}

void applyBrevantoScreenBackground(QWidget* widget) {
    auto apply = [widget] {
        paintScreenBackground(widget);
        // A scroll area shows its content on its viewport, a separate widget, so colouring the
        // area alone would not be enough.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) paintScreenBackground(area->viewport());
    };
    apply();
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, widget, apply);
}

QWidget* makeBrevantoSection(const QString& title, QWidget* content, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(QMargins());
    column->setSpacing(BrevantoTokens::Spacing::sm);
    column->addWidget(new SectionHeader(title, box));
    // The layout makes `content` a child of the box, which from then on owns it.
    column->addWidget(content);
    return box;
}

BrevantoScrollColumn makeBrevantoScrollColumn(int margin, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget below hands it to the scroll area. Its layout is
    // installed before that call, as QScrollArea requires.
    auto* content = new QWidget;
    applyBrevantoScreenBackground(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(BrevantoTokens::Spacing::lg);
    scroll->setWidget(content);
    return {scroll, content, column};
}

QLineEdit* makeBrevantoSearchField(const QString& prompt, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(prompt);
    field->setClearButtonEnabled(true);
    field->setAccessibleName(prompt);
    field->setFont(BrevantoTokens::Typography::font(Style::bodySm));
    auto* search = field->addAction(QIcon(brevantoIconPixmap(BrevantoIcon::search, 14, Colors::fgSubtle.color())),
                                    QLineEdit::LeadingPosition);
    // The icons in the field say what they are to a screen reader.
    search->setText(QStringLiteral("Zoeken"));
    // Qt creates the clear action in setClearButtonEnabled, so the lookup must follow that call.
    // The object name is internal to Qt; if it is not found, the action just keeps its own text.
    if (auto* clear = field->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) clear->setText(QStringLiteral("Zoekveld wissen"));
    // The pixmap is drawn in a fixed colour and does not follow the theme, so a new one is made at
    // each change.
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, field, [search] {
        search->setIcon(QIcon(brevantoIconPixmap(BrevantoIcon::search, 14, Colors::fgSubtle.color())));
    });
    return field;
}

void applyBrevantoListStyle(QListView* list) {
    list->setFrameShape(QFrame::NoFrame);
    list->setSpacing(BrevantoTokens::Spacing::none);
    list->setContentsMargins(BrevantoTokens::Spacing::md, BrevantoTokens::Spacing::sm, BrevantoTokens::Spacing::md, BrevantoTokens::Spacing::sm);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

}  // namespace brevanto::ui
