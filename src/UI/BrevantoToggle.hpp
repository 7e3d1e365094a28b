#pragma once
// An on/off control with its title and an optional explanatory line, the
// check box tinted in the accent colour. A click anywhere on it flips it.
#include <optional>

#include <QAbstractButton>

namespace brevanto::ui {

class TokenLabel;

class BrevantoToggle : public QAbstractButton {
    Q_OBJECT
public:
    BrevantoToggle(const QString& label, bool isOn, const std::optional<QString>& subtitle,
                   QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    // The owner's write; no signal.
    void setOn(bool on);
    TokenLabel* titleLabel() const { return title_; }
    TokenLabel* subtitleLabel() const { return subtitle_; }
    // The box, in the toggle's own coordinates.
    QRect boxRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // The user flipped it, by whatever means (not by setOn).
    void changed(bool isOn);

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    TokenLabel* title_;
    TokenLabel* subtitle_ = nullptr;
    bool settingFromOwner_ = false;
};

}  // namespace brevanto::ui
