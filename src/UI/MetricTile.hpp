#pragma once
// Figures on cards. MetricTile: a small label, a figure already formatted by
// the caller in large type and an optional note. StatCard: a money amount with
// a tone dot in its header, an optional sparkline and one line of fine print.
#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "UI/SemanticTone.hpp"

class QPainter;

namespace brevanto::ui {

class TokenLabel;
class OneLineLabel;

// The surface both cards stand on: bgSurface in a 16 px rounded rectangle with
// 16 px of inset; a minimum height applies to the content area.
class CardFrame : public QWidget {
    Q_OBJECT
public:
    explicit CardFrame(std::optional<int> minHeight, int radius = 16, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int radius_;
};

class MetricTile : public CardFrame {
    Q_OBJECT
public:
    MetricTile(const QString& label, const QString& value, std::optional<QString> subtext, std::optional<int> minHeight,
               QWidget* parent = nullptr);
    OneLineLabel* valueLabel() const { return value_; }

private:
    OneLineLabel* value_;
};

// A line through the values with a faint area under it; draws nothing for
// fewer than two values.
class Sparkline : public QWidget {
    Q_OBJECT
public:
    Sparkline(std::vector<double> values, QColor color, QWidget* parent = nullptr);
    // Point i at x = w·i/(n−1), y = h·(1 − (v − lo)/range), range 1 when all values are equal.
    static std::vector<QPointF> points(const std::vector<double>& values, QSizeF size);
    void setColor(QColor color);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> values_;
    QColor color_;
};

class StatCard : public CardFrame {
    Q_OBJECT
public:
    struct Content {
        QString title;
        std::int64_t cents = 0;
        SemanticTone tone = SemanticTone::muted;
        std::optional<std::int64_t> count;
        std::optional<QString> countLabel;
        std::optional<QString> detail;
        std::optional<std::vector<double>> spark;
        std::optional<QColor> sparkColor;  // absent: the tone's dot colour
        std::optional<int> minHeight;
    };
    explicit StatCard(Content content, QWidget* parent = nullptr);

    // The fine print: the detail, else "<count> <countLabel>", else none.
    static std::optional<QString> finePrint(const Content& content);
    OneLineLabel* amountLabel() const { return amount_; }
    Sparkline* sparkline() const { return spark_; }

private:
    Content content_;
    QWidget* dot_ = nullptr;
    OneLineLabel* amount_;
    Sparkline* spark_ = nullptr;
};

}  // namespace brevanto::ui
