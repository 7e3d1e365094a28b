#include "Screens/Quotes/ProposalTimelineRow.hpp"

#include <QPainter>

#include "Screens/Quotes/ProposalTexts.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;

namespace Spacing = ui::BrevantoTokens::Spacing;

namespace {
// The dot's size, its drop below the row's inset and its gap to the texts.
constexpr int kDot = Spacing::sm;
constexpr int kDotTop = Spacing::xs;
constexpr int kGap = Spacing::sm;
// The row's inset above and below.
constexpr int kRowInset = Spacing::xs;
}  // namespace

const ui::ColorToken& ProposalTimelineRow::dotColor(const std::string& category) {
    if (category == "lifecycle") return Colors::infoDot;
    if (category == "email") return Colors::warnDot;
    if (category == "interaction") return Colors::okDot;
    return Colors::fgSubtle;
}

ProposalTimelineRow::ProposalTimelineRow(const ProposalTimelineItem& item, TimePoint now, QWidget* parent)
    : QWidget(parent), dot_(dotColor(item.category)) {
    using ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Stretch, ui::layout::Stretched;
    auto* description =
        new ui::TokenLabel(QString::fromStdString(item.description), Style::bodySm, Colors::fg, this);
    // The server's texts never make the row wider than the page: the
    // description breaks inside a long word, the name is cut short.
    description->setBreaksAnywhere(true);
    std::vector<BoxItem> meta{Gap(Spacing::xs)};
    if (item.actorName && !item.actorName->empty()) {
        meta.emplace_back(new ui::OneLineLabel(QString::fromStdString(*item.actorName), Style::caption, Colors::fg, this));
        meta.emplace_back(new ui::TokenLabel(QStringLiteral("·"), Style::caption, Colors::fgSubtle, this));
    }
    meta.emplace_back(new ui::TokenLabel(ProposalTexts::timelineTime(item.ts, now), Style::caption, Colors::fg, this));
    meta.emplace_back(Stretch);
    Row{Margins(kDot + kGap, kRowInset, Spacing::none, kRowInset),
        Stretched(Column{Gap(Spacing::xs), description, Row(std::move(meta))}.create())}
        .attachTo(this);
}

void ProposalTimelineRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dot_.color());
    p.drawEllipse(QRectF(0, kRowInset + kDotTop, kDot, kDot));
}

}  // namespace brevanto
