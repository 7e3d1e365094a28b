#pragma once
// One event of a quote's history: a dot in the colour of its category, the
// server's description, and who did it (when known) with when.
#include <QWidget>

#include "APIClient/QuoteModels.hpp"
#include "Support/Clock.hpp"
#include "UI/BrevantoTokens.hpp"

namespace brevanto {

class ProposalTimelineRow final : public QWidget {
    Q_OBJECT
public:
    ProposalTimelineRow(const ProposalTimelineItem& item, TimePoint now, QWidget* parent = nullptr);

    // "lifecycle" blue, "email" amber, "interaction" green, any other text grey.
    static const ui::ColorToken& dotColor(const std::string& category);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ui::ColorToken& dot_;
};

}  // namespace brevanto
