/*
 * Shows a warning sentence, optional lines that set two values of a field side by side, and two
 * buttons, and reports the button pressed by signal without acting on it. Width drives the layout:
 * stacksButtonsAt decides whether the buttons fit in one row, and heightForWidth, both size hints
 * and the resize handler build on it or on the same measures. The keyboard's origin is noted as
 * focus enters the banner and used again in chosen. The static helpers write the sentences and
 * make foreign values fit to stand in a line.
 */
#include "UI/ConflictBanner.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "Domain/ServerMessage.hpp"
#include "Support/Graphemes.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/TabChain.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

// The children are made without a parent; they become the banner's as their layouts are added to
// the column, which is installed on the banner. An item added here must be added to heightForWidth
// too, which sums the same rows by hand.
ConflictBanner::ConflictBanner(const QString& message, QWidget* parent)
    : FilledPanel(Colors::warnBg, 12, 16, parent),
      message_(new TokenLabel(message, Style::bodyMd, Colors::warnFg)),
      versions_(new TokenLabel(QString(), Style::bodySm, Colors::warnFg)),
      loadServer_(new BrevantoButton(QStringLiteral("Serverversie laden"), ButtonTreatment::secondary)),
      keepLocal_(new BrevantoButton(QStringLiteral("Lokale versie behouden"), ButtonTreatment::secondary)) {
    auto* column = new QVBoxLayout(this);
    // The banner's own minimum (one button wide) holds, not the side-by-side row's.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    // The panel's contents margins already hold the 16-px padding; margins of the layout would
    // come on top of it.
    column->setContentsMargins(QMargins());
    column->setSpacing(BrevantoTokens::Spacing::md);
    auto* label = new QHBoxLayout;
    label->setSpacing(BrevantoTokens::Spacing::sm);
    label->addWidget(new TokenIconView(BrevantoIcon::warning, 16, Colors::warnFg), 0, Qt::AlignTop);
    message_->setWordWrap(true);
    label->addWidget(message_, 1);
    column->addLayout(label);
    message_->setTextFormat(Qt::PlainText);
    // The values come from the user and from elsewhere: plain text, wrapped anywhere.
    versions_->setObjectName(QStringLiteral("conflictFieldVersions"));
    versions_->setTextFormat(Qt::PlainText);
    versions_->setWordWrap(true);
    versions_->setBreaksAnywhere(true);
    // In line with the sentence, past the 16-px icon.
    versions_->setContentsMargins(BrevantoTokens::Spacing::lg + BrevantoTokens::Spacing::sm, BrevantoTokens::Spacing::none,
                                  BrevantoTokens::Spacing::none, BrevantoTokens::Spacing::none);
    // Hidden until setFieldVersions gets a non-empty list; heightForWidth counts nothing for it
    // meanwhile.
    versions_->hide();
    column->addWidget(versions_);
    buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    buttons_->setSpacing(BrevantoTokens::Spacing::sm);
    buttons_->addWidget(loadServer_, 0, Qt::AlignLeft);
    buttons_->addWidget(keepLocal_, 0, Qt::AlignLeft);
    buttons_->addStretch(1);
    column->addLayout(buttons_);
    connect(loadServer_, &QAbstractButton::clicked, this, [this] { chosen(loadServer_); });
    connect(keepLocal_, &QAbstractButton::clicked, this, [this] { chosen(keepLocal_); });
    // Where the keyboard came from as it moved to the banner.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* from, QWidget* to) {
        // Noted only on crossing into the banner, so moving between the two buttons keeps the
        // first origin. When no widget had the focus before, `from` is null and chosen falls back
        // on returnFocus_.
        if (to != nullptr && isAncestorOf(to) && (from == nullptr || !isAncestorOf(from))) cameFrom_ = from;
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void ConflictBanner::setMessage(const QString& message) {
    message_->setText(message);
    // A longer or shorter sentence may wrap to another number of lines, so the parent layout has
    // to ask for the height again.
    updateGeometry();
}

// Takes the full width, padding included. With buttons of 150 and 180 px and a gap of 8, a row
// needs 338 px: at width 370 the padding of 2 x 16 leaves exactly 338 and they stay side by side,
// at 369 they stack.
bool ConflictBanner::stacksButtonsAt(int width) const {
    const QMargins margins = contentsMargins();
    // isHidden tells whether the button itself was hidden, so this also answers correctly before
    // the banner is first shown, when isVisible would be false for both buttons.
    if (keepLocal_->isHidden()) return false;
    const int row = loadServer_->sizeHint().width() + BrevantoTokens::Spacing::sm + keepLocal_->sizeHint().width();
    return width - margins.left() - margins.right() < row;
}

void ConflictBanner::arrangeButtons(int width) {
    const auto direction = stacksButtonsAt(width) ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (buttons_->direction() != direction) buttons_->setDirection(direction);
}

// Adds up the column as the constructor builds it: padding, sentence, field lines with their gap,
// gap, buttons. The arrangement is worked out for the width asked about, not read from the current
// layout, as layouts ask about widths the banner does not have yet.
int ConflictBanner::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = std::max(0, width - margins.left() - margins.right());
    const int icon = 16 + BrevantoTokens::Spacing::sm;
    // The sentence shares its row with the icon, so it wraps in what the icon and gap leave, and
    // the row is never lower than the 16-px icon.
    const int text = std::max(16, message_->heightForWidth(std::max(1, inner - icon)));
    const int load = loadServer_->sizeHint().height();
    const int keep = keepLocal_->isHidden() ? 0 : keepLocal_->sizeHint().height();
    const int buttons = stacksButtonsAt(width) ? load + BrevantoTokens::Spacing::sm + keep : std::max(load, keep);
    const int versions = versions_->isHidden()
                             ? 0
                             : versions_->heightForWidth(std::max(1, inner)) + BrevantoTokens::Spacing::md;
    return margins.top() + text + versions + BrevantoTokens::Spacing::md + buttons + margins.bottom();
}

// Wide enough for the widest button alone; the height is that of the stacked arrangement when both
// are offered. With buttons of 150 and 180 px the minimum width is 180 + 32 = 212.
QSize ConflictBanner::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    const int width = std::max(loadServer_->sizeHint().width(), keepLocal_->sizeHint().width()) +
                      margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize ConflictBanner::sizeHint() const {
    const QMargins margins = contentsMargins();
    const int width = std::max(message_->sizeHint().width() + 16 + BrevantoTokens::Spacing::sm,
                               loadServer_->sizeHint().width() + BrevantoTokens::Spacing::sm +
                                   keepLocal_->sizeHint().width()) +
                      margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

// An explicit target stays in force while its widget lives; placeInTabChain fills in the area's
// first control only when there is none.
void ConflictBanner::setReturnFocus(QWidget* widget) { returnFocus_ = widget; }

// May be called before the banner and the area are in one window: placing then does nothing, and
// showEvent tries again.
void ConflictBanner::chainBefore(QWidget* area) {
    chainedBefore_ = area;
    placeInTabChain();
}

void ConflictBanner::placeInTabChain() {
    QWidget* area = chainedBefore_;
    if (area == nullptr || area->window() != window()) return;
    // The area's first control in the window's chain, wherever its widgets joined it.
    QWidget* first = nullptr;
    QWidget* start = window();
    // The focus chain is a ring, so the walk ends on coming back to the window. The area itself
    // does not count, only its descendants that accept Tab.
    for (QWidget* w = start->nextInFocusChain(); w != nullptr && w != start; w = w->nextInFocusChain()) {
        if (area->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) != 0) {
            first = w;
            break;
        }
    }
    if (first == nullptr) return;
    if (!returnFocus_) returnFocus_ = first;
    QWidget* before = first->previousInFocusChain();
    // Already in the order server, local, first control: repeated shows leave the chain alone.
    if (before == keepLocal_ && loadServer_->nextInFocusChain() == keepLocal_) return;
    chainAfter(before, {loadServer_, keepLocal_});
}

void ConflictBanner::showEvent(QShowEvent* event) {
    FilledPanel::showEvent(event);
    // The area's controls may have been made anew since.
    placeInTabChain();
}

namespace {

// Scrolls an area by as much as its view shrinks, while the keyboard is in it.
class FocusInView final : public QObject {
public:
    // A child of the area's view: it goes with the view.
    explicit FocusInView(QScrollArea* area) : QObject(area->viewport()), area_(area) {}

protected:
    // The banner above takes its height from the viewport. If the view shrinks from 600 to 480 px,
    // its top moves down by 120, so scrolling from 200 to 320 keeps the focused field at the same
    // place on screen.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == parent()) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            const int shrunk = resize->oldSize().height() - resize->size().height();
            QWidget* focus = QApplication::focusWidget();
            if (shrunk > 0 && resize->oldSize().height() > 0 && focus != nullptr && area_->widget() != nullptr &&
                area_->widget()->isAncestorOf(focus)) {
                // Once the area has taken its new size (and its scroll range).
                QPointer<QWidget> field(focus);
                QMetaObject::invokeMethod(
                    area_,
                    [area = area_, field, shrunk] {
                        // The call is queued, so the field may have been deleted or have lost the
                        // keyboard by now; scrolling would then move the page for nothing.
                        if (!field || !field->hasFocus()) return;
                        QScrollBar* bar = area->verticalScrollBar();
                        bar->setValue(bar->value() + shrunk);
                        // The bar stops at its maximum, and the field may have been partly out of
                        // view before; this brings it in where the shift alone does not.
                        area->ensureWidgetVisible(field, 0, 0);
                    },
                    Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QScrollArea* area_;
};

}  // namespace

// Call it once per area: each call installs another filter, and two filters would each add the
// shrinkage.
void ConflictBanner::keepFocusInView(QScrollArea* area) {
    if (area == nullptr) return;
    area->viewport()->installEventFilter(new FocusInView(area));
}

void ConflictBanner::chosen(QAbstractButton* button) {
    // Read before the signal goes out, since a handler that hides the banner also takes the focus
    // off the button.
    const bool keyboardHere = button->hasFocus();
    const auto usable = [this](const QWidget* widget) {
        return widget != nullptr && !isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() &&
               widget->window() == window();
    };
    // The origin counts only while it is shown, enabled, in this window and outside the banner;
    // otherwise the owner's return field is taken.
    QPointer<QWidget> back = usable(cameFrom_) ? cameFrom_ : returnFocus_;
    QPointer<ConflictBanner> self(this);
    if (button == loadServer_) emit loadServerRequested();
    else emit keepLocalRequested();
    if (!keyboardHere) return;
    // The owner may have hidden (or taken down) the banner meanwhile, and Qt
    // moved the keyboard to whatever came next.
    if (usable(back)) back->setFocus(Qt::OtherFocusReason);
    if (self) self->cameFrom_.clear();
}

void ConflictBanner::resizeEvent(QResizeEvent* event) {
    // Uses the same test as heightForWidth, so the arrangement matches the height reported for
    // this width.
    arrangeButtons(event->size().width());
    FilledPanel::resizeEvent(event);
}

QString ConflictBanner::refusedChangeText(const std::optional<std::string>& serverMessage) {
    // Bounded here too: a reason kept before it was bounded where it is stored.
    QString reason = serverMessage ? QString::fromStdString(boundedServerMessage(*serverMessage)).trimmed() : QString();
    // Covers a missing reason as well as one that is blank after trimming.
    if (reason.isEmpty()) reason = QStringLiteral("Het record is intussen op de server gewijzigd.");
    // The next sentence follows directly, so the reason must end as one: "Al betaald" becomes "Al
    // betaald.", while a reason ending in a full stop or an ellipsis stays as it is.
    if (!reason.endsWith(QLatin1Char('.')) && !reason.endsWith(QChar(0x2026))) reason += QLatin1Char('.');
    return QStringLiteral("Je wijziging is niet doorgevoerd: ") + reason +
           QStringLiteral(" Je ziet nu de versie van de server; je eigen wijziging is bewaard. Kies welke versie "
                          "blijft.");
}

// The reason is joined as it stands, with no full stop added, so it has to end its own sentence.
QString ConflictBanner::deletedElsewhereText() {
    return QString::fromUtf8(kDeletedElsewhereReason) +
           QStringLiteral(" Je ziet je eigen versie. Behoud die om het record opnieuw aan te maken, of laad de "
                          "versie van de server om het ook hier te verwijderen.");
}

QString ConflictBanner::isolatedText(const QString& text, std::size_t graphemes) {
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // A line or paragraph break (\r\n as one) is shown as a mark.
        if (c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0x0B || c == 0x0C || c == 0x85) {
            // The \r before it already gave the mark: "A\r\nB" reads "A ↵ B", while "A\n\nB" keeps
            // both breaks as "A ↵ ↵ B".
            if (c == u'\n' && i > 0 && text.at(i - 1) == u'\r') continue;
            line += QStringLiteral(" \u21B5 ");
            continue;
        }
        // The value's own embeddings, overrides and isolates would reach past it.
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) continue;
        // Tabs and other control characters become spaces, so the words on either side stay apart.
        line += c < 0x20 || c == 0x7F ? QChar(u' ') : text.at(i);
    }
    // Folds the spaces doubled by neighbouring marks and trims the ends before counting, so
    // padding does not use up the bound.
    line = line.simplified();
    const std::string utf8 = line.toStdString();
    // Counting graphemes keeps an accented letter or a joined emoji whole at the cut. With a bound
    // of 80, a text of 80 stays whole and one of 81 becomes its first 80 and "…". The break marks
    // count too.
    if (graphemeCount(utf8) > graphemes)
        line = QString::fromStdString(std::string(graphemePrefix(utf8, graphemes))).trimmed() + QChar(0x2026);
    // First strong isolate ... pop directional isolate.
    return QChar(0x2068) + line + QChar(0x2069);
}

namespace {

// A value as the banner shows it: quoted, on one line, bounded, isolated.
QString shownValue(const QString& value) {
    // Only a truly empty value reads "(leeg)"; one made of spaces still gets its quotes, so the
    // two can be told apart.
    if (value.isEmpty()) return QStringLiteral("(leeg)");
    return QChar(0x201C) + ConflictBanner::isolatedText(value, 80) + QChar(0x201D);
}

}  // namespace

// A field "Naam" kept as "Jan" and now empty gives: Naam: jouw versie “Jan”, nu (leeg). The values
// hold no line breaks any more, so each \n parts two fields. The field name goes in unchanged and
// must be the screen's own text.
QString ConflictBanner::fieldVersionsText(const std::vector<FieldVersions>& versions) {
    QStringList lines;
    for (const FieldVersions& v : versions)
        lines << v.field + QStringLiteral(": jouw versie ") + shownValue(v.kept) + QStringLiteral(", nu ") +
                     shownValue(v.server);
    return lines.join(QLatin1Char('\n'));
}

void ConflictBanner::setFieldVersions(const std::vector<FieldVersions>& versions) {
    versions_->setText(fieldVersionsText(versions));
    versions_->setVisible(!versions.empty());
    updateGeometry();
}

// Names loading the server's version as the one way out, so it belongs with
// setKeepLocalOffered(false).
QString ConflictBanner::noLongerEditableText() {
    return QStringLiteral(
        "Je bewaarde wijziging kan niet meer worden doorgevoerd: de factuur is intussen verstuurd, gecrediteerd of "
        "verwijderd. Je ziet de versie van de server; laad die om je bewaarde wijziging te laten gaan.");
}

void ConflictBanner::setKeepLocalOffered(bool offered) {
    // Nothing to do when the button already stands as asked. Otherwise the row's width and height
    // change, and the geometry has to be asked for again.
    if (keepLocal_->isHidden() == !offered) return;
    keepLocal_->setVisible(offered);
    updateGeometry();
}

QString ConflictBanner::fieldChangedElsewhereText() {
    return QStringLiteral(
        "Een veld dat je wijzigde is intussen elders gewijzigd. Je wijziging is bewaard, maar niet over de andere "
        "versie heen gezet. Kies welke versie blijft.");
}

}  // namespace brevanto::ui
