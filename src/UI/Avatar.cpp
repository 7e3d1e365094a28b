/*
 * Paints either a picture clipped to a circle or a disc with initials, with an optional status dot
 * on top. Whether image_ is null decides between the two: setImageUrl clears it and reads a local
 * file on the spot, and setImage replaces it. Colours are worked out during painting, so the
 * setters and a change of look only have to ask for a repaint.
 */
#include "UI/Avatar.hpp"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "UI/BrevantoTokens.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

Avatar::Avatar(const QString& name, const std::optional<QString>& email, const QUrl& imageUrl, int size,
               std::optional<SemanticTone> syncTone, bool inverted, QWidget* parent)
    : QWidget(parent), name_(name), email_(email), size_(size), syncTone_(syncTone), inverted_(inverted) {
    setFixedSize(size, size);
    setAccessibleName(QString());  // the row round it names the person
    setImageUrl(imageUrl);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void Avatar::setName(const QString& name) {
    name_ = name;
    update();
}

void Avatar::setEmail(const std::optional<QString>& email) {
    email_ = email;
    update();
}

void Avatar::setImageUrl(const QUrl& url) {
    imageUrl_ = url;
    // Cleared for every new address, so the old picture never stands in for the new one. A caller
    // must therefore call setImage after setImageUrl, not before.
    image_ = QImage();
    if (url.isLocalFile()) {
        QImageReader reader(url.toLocalFile());
        reader.setAutoTransform(true);
        image_ = reader.read();  // a null image on failure: the initials stay
    }
    update();
}

void Avatar::setImage(const QImage& image) {
    image_ = image;
    update();
}

void Avatar::setDiameter(int size) {
    size_ = size;
    setFixedSize(size, size);
    update();
}

void Avatar::setSyncTone(std::optional<SemanticTone> tone) {
    syncTone_ = tone;
    update();
}

void Avatar::setInverted(bool inverted) {
    inverted_ = inverted;
    update();
}

// Uses the same seed as letterColor, so disc and letters come from one tone. Inverted, the two
// swap the accent pair and the person's own tone plays no part.
QColor Avatar::discColor() const {
    if (inverted_) return BrevantoTokens::Colors::accentInk.color();
    return background(avatarTone(seed(name_, email_))).color();
}

QColor Avatar::letterColor() const {
    if (inverted_) return BrevantoTokens::Colors::accent.color();
    return foreground(avatarTone(seed(name_, email_))).color();
}

void Avatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(0, 0, size_, size_);
    QPainterPath circle;
    circle.addEllipse(frame);
    p.save();
    p.setClipPath(circle);
    if (!image_.isNull()) {
        // Scaled to fill: the picture covers the square, overflow is clipped.
        const QSizeF scaled = QSizeF(image_.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        // Centred, so the overflow is equal on both sides: a 200 x 100 picture at size 40 scales
        // to 80 x 40 and starts at x = -20, losing 20 left and right.
        const QRectF target(frame.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        p.drawImage(target, image_);
    } else {
        p.fillPath(circle, discColor());
        // Size 40 gives 16.8, rounded to 17. The floor of 1 keeps a tiny avatar from asking for a
        // font of size zero.
        QFont font = BrevantoTokens::Typography::faceFont(BrevantoTokens::Typography::sansSemiBold,
                                                          qMax(1, qRound(size_ * 0.42)));
        p.setFont(font);
        p.setPen(letterColor());
        p.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, initials());
    }
    p.restore();
    if (syncTone_) {
        // Over the lower right, outside the clip; the ring's outer half stays
        // inside the frame so nothing is cut off.
        const qreal d = size_ * 0.28;
        // At size 40 the dot is 11.2 wide and runs from 28.05 to 39.25; half the ring adds 0.75
        // and ends exactly at 40.
        const QRectF dotRect(size_ - d - 0.75, size_ - d - 0.75, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(dot(*syncTone_).color());
        p.drawEllipse(dotRect);
        QPen ring(BrevantoTokens::Colors::bgSurface.color(), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(dotRect);
    }
}

}  // namespace brevanto::ui
