/*
 * Lays out a notification once, in the constructor, and afterwards changes nothing but the text of
 * its relative time. The look of an unread row (dot and title style) is chosen while building, so
 * a changed record needs a new row. relativeTime() parses the stored text, measures the distance
 * to the given moment and words it in the largest unit that fits.
 */
#include "Screens/Shell/NotificationRowView.hpp"

#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "Screens/Shell/ShellLook.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/LayoutBuilder.hpp"
#include "Support/Clock.hpp"

namespace brevanto::shell {
namespace {

// The circle of 8 by 8 starts 4 pixels down in a place of 8 by 12, which lowers it towards the
// title's first line. A read row keeps the empty place so that its title lines up with the unread
// ones. The token is not owned and has to outlive the widget.
class Dot final : public QWidget {
public:
    // No token: an empty place of the same size.
    Dot(const ui::ColorToken* color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(8, 12); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (color_ == nullptr) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_->color());
        painter.drawEllipse(QRectF(0, 4, 8, 8));
    }

private:
    const ui::ColorToken* color_;
};

// Gives nothing for text that does not parse or has no offset: "2026-12-17T09:05:00" is refused
// because its zone is unknown, and the same text with "Z" is accepted.
std::optional<QDateTime> parseInternetDateTime(const std::string& text) {
    const QString value = QString::fromStdString(text);
    // With fractional seconds first, then without.
    QDateTime moment = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!moment.isValid()) moment = QDateTime::fromString(value, Qt::ISODate);
    // An internet date-time carries its offset ("Z" or "+01:00").
    if (!moment.isValid() || moment.timeSpec() == Qt::LocalTime) return std::nullopt;
    return moment;
}

}  // namespace

// The record is moved into the member, so the body reads `notification_` and not the parameter,
// which is empty by then.
NotificationRowView::NotificationRowView(AppNotificationRecord notification, const Clock& clock, QWidget* parent)
    : QWidget(parent), notification_(std::move(notification)), clock_(clock) {
    using ui::layout::Aligned, ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap, ui::layout::Margins,
        ui::layout::Placed, ui::layout::Row, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;
    auto* dot = new Dot(isUnread() ? &ui::BrevantoTokens::Colors::infoDot : nullptr, this);
    auto* title = label(QString::fromStdString(notification_.title), isUnread() ? TextStyle::cardTitle : TextStyle::bodySm,
                        ColorRole::ink, this);
    title->setObjectName(QStringLiteral("notificationTitle"));
    title->setWordWrap(true);
    auto* time = label(relativeTime(notification_.createdAt, clock_.now()), TextStyle::caption, ColorRole::ink, this);
    time->setObjectName(QStringLiteral("notificationTime"));
    time_ = time;
    // The texts are gathered in a list first, since the body joins them only when there is one.
    std::vector<BoxItem> texts{Gap(Spacing::xs),
                               Row{Gap(Spacing::sm), Placed{title, 1, Qt::AlignTop}, Aligned(time, Qt::AlignTop)}};
    if (notification_.body) {
        auto* body = label(QString::fromStdString(*notification_.body), TextStyle::caption, ColorRole::ink, this);
        body->setObjectName(QStringLiteral("notificationBody"));
        body->setWordWrap(true);
        // At most two lines.
        body->setMaximumHeight(QFontMetrics(body->font()).lineSpacing() * 2 + 1);
        // Aligned to the top, so that a longer body loses its end and not its beginning.
        body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        texts.emplace_back(body);
    }
    Row{Margins(Spacing::none, Spacing::xs), Gap(Spacing::sm), Aligned(dot, Qt::AlignTop),
        Stretched(Column(std::move(texts)).create())}
        .attachTo(this);
    // Mouse events pass through to the widget beneath, which lets a button that holds this row
    // receive the click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NotificationRowView::refreshTime() {
    const QString text = relativeTime(notification_.createdAt, clock_.now());
    // The label is left alone while the wording is the same, which spares a new layout at most
    // ticks of an older row.
    if (time_ != nullptr && time_->text() != text) time_->setText(text);
}

QString NotificationRowView::relativeTime(const std::string& createdAt, std::chrono::system_clock::time_point now) {
    const auto moment = parseInternetDateTime(createdAt);
    if (!moment) return {};
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Positive for a moment still to come, negative for one gone by; exactly 0 counts as past and
    // gives "0 sec. geleden".
    const double seconds = static_cast<double>(moment->toMSecsSinceEpoch() - nowMs) / 1000.0;
    const bool future = seconds > 0;
    const double distance = std::fabs(seconds);
    auto phrase = [future](long long n, const QString& one, const QString& many) {
        // The singular is used for 1 alone. Units without a separate plural pass the same word
        // twice.
        const QString amount = QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
        return future ? QStringLiteral("over %1").arg(amount) : QStringLiteral("%1 geleden").arg(amount);
    };
    // The unit is chosen before rounding, so a number can reach the next unit's size: 59.6 seconds
    // gives "60 sec. geleden". A distance of 90 seconds goes to minutes, 1.5 rounds to 2, and it
    // reads "2 min. geleden".
    if (distance < 60) return phrase(std::llround(distance), QStringLiteral("sec."), QStringLiteral("sec."));
    if (distance < 3600) return phrase(std::llround(distance / 60), QStringLiteral("min."), QStringLiteral("min."));
    if (distance < 86400) return phrase(std::llround(distance / 3600), QStringLiteral("uur"), QStringLiteral("uur"));
    if (distance < 7 * 86400) return phrase(std::llround(distance / 86400), QStringLiteral("dag"), QStringLiteral("dagen"));
    // Weeks run from 7 up to 30 days: 10 days is 1.43 and gives "1 week", 11 days is 1.57 and
    // gives "2 weken".
    if (distance < 30 * 86400) return phrase(std::llround(distance / (7 * 86400)), QStringLiteral("week"), QStringLiteral("weken"));
    // A month counts as 30 days and a year as 365, so 364 days is 12.13 and still reads "12 mnd.".
    if (distance < 365 * 86400) return phrase(std::llround(distance / (30 * 86400)), QStringLiteral("mnd."), QStringLiteral("mnd."));
    return phrase(std::llround(distance / (365 * 86400)), QStringLiteral("jaar"), QStringLiteral("jaar"));
}

}  // namespace brevanto::shell
