#include "Screens/Quotes/ProposalTimelineRow.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Screens/Quotes/ProposalTexts.hpp"
#include "UI/ControlSupport.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;

namespace {
constexpr int kDot = 8;
constexpr int kDotTop = 4;
constexpr int kGap = 8;
}  // namespace

const ui::ColorToken& ProposalTimelineRow::dotColor(const std::string& category) {
    if (category == "lifecycle") return Colors::infoDot;
    if (category == "email") return Colors::warnDot;
    if (category == "interaction") return Colors::okDot;
    return Colors::fgSubtle;
}

ProposalTimelineRow::ProposalTimelineRow(const ProposalTimelineItem& item, TimePoint now, QWidget* parent)
    : QWidget(parent), dot_(dotColor(item.category)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kDot + kGap, 4, 0, 4);
    row->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* description =
        new ui::TokenLabel(QString::fromStdString(item.description), Style::bodySm, Colors::fg, this);
    description->setWordWrap(true);
    texts->addWidget(description);
    auto* meta = new QHBoxLayout;
    meta->setSpacing(4);
    if (item.actorName && !item.actorName->empty()) {
        meta->addWidget(new ui::TokenLabel(QString::fromStdString(*item.actorName), Style::caption, Colors::fg, this));
        meta->addWidget(new ui::TokenLabel(QStringLiteral("·"), Style::caption, Colors::fgSubtle, this));
    }
    meta->addWidget(new ui::TokenLabel(ProposalTexts::timelineTime(item.ts, now), Style::caption, Colors::fg, this));
    meta->addStretch(1);
    texts->addLayout(meta);
    row->addLayout(texts, 1);
}

void ProposalTimelineRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dot_.color());
    p.drawEllipse(QRectF(0, 4 + kDotTop, kDot, kDot));
}

}  // namespace brevanto
