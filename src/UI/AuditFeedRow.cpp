/*
 * Lays out one log entry as three columns: the avatar with its badge, a growing stack of texts,
 * and the time. The scheduled badge, the subtitle and the details are made only when there is
 * something to show; their pointers stay null otherwise. The details start hidden, and a click on
 * their button goes through setExpanded, which swaps the chevron and shows the block. The details
 * text reports a height for its width, so the row can grow with the wrapped lines instead of
 * scrolling.
 */
#include "UI/AuditFeedRow.hpp"

#include <QHBoxLayout>
#include <QResizeEvent>

#include <cmath>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include "UI/Avatar.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

namespace {

// The round badge of the record kind over the avatar's lower right: a surface
// disc, the icon, and a ring in the window colour.
class EntityBadge : public QWidget {
public:
    EntityBadge(BrevantoIcon icon, QWidget* parent) : QWidget(parent), icon_(icon) {
        setFixedSize(16, 16);
        // Colours are looked up while painting, so a change of look needs no more than a repaint.
        connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Colors::bgSurface.color());
        p.drawEllipse(QRectF(0, 0, 16, 16));
        paintBrevantoIcon(p, QRectF(3.5, 3.5, 9, 9), icon_, Colors::fg.color());
        p.setPen(QPen(Colors::bgApp.color(), 1.5));
        p.setBrush(Qt::NoBrush);
        // The pen straddles its path, so an inset of half its 1.5 width puts the ring's outer edge
        // at exactly 0 and 16, and nothing is clipped.
        p.drawEllipse(QRectF(0.75, 0.75, 14.5, 14.5));
    }

private:
    BrevantoIcon icon_;
};

// Read-only plain text that wraps anywhere, can be selected, and is as tall
// as its wrapped lines.
class DetailsText : public QPlainTextEdit {
public:
    explicit DetailsText(const QString& text) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        document()->setDocumentMargin(0);
        setFont(BrevantoTokens::Typography::faceFont(BrevantoTokens::Typography::monoRegular, 10));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setPlainText(text);
        // A palette keeps the colour value it was given, so unlike the painted badge this text
        // must be given its colour again when the look changes.
        auto recolour = [this] {
            QPalette p = palette();
            p.setColor(QPalette::Base, Qt::transparent);
            p.setColor(QPalette::Text, Colors::fg.color());
            setPalette(p);
        };
        recolour();
        viewport()->setAutoFillBackground(false);
        connect(&Theme::instance(), &Theme::appearanceChanged, this, recolour);
    }

    bool hasHeightForWidth() const override { return true; }
    // Lays the text out again in a scratch QTextDocument, because a plain text edit's own layout
    // counts its height in lines, not pixels. Font, margin and wrap mode must match those set in
    // the constructor; otherwise the last lines could be cut off, as both scroll bars are hidden.
    int heightForWidth(int width) const override {
        QTextDocument measure;
        measure.setDefaultFont(font());
        measure.setDocumentMargin(0);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        measure.setDefaultTextOption(option);
        measure.setPlainText(toPlainText());
        // Kept at 1 or more, because a text width of -1 tells QTextDocument not to wrap at all.
        measure.setTextWidth(qMax(1, width - 2 * frameWidth()));
        // Rounded up with 2 to spare: a measured 41.2 becomes 42, and 44 in all while the frame is
        // off.
        return int(std::ceil(measure.size().height())) + 2 * frameWidth() + 2;
    }
    QSize sizeHint() const override { return {QPlainTextEdit::sizeHint().width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {40, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QPlainTextEdit::resizeEvent(e);
        // Both size hints depend on the current width, so a new width must make the parent layout
        // ask again. A change of height alone alters neither hint and is ignored.
        if (e->size().width() != e->oldSize().width()) updateGeometry();
    }
};

}  // namespace

QString AuditFeedRow::subtitle(const QString& name, const QString& email) {
    QStringList parts;
    if (!name.isEmpty()) parts << name;
    if (!email.isEmpty()) parts << email;
    return parts.join(QStringLiteral(" \u00B7 "));
}

bool AuditFeedRow::hasDetails(const std::optional<QString>& detailsJson) {
    // The optional is tested before it is read. The comparison is exact, so "{}" or a "null" with
    // spaces around it still counts as details.
    return detailsJson && !detailsJson->isEmpty() && *detailsJson != QLatin1String("null");
}

AuditFeedRow::AuditFeedRow(const QString& name, const QString& email, BrevantoIcon entityIcon,
                           const QString& actionLabel, bool scheduled, const QString& relativeTime,
                           const std::optional<QString>& detailsJson, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(BrevantoTokens::Spacing::all(BrevantoTokens::Spacing::md));
    row->setSpacing(BrevantoTokens::Spacing::sm);

    // Actor block: the avatar, the record-kind badge over its lower right.
    auto* actor = new QWidget;
    actor->setFixedSize(32, 32);
    // No picture address is given, so the initials show unless a caller hands in a picture through
    // avatar().
    avatar_ = new Avatar(name.isEmpty() ? email : name, email, QUrl(), 32, std::nullopt, false, actor);
    avatar_->move(0, 0);
    auto* badge = new EntityBadge(entityIcon, actor);
    // Made after the avatar, so it stacks above it. At (16, 16) its far corner meets that of the
    // 32-wide square.
    badge->move(32 - 16, 32 - 16);
    row->addWidget(actor, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(BrevantoTokens::Spacing::captionGap);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(BrevantoTokens::Spacing::xs);
    auto* title = new TokenLabel(actionLabel, Style::cardTitle, Colors::fg);
    title->setWordWrap(true);
    titleRow->addWidget(title);
    if (scheduled) {
        badge_ = new StatusBadge(QStringLiteral("Gepland"), SemanticTone::info);
        titleRow->addWidget(badge_, 0, Qt::AlignVCenter);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);

    const QString sub = subtitle(name, email);
    if (!sub.isEmpty()) {
        subtitle_ = new TokenLabel(sub, Style::caption, Colors::fg);
        // Ignored keeps a long name or address from dictating the row's width; the label takes
        // what the column gives it.
        subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(subtitle_);
    }

    if (hasDetails(detailsJson)) {
        detailsButton_ = new PlainButton(3);
        chevron_ = new TokenIconView(BrevantoIcon::chevronRight, 11, Colors::fgMuted);
        detailsButton_->add(chevron_);
        detailsButton_->add(new TokenLabel(QStringLiteral("Details"), Style::caption, Colors::fgMuted));
        detailsButton_->row()->addStretch(1);
        texts->addWidget(detailsButton_, 0, Qt::AlignLeft);

        detailsBlock_ = new FilledPanel(Colors::bgSunken, 4, 8);
        auto* block = new QVBoxLayout(detailsBlock_);
        block->setContentsMargins(QMargins());
        detailsText_ = new DetailsText(*detailsJson);
        block->addWidget(detailsText_);
        // Hidden explicitly, so that showing the row does not show it too. This matches expanded_
        // starting as false, and the layout reserves no room for a hidden block.
        detailsBlock_->setVisible(false);
        texts->addWidget(detailsBlock_);
        connect(detailsButton_, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded_); });
    }
    row->addLayout(texts, 1);
    row->addSpacing(BrevantoTokens::Spacing::sm);

    time_ = new TokenLabel(relativeTime, Style::caption, Colors::fg);
    // The time keeps its full width; the text column, which has the stretch, gives way instead.
    time_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(time_, 0, Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// The state is stored even when there are no details, so isExpanded returns what was last set.
// Testing the block covers the chevron as well, because both are made in the same branch.
void AuditFeedRow::setExpanded(bool expanded) {
    expanded_ = expanded;
    if (!detailsBlock_) return;
    chevron_->setIcon(expanded ? BrevantoIcon::chevronDown : BrevantoIcon::chevronRight);
    detailsBlock_->setVisible(expanded);
}

}  // namespace brevanto::ui
