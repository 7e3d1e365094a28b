/*
 * Draws icons from SVG images in the resource, recoloured to the colour the caller asks for. A
 * QIcon and direct painting both end in brevantoIconPixmap(), which looks in Qt's pixmap cache and
 * rasterises only on a miss. Parsed images sit in a static table without a lock, so drawing
 * belongs on the GUI thread. The icon engine stores just the icon and an optional fixed colour,
 * and settles the rest when it paints.
 */
#include "UI/BrevantoIcon.hpp"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <memory>
#include <optional>

#include "UI/BrevantoTokens.hpp"

namespace brevanto::ui {
namespace {

QString resourcePath(BrevantoIcon icon) {
    const auto name = raw(icon);
    return QStringLiteral(":/brevanto/icons/%1.svg")
        .arg(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

// One parsed renderer per icon, kept for the life of the process (GUI thread).
QSvgRenderer* renderer(BrevantoIcon icon) {
    static QHash<int, std::shared_ptr<QSvgRenderer>> renderers;
    const int key = static_cast<int>(icon);
    auto it = renderers.find(key);
    if (it == renderers.end()) {
        std::shared_ptr<QSvgRenderer> r;
        const QString path = resourcePath(icon);
        if (QFile::exists(path)) {
            r = std::make_shared<QSvgRenderer>(path);
            if (!r->isValid()) r.reset();
        }
        // A missing or invalid image is stored as null, so that the resource is searched once and
        // not at every draw.
        it = renderers.insert(key, r);
    }
    return it->get();
}

// The largest rectangle of the image's aspect ratio that fits `frame`, centred.
QRectF fitted(const QRectF& frame, QSizeF natural) {
    // An image without a usable size has no ratio to keep and gets the whole frame. Otherwise 24 x
    // 12 in a 48 x 48 frame becomes 48 x 24, placed 12 from the top.
    if (natural.isEmpty()) return frame;
    natural.scale(frame.size(), Qt::KeepAspectRatio);
    return QRectF(frame.center().x() - natural.width() / 2, frame.center().y() - natural.height() / 2,
                  natural.width(), natural.height());
}

QPixmap render(BrevantoIcon icon, int px, const QColor& color, double dpr) {
    // The image is sized in device pixels: 15 at a ratio of 1.5 is 22.5 and rounds to 23. At least
    // one pixel is kept, since an empty image cannot be painted on.
    const int device = std::max(1, static_cast<int>(std::lround(px * dpr)));
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (auto* r = renderer(icon)) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        r->render(&p, fitted(QRectF(0, 0, device, device), r->defaultSize()));
        // Template rendering: keep the shape's coverage, take the colour given.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // Without the ratio Qt would take device pixels for logical ones and show the icon dpr times
    // too large.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(BrevantoIcon icon, std::optional<QColor> color) : icon_(icon), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        paintBrevantoIcon(*painter, rect, icon_, colorFor(mode));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return brevantoIconPixmap(icon_, std::min(size.width(), size.height()), colorFor(mode), scale);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }
    QIconEngine* clone() const override { return new TintedIconEngine(icon_, color_); }
    QString key() const override { return QStringLiteral("brevanto"); }

private:
    // Asked at each paint rather than stored, so an icon without a fixed colour follows the
    // tokens' current values. Active shares the default with Normal.
    QColor colorFor(QIcon::Mode mode) const {
        if (color_) return *color_;
        namespace C = BrevantoTokens::Colors;
        switch (mode) {
        case QIcon::Disabled: return C::fgSubtle.color();
        case QIcon::Selected: return C::accentInk.color();
        default: return C::fg.color();
        }
    }

    BrevantoIcon icon_;
    std::optional<QColor> color_;
};

}  // namespace

QPixmap brevantoIconPixmap(BrevantoIcon icon, int px, const QColor& color, double devicePixelRatio) {
    // The key holds all that changes the pixels. The colour goes in as eight hex digits with its
    // alpha, so two opacities of one colour stay apart.
    const QString key = QStringLiteral("brevanto-icon:%1:%2:%3:%4")
                            .arg(static_cast<int>(icon))
                            .arg(px)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) return pixmap;
    pixmap = render(icon, px, color, devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void paintBrevantoIcon(QPainter& painter, const QRectF& rect, BrevantoIcon icon, const QColor& color) {
    const double side = std::min(rect.width(), rect.height());
    if (side <= 0) return;
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up, so that a side of 15.5 fetches a 16 pixmap and shrinks it slightly instead of
    // stretching a smaller one.
    const QPixmap pixmap = brevantoIconPixmap(icon, static_cast<int>(std::ceil(side)), color, dpr);
    // The source rectangle counts the pixmap's own device pixels: 16 at a ratio of 2 is 32 x 32.
    painter.drawPixmap(square, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
}

QIcon brevantoIcon(BrevantoIcon icon) { return QIcon(new TintedIconEngine(icon, std::nullopt)); }

QIcon brevantoIcon(BrevantoIcon icon, const QColor& color) { return QIcon(new TintedIconEngine(icon, color)); }

}  // namespace brevanto::ui
