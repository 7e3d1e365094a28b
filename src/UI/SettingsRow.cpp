#include "UI/SettingsRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "UI/ComponentSupport.hpp"
#include "UI/SettingsGroup.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;


SettingsRow::SettingsRow(const QString& title, std::optional<BrevantoIcon> icon, std::optional<QString> value,
                         bool showsChevron, const ColorToken& tint, QWidget* parent)
    : QWidget(parent), title_(wrappedLabel(title, Style::bodyMd, tint, this)) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(BrevantoTokens::Spacing::md);
    if (icon) row->addWidget(iconSlot(*icon, 17, tint, 20, this));
    row->addWidget(title_);
    row->addSpacerItem(new QSpacerItem(BrevantoTokens::Spacing::sm, BrevantoTokens::Spacing::none, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (value) {
        value_ = new OneLineLabel(*value, Style::bodySm, Colors::fg, this);
        value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A long value gives way to the title: it is cut to one line and never
        // takes more than half the row.
        value_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        row->addWidget(value_, 0);
    }
    if (showsChevron) row->addWidget(new TokenIconView(BrevantoIcon::chevronRight, 13, Colors::fgSubtle, this));
    applySettingsRowShape(this);
}

QLabel* SettingsRow::titleLabel() const { return title_; }

void SettingsRow::resizeEvent(QResizeEvent* event) {
    if (value_) value_->setMaximumWidth(std::max(40, width() / 2 - 24));
    QWidget::resizeEvent(event);
}

LabeledValueText::LabeledValueText(const QString& value, QWidget* parent)
    : QWidget(parent), label_(wrappedLabel(value, Style::bodySm, Colors::fg, this)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(QMargins());
    box->addWidget(label_);
    label_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // A word wider than the row (a name or number written without spaces)
    // breaks inside itself rather than pushing the page wider.
    label_->setBreaksAnywhere(true);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

LabeledRow::LabeledRow(const QString& label, QWidget* trailing, QWidget* parent)
    : QWidget(parent), label_(wrappedLabel(label, Style::bodyMd, Colors::fg, this)), trailing_(trailing) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(QMargins());
    row->setSpacing(BrevantoTokens::Spacing::sm);
    row->addWidget(label_, 0, Qt::AlignTop);
    row->addSpacerItem(new QSpacerItem(BrevantoTokens::Spacing::md, BrevantoTokens::Spacing::none, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (trailing_) {
        trailing_->setParent(this);
        // Line the first lines up on their baselines: the trailing text may be smaller.
        const int drop = QFontMetrics(label_->font()).ascent() -
                         QFontMetrics(BrevantoTokens::Typography::font(Style::bodySm)).ascent();
        auto* holder = new QVBoxLayout;
        holder->setContentsMargins(BrevantoTokens::Spacing::none, std::max(0, drop), BrevantoTokens::Spacing::none, BrevantoTokens::Spacing::none);
        holder->addWidget(trailing_);
        // Held at the top by a stretch, not by an alignment: an aligned layout
        // is never given more than its hint's height, which cuts a value that
        // wraps onto more lines than at its hint's width.
        holder->addStretch();
        row->addLayout(holder, 1);
    }
}

LabeledRow::LabeledRow(const QString& label, const QString& value, QWidget* parent)
    : LabeledRow(label, new LabeledValueText(value), parent) {}

QLabel* LabeledValueText::label() const { return label_; }

QLabel* LabeledRow::label() const { return label_; }

}  // namespace brevanto::ui
