#pragma once
// The row inside a settings button that opens a page in the secure web
// window: made once in its two looks, the link (with a chevron) and the busy
// one ("Bezig…"), of which one shows; the button is off while busy.
#include <QLabel>
#include <QString>

#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/SettingsRow.hpp"

namespace brevanto {

class WebLinkRows {
public:
    WebLinkRows(ui::PlainButton* button, const QString& title, ui::BrevantoIcon icon)
        : button_(button), idle_(make(title, icon, false)), busy_(make(title, icon, true)) {
        button_->add(idle_, 1);
        button_->add(busy_, 1);
        setBusy(false);
    }

    void setBusy(bool busy) {
        idle_->setVisible(!busy);
        busy_->setVisible(busy);
        button_->setEnabled(!busy);
    }
    // The row that shows.
    ui::SettingsRow* shown() const { return busy_->isHidden() ? idle_ : busy_; }

private:
    static ui::SettingsRow* make(const QString& title, ui::BrevantoIcon icon, bool busy) {
        const auto value = busy ? std::optional<QString>(QStringLiteral("Bezig…")) : std::nullopt;
        auto* row = new ui::SettingsRow(title, icon, value, !busy, ui::BrevantoTokens::Colors::fg);
        row->titleLabel()->setWordWrap(false);
        return row;
    }

    ui::PlainButton* button_;
    ui::SettingsRow* idle_;
    ui::SettingsRow* busy_;
};

}  // namespace brevanto
