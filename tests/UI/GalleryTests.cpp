// One picture of every foundation element, in both appearances, for a person
// to look at (<build>/grabs/foundations-gallery-*.png); its swatches are
// sampled against the tokens.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <vector>

#include <gtest/gtest.h>

#include "Support/Calendar.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/SemanticTone.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

namespace C = BrevantoTokens::Colors;
namespace S = BrevantoTokens::Spacing;
namespace T = BrevantoTokens::Typography;

// Lays the sections out from top to bottom: each takes the y where it starts and returns the
// bottom of its card. While painting, it also notes which token's colour belongs at which pixel,
// so the picture and the list of expectations come from the same arithmetic.
class FoundationsGallery : public QWidget {
public:
    // A pixel in widget coordinates and the token it must show. The pointer does not own the token
    // and is read after painting has ended, so it has to point at a lasting token, never at a
    // temporary.
    struct Sample {
        QPoint at;
        const ColorToken* token;
        std::string what;
    };

    FoundationsGallery() {
        // A dry run measures how tall the picture is.
        QImage measure(kWidth, 1, QImage::Format_ARGB32_Premultiplied);
        // The image is one pixel high, so nearly all drawing is clipped away. The layout still
        // runs in full, because it depends on fonts and constants and not on the height of the
        // target.
        QPainter p(&measure);
        setFixedSize(kWidth, paintAll(p) + S::xl);
    }

    // Holds the points of the latest paint only.
    std::vector<Sample> samples;

protected:
    static constexpr int kWidth = 1180;
    static constexpr int kColumns = 5;

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintAll(p);
    }

    // Paints everything and returns the bottom edge.
    int paintAll(QPainter& p) {
        // Each paint, the dry run included, adds the whole list again; without this the samples
        // would pile up.
        samples.clear();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), C::bgApp.color());
        samples.push_back({QPoint(4, 4), &C::bgApp, "window background"});
        int y = S::xl;
        y = colours(p, y);
        y = typography(p, y + S::xl);
        y = icons(p, y + S::xl);
        y = tones(p, y + S::xl);
        return formats(p, y + S::xl);
    }

private:
    int heading(QPainter& p, int y, const QString& text) {
        p.setFont(T::font(T::Style::sectionTitle));
        p.setPen(C::fg.color());
        const QFontMetrics fm(p.font());
        // drawText at a point takes the baseline, so the ascent is added to make y the top of the
        // text.
        p.drawText(S::pageGutter, y + fm.ascent(), text);
        return y + fm.height() + S::md;
    }

    // Returns the area inside the padding. The height passed in must therefore include the
    // padding, 2 * S::lg, on top of the content.
    QRect card(QPainter& p, int y, int height) {
        const QRect r(S::pageGutter, y, kWidth - 2 * S::pageGutter, height);
        p.setPen(QPen(C::border.color(), 1));
        p.setBrush(C::bgSurface.color());
        // A one-pixel pen is centred on its path. The half-pixel inset puts the border on whole
        // pixels, so it stays sharp under antialiasing.
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), BrevantoTokens::Radius::lg,
                          BrevantoTokens::Radius::lg);
        // Four pixels below the top edge, in the padding above the content, where nothing else is
        // drawn.
        samples.push_back({r.topLeft() + QPoint(S::lg, 4), &C::bgSurface, "card surface"});
        return r.adjusted(S::lg, S::lg, -S::lg, -S::lg);
    }

    int colours(QPainter& p, int y) {
        y = heading(p, y, QStringLiteral("Kleuren"));
        const auto all = C::all();
        // Rounds up, so a part-filled last row still counts: 11 tokens in 5 columns give (11 + 4)
        // / 5 = 3 rows.
        const int rows = static_cast<int>((all.size() + kColumns - 1) / kColumns);
        constexpr int rowHeight = 34;
        // The last row needs no gap below its swatch, so 34 - 24 = 10 is taken off: three rows
        // need 92 pixels plus padding.
        const QRect inner = card(p, y, rows * rowHeight + 2 * S::lg - (rowHeight - 24));
        const int columnWidth = inner.width() / kColumns;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const int col = static_cast<int>(i) % kColumns;
            const int row = static_cast<int>(i) / kColumns;
            const QRect swatch(inner.left() + col * columnWidth, inner.top() + row * rowHeight, 36, 24);
            p.setPen(QPen(C::border.color(), 1));
            p.setBrush(all[i].token->color());
            p.drawRoundedRect(QRectF(swatch).adjusted(0.5, 0.5, -0.5, -0.5), BrevantoTokens::Radius::sm,
                              BrevantoTokens::Radius::sm);
            // The centre stays clear of the border and the antialiased corners, whose blended
            // pixels would match no token.
            samples.push_back({swatch.center(), all[i].token, std::string(all[i].name)});
            p.setPen(C::fg.color());
            p.setFont(T::font(T::Style::labelSm));
            const QRect label(swatch.right() + S::sm, swatch.top() - 2, columnWidth - 36 - S::md, 14);
            p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromLatin1(all[i].name.data(), static_cast<qsizetype>(all[i].name.size())));
            p.setPen(C::fgMuted.color());
            p.setFont(T::font(T::Style::monoXs));
            // HexRgb leaves out alpha; the text shows red, green and blue only.
            p.drawText(label.translated(0, 13), Qt::AlignLeft | Qt::AlignVCenter,
                       all[i].token->color().name(QColor::HexRgb).toUpper());
        }
        // Adding the padding back turns the bottom of the content into the bottom of the card.
        return inner.bottom() + S::lg;
    }

    int typography(QPainter& p, int y) {
        y = heading(p, y, QStringLiteral("Tekststijlen"));
        int height = 0;
        // The card is painted before its text, so its height is summed first. The sum must use the
        // same line step as the loop below, or the lines would run out of the card.
        for (const auto& s : T::allStyles()) height += QFontMetrics(T::font(s.style)).height() + S::xs;
        const QRect inner = card(p, y, height + 2 * S::lg);
        int line = inner.top();
        for (const auto& s : T::allStyles()) {
            const QFont font = T::font(s.style);
            const QFontMetrics fm(font);
            p.setFont(T::font(T::Style::monoXs));
            p.setPen(C::fgSubtle.color());
            // The description gets 250 pixels and the sample starts at 260. Both share the height
            // of the sample's font, which centres the small text beside a large style.
            p.drawText(QRect(inner.left(), line, 250, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("%1 · %2 %3px")
                           .arg(QString::fromLatin1(s.name.data(), static_cast<qsizetype>(s.name.size())),
                                QString::fromLatin1(s.face.data(), static_cast<qsizetype>(s.face.size())))
                           .arg(s.pixelSize));
            p.setFont(font);
            p.setPen(C::fg.color());
            p.drawText(QRect(inner.left() + 260, line, inner.width() - 260, fm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Factuur 2026-014 · ") + BrevantoFormat::euro(123456));
            line += fm.height() + S::xs;
        }
        return inner.bottom() + S::lg;
    }

    int icons(QPainter& p, int y) {
        y = heading(p, y, QStringLiteral("Iconen"));
        // A full row takes 20 * 54 = 1080 of the 1180 pixels in kWidth, before gutters and
        // padding. Icons add no samples, so only the eye checks them.
        constexpr int perRow = 20;
        constexpr int cell = 54;
        const auto all = allCases<BrevantoIcon>();
        const int rows = static_cast<int>((all.size() + perRow - 1) / perRow);
        const QRect inner = card(p, y, rows * cell + 2 * S::lg);
        // Set once; the loop both measures and draws the names with it.
        p.setFont(T::font(T::Style::caption));
        for (std::size_t i = 0; i < all.size(); ++i) {
            const int col = static_cast<int>(i) % perRow;
            const int row = static_cast<int>(i) / perRow;
            const QRect box(inner.left() + col * cell, inner.top() + row * cell, cell, cell);
            paintBrevantoIcon(p, QRectF(box.center().x() - 10, box.top() + 4, 20, 20), all[i], C::fg.color());
            p.setPen(C::fgMuted.color());
            const auto name = raw(all[i]);
            // Long names are shortened to 50 pixels, which keeps them off their neighbours in the
            // 54-pixel cells.
            const QString text = QFontMetrics(p.font()).elidedText(
                QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())), Qt::ElideRight, cell - 4);
            p.drawText(QRect(box.left(), box.top() + 28, cell, 14), Qt::AlignCenter, text);
        }
        return inner.bottom() + S::lg;
    }

    // A null dotToken gives a pill without a dot, without the room for one and without a dot
    // sample. The addresses of bg and dotToken are kept in samples, so both must outlive this
    // call.
    void pill(QPainter& p, QPoint at, const QString& label, const ColorToken& fg, const ColorToken& bg,
              const ColorToken* dotToken, const std::string& what) {
        p.setFont(T::font(T::Style::labelSm));
        const QFontMetrics fm(p.font());
        const int dotSpace = dotToken ? 12 : 0;
        const QRect r(at, QSize(fm.horizontalAdvance(label) + 2 * S::sm + dotSpace, 22));
        p.setPen(Qt::NoPen);
        p.setBrush(bg.color());
        // A radius of 11 is half the height of 22, which makes the ends fully round.
        p.drawRoundedRect(r, 11, 11);
        // Three pixels in from the right at mid-height: past the label, and where the round end
        // reaches furthest.
        samples.push_back({QPoint(r.right() - 3, r.center().y()), &bg, what + " background"});
        if (dotToken) {
            p.setBrush(dotToken->color());
            // The extra 0.5 centres the dot on the pixel row that is sampled below, so that pixel
            // is fully covered.
            p.drawEllipse(QPointF(r.left() + S::sm + 3, r.center().y() + 0.5), 3.5, 3.5);
            samples.push_back({QPoint(r.left() + S::sm + 3, r.center().y()), dotToken, what + " dot"});
        }
        p.setPen(fg.color());
        p.drawText(r.adjusted(S::sm + dotSpace, 0, -S::sm, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
    }

    int tones(QPainter& p, int y) {
        y = heading(p, y, QStringLiteral("Tonen en statussen"));
        // Room for four rows: tones at 0, statuses at 36, avatars at 72 and tags at 112. The
        // avatars are 28 high and end at 100, which is why the tags start a little below an even
        // step of 36.
        const QRect inner = card(p, y, 4 * 36 + 2 * S::lg);
        int x = inner.left();
        for (SemanticTone tone : allCases<SemanticTone>()) {
            const auto name = std::string(raw(tone));
            pill(p, QPoint(x, inner.top()), QString::fromStdString(name), foreground(tone), background(tone),
                 &dot(tone), name);
            // The step is fixed and not measured. A pill wider than it would be overpainted by the
            // next one at its right end, where its background is sampled.
            x += 110;
        }
        x = inner.left();
        const char* statuses[] = {"draft",  "readyForFinalize", "sent",     "partiallyPaid",
                                  "paid",   "overdue",          "credited", "onbekend"};
        for (const char* status : statuses) {
            const SemanticTone tone = InvoiceStatusStyle::tone(status);
            pill(p, QPoint(x, inner.top() + 36), InvoiceStatusStyle::label(status), foreground(tone), background(tone),
                 &dot(tone), status);
            x += 140;
        }
        x = inner.left();
        const char* people[] = {"Anna de Vries", "Bram Jansen", "Cor Bakker", "Daan Visser",
                                "Eva Smit",      "Fleur Mulder", "Gijs Bos",  "Hanna Meijer"};
        p.setFont(T::font(T::Style::labelMd));
        for (int i = 0; i < 8; ++i) {
            // The loop counter is both the tone's value and the index into people, so the tones
            // must run from 0 to 7 and the names must keep pace with them.
            const auto tone = static_cast<AvatarTone>(i);
            const QRect circle(x, inner.top() + 72, 28, 28);
            p.setPen(Qt::NoPen);
            p.setBrush(background(tone).color());
            p.drawEllipse(circle);
            // Ten pixels below the centre is under the initials but still inside the radius of 14.
            samples.push_back({circle.center() + QPoint(0, 10), &background(tone), "avatar " + std::to_string(i)});
            p.setPen(foreground(tone).color());
            const QString name = QString::fromUtf8(people[i]);
            // The first letters of the first and the last word: "Anna de Vries" gives AV, passing
            // over the "de".
            p.drawText(circle, Qt::AlignCenter, name.left(1) + name.section(u' ', -1).left(1));
            p.setPen(C::fgMuted.color());
            p.drawText(QRect(circle.right() + S::sm, circle.top(), 100, 28), Qt::AlignVCenter, name);
            x += 136;
        }
        x = inner.left();
        for (TagTone tone : allCases<TagTone>()) {
            const auto name = std::string(raw(tone));
            // The "tag " prefix tells these samples apart from the tone pills in failure messages.
            pill(p, QPoint(x, inner.top() + 112), QString::fromStdString(name), foreground(tone), background(tone),
                 nullptr, "tag " + name);
            x += 88;
        }
        return inner.bottom() + S::lg;
    }

    int formats(QPainter& p, int y) {
        y = heading(p, y, QStringLiteral("Opmaak"));
        // Half past midnight on the 17th in Amsterdam, so the picture shows whether the day is
        // converted.
        const TimePoint moment = parseMoment("2026-12-16T23:30:00Z").value();
        // Each arg call fills all its places in one pass, so a percent sign inside a formatted
        // value is not taken for a place marker. The number of lines, 4, returns in the card
        // height and in the drawing loop; change them together.
        const QString lines[] = {
            QStringLiteral("euro(123456) = %1   euro(-250) = %2   euroCompact(-250) = %3")
                .arg(BrevantoFormat::euro(123456), BrevantoFormat::euro(-250), BrevantoFormat::euroCompact(-250)),
            QStringLiteral("quantity(150) = %1   percentage(12.25) = %2   percentage(-0.04) = %3")
                .arg(BrevantoFormat::quantity(150), BrevantoFormat::percentage(12.25),
                     BrevantoFormat::percentage(-0.04)),
            QStringLiteral("iban = %1").arg(BrevantoFormat::iban(u"nl91abna0417164300")),
            QStringLiteral("shortDate = %1   shortTime = %2   date(en-us) = %3   displayDate(2026-03-05) = %4")
                .arg(BrevantoFormat::shortDate(moment), BrevantoFormat::shortTime(moment),
                     BrevantoFormat::date(moment, "en-us"), BrevantoFormat::displayDate("2026-03-05")),
        };
        const QFont font = T::font(T::Style::monoSm);
        const int lineHeight = QFontMetrics(font).height() + S::xs;
        const QRect inner = card(p, y, 4 * lineHeight + 2 * S::lg);
        p.setFont(font);
        p.setPen(C::fg.color());
        for (int i = 0; i < 4; ++i) {
            p.drawText(QRect(inner.left(), inner.top() + i * lineHeight, inner.width(), lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        }
        return inner.bottom() + S::lg;
    }
};

class GalleryTest : public test::ScreenTest {};

TEST_F(GalleryTest, WritesOnePictureOfEveryFoundationAndItsPixelsAreTheTokens) {
    FoundationsGallery gallery;
    // Grabbing paints the widget and so refills samples; read them only afterwards. One list
    // serves both pictures, which means positions may not depend on the appearance.
    const auto grabs = grab(gallery, "foundations-gallery");
    // With an empty list the loops below would check nothing and pass.
    ASSERT_FALSE(gallery.samples.empty());
    for (const auto& [appearance, image] :
         {std::pair{Appearance::light, grabs.light}, std::pair{Appearance::dark, grabs.dark}}) {
        // Equal sizes mean one image pixel per widget pixel, so the sample points can be used
        // directly as image coordinates.
        ASSERT_EQ(image.size(), gallery.size());
        for (const auto& sample : gallery.samples) {
            // The match is exact, without tolerance. A QColor made from a pixel value ignores
            // alpha and is opaque, so a sampled token has to resolve to an opaque colour.
            EXPECT_EQ(QColor(image.pixel(sample.at)), sample.token->resolve(appearance))
                << sample.what << (appearance == Appearance::dark ? " (dark)" : " (light)");
        }
    }
    // Both files are written by the grab above, which adds the appearance to the given name.
    EXPECT_TRUE(std::filesystem::exists(grabDirectory() / "foundations-gallery-light.png"));
    EXPECT_TRUE(std::filesystem::exists(grabDirectory() / "foundations-gallery-dark.png"));
}

}  // namespace
}  // namespace brevanto::ui
