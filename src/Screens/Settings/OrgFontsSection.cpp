/*
 * Shows an organization's uploaded fonts as a list of families and, in a sheet, the variants of
 * one family, drawn in their own faces where the device can resolve them. OrgFontsSection holds
 * the data: a load fetches the families, syncs the font files, then looks up face bytes on a
 * worker and keeps them in faces_ by key. The sheet holds a copy of one family and asks the
 * section for raw fonts and deletes. A finished upload run and a successful delete both lead back
 * to loadFonts, where sequence numbers keep late answers from replacing newer ones. Buttons,
 * progress and error text are derived from the section's state in refresh().
 */
#include "Screens/Settings/OrgFontsSection.hpp"

#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "APIClient/OrgSettingsAPI.hpp"
#include "Domain/TextTrim.hpp"
#include "App/BackgroundCall.hpp"
#include "Layout/FontMetrics.hpp"
#include "Screens/Settings/OntwerpStijlSettings.hpp"
#include "UI/TabChain.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/FormFields.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SheetGeometry.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
namespace Spacing = BrevantoTokens::Spacing;
using Style = BrevantoTokens::Typography::Style;

// MARK: Rules

namespace OrgFonts {

namespace {
// weightName clamps to 1 through 9 hundreds and looks the result up here without a null check, so
// each hundred from 100 to 900 has to stay in the table.
constexpr std::array<std::pair<std::int64_t, const char*>, 9> kWeightNames{{{100, "Thin"},
                                                                            {200, "ExtraLight"},
                                                                            {300, "Light"},
                                                                            {400, "Regular"},
                                                                            {500, "Medium"},
                                                                            {600, "SemiBold"},
                                                                            {700, "Bold"},
                                                                            {800, "ExtraBold"},
                                                                            {900, "Black"}}};
// Longer words before the words they contain.
constexpr std::array<const char*, 16> kWeightWords{"Hairline", "UltraLight", "ExtraLight", "SemiBold",
                                                   "DemiBold", "ExtraBold",  "UltraBold",  "Thin",
                                                   "Light",    "Medium",     "Book",       "Regular",
                                                   "Normal",   "Bold",       "Black",      "Heavy"};

// Exact keys only: 450 gives nullptr, and the caller picks the next way to name it.
const char* tableName(std::int64_t weight) {
    for (const auto& [key, name] : kWeightNames)
        if (key == weight) return name;
    return nullptr;
}
}  // namespace

// Tries three sources in order: the exact table entry, a weight word inside the subfamily name,
// then the nearest hundred. So 450 with subfamily "Book Italic" becomes "Book", while 450 without
// a subfamily rounds to 500 and becomes "Medium".
QString weightName(std::int64_t weight, const std::optional<std::string>& subfamilyName) {
    if (const char* name = tableName(weight)) return QString::fromLatin1(name);
    if (subfamilyName) {
        const QString subfamily = QString::fromStdString(*subfamilyName);
        // The match ignores case but returns the word as the table spells it: "demibold" gives
        // "DemiBold". The first hit wins, which is why the order of the table matters.
        for (const char* word : kWeightWords)
            if (subfamily.contains(QLatin1String(word), Qt::CaseInsensitive)) return QString::fromLatin1(word);
    }
    // Hundreds, halves away from zero; the division cannot overflow where the sum could.
    const std::int64_t hundreds = weight / 100 + (std::abs(weight % 100) >= 50 ? (weight < 0 ? -1 : 1) : 0);
    // The clamp keeps odd weights on the table: 20 rounds to 0 hundreds and becomes 100, "Thin";
    // 1200 gives 12 and becomes 900, "Black".
    return QString::fromLatin1(tableName(std::clamp<std::int64_t>(hundreds, 1, 9) * 100));
}

// Chooses the variant that stands for the whole family: an upright 400 at once, otherwise the
// upright weight nearest to 400. Upright 700 and 300 give 300, at distance 100 against 300. A
// family without upright variants is shown by its first one, and an empty list gives nullopt.
std::optional<NativeFontVariant> previewVariant(const std::vector<NativeFontVariant>& variants) {
    if (variants.empty()) return std::nullopt;
    const NativeFontVariant* closest = nullptr;
    for (const auto& variant : variants) {
        if (variant.style != "normal") continue;
        if (variant.weight == 400) return variant;
        const auto distance = [](std::int64_t weight) { return weight > 400 ? weight - 400 : 400 - weight; };
        // The strict comparison keeps the earlier variant on a tie: with 300 listed before 500,
        // both 100 away, 300 stays.
        if (closest == nullptr || distance(variant.weight) < distance(closest->weight)) closest = &variant;
    }
    return closest != nullptr ? *closest : variants.front();
}

// Takes the list by value, so the caller's order is untouched. Upright variants come first, each
// group by rising weight: 400 italic, 700 normal, 400 normal becomes 400 normal, 700 normal, 400
// italic. Variants with equal keys keep the order they came in.
std::vector<NativeFontVariant> sortedVariants(std::vector<NativeFontVariant> variants) {
    // One key for every style, so the order is strict and weak whatever the server sends.
    std::stable_sort(variants.begin(), variants.end(), [](const NativeFontVariant& a, const NativeFontVariant& b) {
        // The first half of the pair is false for "normal", and false sorts before true.
        return std::pair(a.style != "normal", a.weight) < std::pair(b.style != "normal", b.weight);
    });
    return variants;
}

// Only the exact style "italic" gets a suffix, so weight 400 in italic reads "Regular Italic"; any
// other style shows the weight name alone.
QString variantLabel(const NativeFontVariant& variant) {
    QString label = weightName(variant.weight, variant.subfamilyName);
    if (variant.style == "italic") label += QStringLiteral(" Italic");
    return label;
}

// The singular is for exactly 1; an empty family reads "0 varianten".
QString variantCount(std::size_t count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" variant") : QStringLiteral(" varianten"));
}

QString specimenSample(const QString& typed) {
    // The trimmed view may point into this string, so it has to live until the QString has been
    // made from the view.
    const std::string text = typed.toStdString();
    const std::string_view kept = trimmedSpaces(text);
    // Input that is empty after trimming falls back to the standard sample, so that a specimen is
    // not left blank.
    return kept.empty() ? kSampleText : QString::fromUtf8(kept.data(), static_cast<qsizetype>(kept.size()));
}

QStringList importFilters() {
    return {nameFilter(QStringLiteral("Lettertypen"), {QStringLiteral("ttf"), QStringLiteral("otf")}),
            nameFilter(QStringLiteral("TrueType"), {QStringLiteral("ttf")}),
            nameFilter(QStringLiteral("OpenType"), {QStringLiteral("otf")})};
}

// resolveFaces stores the bytes under this key and rawFont looks them up by it, so both sides must
// build their requests from the same family, weight and style.
std::string FaceRequest::key() const { return FontMetrics::resolutionCacheKey(family, weight, style); }

// The face for a family as a whole, used by the list rows, the sheet's header and the look-up
// alike, so that they agree on the key. A family without variants asks for weight 400 in "normal".
FaceRequest previewRequest(const NativeFontFamily& family) {
    const auto preview = previewVariant(family.variants);
    return {family.family, preview ? static_cast<double>(preview->weight) : 400.0,
            preview ? preview->style : std::string("normal")};
}

// Finds the font file data behind a request, or nullopt when the registry has no face of its own
// for it. resolveFaces calls it on a worker, so it must not touch widgets.
std::optional<QByteArray> resolvedFaceData(const FaceRequest& request) {
    const FontResolution resolution = FontMetrics::resolveFont(request.family, request.weight, request.style);
    const auto name = resolution.postscriptName();
    if (!name) return std::nullopt;
    const auto face = FontMetrics::fontFaceData(name);
    // The registry answers with its fallback face for a name it cannot load: that is not this family.
    if (!face || face->bytes == nullptr || face->size == 0 || face->postscriptName != *name) return std::nullopt;
    // A raw font opens the first face of its data only.
    if (face->faceIndex != 0) return std::nullopt;
    // This constructor copies the bytes, so the result does not depend on how long the registry
    // keeps its buffer.
    return QByteArray(reinterpret_cast<const char*>(face->bytes), static_cast<qsizetype>(face->size));
}

}  // namespace OrgFonts

// MARK: Specimen

SpecimenText::SpecimenText(const QString& text, Style fallback, QWidget* parent)
    : QWidget(parent), text_(text), fallback_(fallback) {
    // The width may grow with the layout while the height stays at the size hint, which follows
    // the font.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Specimens sit inside clickable family rows; letting mouse events through keeps a click on
    // the text a click on the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SpecimenText::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    // The size hint is computed from the text, so the layout has to ask for it again before the
    // repaint is enough.
    updateGeometry();
    update();
}

// Accepts an invalid font too: the text then goes back to the fallback style, in both measuring
// and painting.
void SpecimenText::setRawFont(const QRawFont& font) {
    font_ = font;
    updateGeometry();
    update();
}

// Measures the way paintEvent draws: one glyph per mapped character, advances summed without
// shaping or kerning. Advances of 40.2 in total give ceil 41 plus 1, so 42; an ascent of 14.3 and
// descent of 4.1 give ceil(18.4) plus 2, so 21.
QSize SpecimenText::sizeHint() const {
    if (font_.isValid()) {
        const auto glyphs = font_.glyphIndexesForString(text_);
        qreal width = 0;
        for (const QPointF& advance : font_.advancesForGlyphIndexes(glyphs)) width += advance.x();
        return {static_cast<int>(std::ceil(width)) + 1,
                static_cast<int>(std::ceil(font_.ascent() + font_.descent())) + 2};
    }
    const QFontMetrics metrics(BrevantoTokens::Typography::font(fallback_));
    return {metrics.horizontalAdvance(text_) + 1, metrics.height()};
}

// A minimum width of zero lets a layout squeeze the text below its full length; paintEvent then
// shortens it with an ellipsis.
QSize SpecimenText::minimumSizeHint() const { return {0, sizeHint().height()}; }

// Paints along one of two paths. Without a valid raw font QPainter elides and draws the text in
// the fallback style; with one, the glyphs are cut and placed by hand, because a QRawFont cannot
// be set as the painter's font.
void SpecimenText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Colors::fg.color());
    if (!font_.isValid()) {
        painter.setFont(BrevantoTokens::Typography::font(fallback_));
        const QString shown = painter.fontMetrics().elidedText(text_, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        return;
    }
    QList<quint32> glyphs = font_.glyphIndexesForString(text_);
    QList<QPointF> advances = font_.advancesForGlyphIndexes(glyphs);
    qreal total = 0;
    for (const QPointF& advance : advances) total += advance.x();
    if (total > width()) {
        // Cut at the end and close with an ellipsis (three dots where the face has no ellipsis glyph).
        QList<quint32> ellipsis = font_.glyphIndexesForString(QStringLiteral("…"));
        // Glyph index 0 is the face's "missing glyph", so it counts as having no ellipsis.
        if (ellipsis.isEmpty() || ellipsis.front() == 0) ellipsis = font_.glyphIndexesForString(QStringLiteral("..."));
        const QList<QPointF> ellipsisAdvances = font_.advancesForGlyphIndexes(ellipsis);
        qreal ellipsisWidth = 0;
        for (const QPointF& advance : ellipsisAdvances) ellipsisWidth += advance.x();
        // Drops glyphs from the end until the rest and the ellipsis fit. At width 100, with a
        // total of 130 and an ellipsis of 10, glyphs go until the total is at most 90. When even
        // the ellipsis is too wide, the loop stops on the empty list and the ellipsis is drawn
        // alone.
        while (!glyphs.isEmpty() && total + ellipsisWidth > width()) {
            // Glyphs and advances must shrink together: the positions below are built from the
            // advances, and a glyph run pairs glyphs with positions by index.
            total -= advances.takeLast().x();
            glyphs.removeLast();
        }
        glyphs += ellipsis;
        advances += ellipsisAdvances;
    }
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    qreal x = 0;
    // Each glyph starts where the advances before it end: advances 10, 12 and 8 give x 0, 10 and
    // 22. The y of 0 lies on the baseline.
    for (const QPointF& advance : advances) {
        positions.append(QPointF(x, 0));
        x += advance.x();
    }
    QGlyphRun run;
    run.setRawFont(font_);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    const qreal lineHeight = font_.ascent() + font_.descent();
    // The run is placed by its baseline, not its top. In a height of 30, with ascent 15 and
    // descent 5, the line starts at 5 and the baseline lies at 20.
    painter.drawGlyphRun(QPointF(0, (height() - lineHeight) / 2 + font_.ascent()), run);
}

// MARK: Variants sheet

namespace {
// Shared by the look-up in resolveFaces and the rows in refreshFaces, so that a variant's stored
// face is found again under the same key.
OrgFonts::FaceRequest requestOf(const std::string& family, const NativeFontVariant& variant) {
    return {family, static_cast<double>(variant.weight), variant.style};
}
}  // namespace

// Takes its own copy of the family, which setFamily replaces after a reload, but keeps a reference
// to the section for fonts and deletes. The sheet must therefore not outlive the section.
FontFamilyVariantsSheet::FontFamilyVariantsSheet(OrgFontsSection& section, NativeFontFamily family, QWidget* parent)
    : QDialog(parent), section_(section), family_(std::move(family)) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QString::fromStdString(family_.family));
    setObjectName(QStringLiteral("fontFamilyVariantsSheet"));
    setAccessibleName(QStringLiteral("Varianten van ") + QString::fromStdString(family_.family));
    applyBrevantoScreenBackground(this);

    using layout::Bind, layout::Column, layout::Gap, layout::Margins, layout::Row, layout::Stretch,
        layout::Stretched;
    header_ = new SpecimenText(QString::fromStdString(family_.family), Style::title);
    header_->setAccessibleName(QString::fromStdString(family_.family));
    count_ = new TokenLabel(QString(), Style::caption, Colors::fgMuted);
    missing_ = wrappedLabel(OrgFonts::kNotOnDevice, Style::caption, Colors::dangerFg, nullptr);
    missing_->setContentsMargins(Spacing::xs, Spacing::none, Spacing::xs, Spacing::none);
    sampleField_ = new BrevantoTextField(QStringLiteral("Voorbeeldtekst"), sample_, OrgFonts::kSampleText,
                                         std::nullopt, std::nullopt);
    sampleField_->setObjectName(QStringLiteral("fontSampleField"));
    sampleField_->input()->setAccessibleName(QStringLiteral("Voorbeeldtekst"));
    // Typing changes only the specimens of the rows; the header goes on showing the family name.
    // sample_ keeps the text as typed, and trimming happens only for display, so spaces in the
    // field are not taken away while typing.
    connect(sampleField_, &BrevantoTextField::textChanged, this, [this](const QString& text) {
        sample_ = text;
        const QString shown = OrgFonts::specimenSample(sample_);
        for (auto& row : variantRows_) row.specimen->setText(shown);
    });
    auto* content = new QWidget;
    Column{
        Gap(Spacing::md),
        Column{Gap(Spacing::xxs), header_, count_},
        missing_,
        sampleField_,
        Column{Bind(&rowsHost_)},
        Stretch,
    }.attachTo(content);

    auto* scaffold = new SettingsDetailScaffold(QString::fromStdString(family_.family), 640, false,
                                                SettingsDetailLayout::scrolling, content, nullptr);
    done_ = new BrevantoButton(QStringLiteral("Klaar"), ButtonTreatment::primaryCompact);
    done_->setObjectName(QStringLiteral("fontSheetDone"));
    done_->setAccessibleName(QStringLiteral("Klaar"));
    connect(done_, &QAbstractButton::clicked, this, &QDialog::accept);
    Column{
        Row{Margins(Spacing::lg, Spacing::smd, Spacing::lg, Spacing::none), Stretch, done_},
        Stretched(scaffold),
    }.attachTo(this);
    fitSheetToScreen(this, QSize(420, 320), QSize(480, 420), parent);
    // Comes last because it fills the header, the count, the warning and rowsHost_, which all have
    // to exist by now.
    showVariants();
}

QAbstractButton* FontFamilyVariantsSheet::doneButton() const { return done_; }

// Called by the section after a reload. The typed sample and the mark of a running delete stay,
// and showVariants keeps the rows when the list of ids is unchanged.
void FontFamilyVariantsSheet::setFamily(NativeFontFamily family) {
    family_ = std::move(family);
    showVariants();
}

void FontFamilyVariantsSheet::setSample(const QString& sample) {
    sampleField_->setText(sample);
    // Stores the sample and updates the rows here as well, so the result does not depend on
    // whether setting the field reports a change.
    sample_ = sample;
    const QString shown = OrgFonts::specimenSample(sample_);
    for (auto& row : variantRows_) row.specimen->setText(shown);
}

// isHidden() reports the label's own flag, so the answer also holds while the sheet itself is not
// on screen.
bool FontFamilyVariantsSheet::showsMissingWarning() const { return !missing_->isHidden(); }

QList<SpecimenText*> FontFamilyVariantsSheet::specimens() const {
    QList<SpecimenText*> out;
    for (const auto& row : variantRows_) out.append(row.specimen);
    return out;
}

// Marks the variant, which swaps its button for a spinner, and leaves the request and the reload
// to the section. A second call for the marked variant does nothing. One id is marked at a time,
// so a delete of another variant moves the mark.
void FontFamilyVariantsSheet::deleteVariant(const std::string& variantId) {
    if (deletingId_ == variantId) return;
    deletingId_ = variantId;
    showVariants();
    // The sheet can be closed and destroyed before the answer comes, so the callback must not hold
    // a plain this.
    QPointer<FontFamilyVariantsSheet> self(this);
    section_.deleteVariant(variantId, [self, variantId] {
        if (!self) return;
        // Clears the mark only if it still names this variant; by now it may belong to a later
        // delete.
        if (self->deletingId_ == variantId) self->deletingId_.reset();
        self->showVariants();
    });
}

// Takes the fonts from the section again without rebuilding rows; the section calls it when new
// faces are in. The preview face decides the warning: no valid font for the header means the
// family is reported as not on this device.
void FontFamilyVariantsSheet::refreshFaces() {
    const QRawFont headerFont = section_.rawFont(OrgFonts::previewRequest(family_), 24);
    header_->setRawFont(headerFont);
    missing_->setVisible(!headerFont.isValid());
    for (auto& row : variantRows_) {
        // Matched by id and not by index, because the rows are in sorted order while
        // family_.variants keeps the order of the server.
        const auto found = std::find_if(family_.variants.begin(), family_.variants.end(),
                                        [&](const NativeFontVariant& v) { return v.id == row.id; });
        if (found != family_.variants.end()) {
            row.specimen->setRawFont(section_.rawFont(requestOf(family_.family, *found), 28));
        }
    }
}

// Builds the frame of a row with empty texts; showVariants fills in the texts, the visibility and
// the specimen. Only the id is fixed here.
FontFamilyVariantsSheet::VariantRow FontFamilyVariantsSheet::makeVariantRow(const std::string& id) {
    using layout::Column, layout::Aligned, layout::Gap, layout::Margins, layout::Row, layout::Stretch;
    VariantRow made;
    made.id = id;
    made.widget = new QWidget;
    made.widget->setMinimumHeight(settingsRowMinHeight);
    made.title = new TokenLabel(QString(), Style::bodyMd, Colors::fg);
    // Names come from font data, so they are shown literally instead of being read as rich text.
    made.title->setTextFormat(Qt::PlainText);
    made.subfamily = new TokenLabel(QString(), Style::caption, Colors::fgMuted);
    made.subfamily->setTextFormat(Qt::PlainText);
    auto* spinner = new ActivitySpinner(14);
    spinner->setAccessibleName(QStringLiteral("Variant wordt verwijderd"));
    made.spinner = spinner;
    auto* remove = new PlainButton(Spacing::none);
    remove->add(new TokenIconView(BrevantoIcon::trash, 15, Colors::dangerFg));
    remove->setAccessibleName(QStringLiteral("Verwijder variant"));
    remove->setObjectName(QStringLiteral("deleteVariant-") + QString::fromStdString(id));
    remove->setCursor(Qt::PointingHandCursor);
    // The id is captured by value: the row's button stays tied to its variant even after family_
    // has been replaced.
    connect(remove, &QAbstractButton::clicked, this, [this, id] { deleteVariant(id); });
    made.remove = remove;
    made.specimen = new SpecimenText(QString(), Style::title);
    Column{
        Margins(Spacing::listRowH, Spacing::listRowV, Spacing::listRowH, Spacing::listRowV),
        Gap(Spacing::xs),
        Row{
            Gap(Spacing::xs),
            Column{Gap(Spacing::xs), made.title, made.subfamily},
            Stretch,
            Aligned(made.spinner, Qt::AlignVCenter),
            Aligned(made.remove, Qt::AlignVCenter),
        },
        made.specimen,
    }.attachTo(made.widget);
    return made;
}

// Brings the sheet in line with family_, sample_ and deletingId_. It first decides whether the
// rows can stay, then writes the current values into old and new rows alike, and fetches the faces
// last, when the rows are final.
void FontFamilyVariantsSheet::showVariants() {
    count_->setText(OrgFonts::variantCount(family_.variants.size()));
    const auto variants = OrgFonts::sortedVariants(family_.variants);
    // The rows stay while the same variants are listed in the same order, so
    // that focus and scroll stay where they were; other lists get new rows.
    const bool sameRows = rows_ != nullptr && std::equal(variants.begin(), variants.end(), variantRows_.begin(),
                                                         variantRows_.end(), [](const auto& variant, const auto& row) {
                                                             return variant.id == row.id;
                                                         });
    if (!sameRows) {
        if (rows_ != nullptr) {
            rowsHost_->removeWidget(rows_);
            // Deletion waits for the event loop, so a widget whose own signal is still being
            // handled is not destroyed under it.
            rows_->deleteLater();
        }
        // The records hold plain pointers into the old group, so they go at once, before anything
        // can write to widgets that are about to be deleted.
        variantRows_.clear();
        rows_ = new SettingsGroup(false);
        rows_->setObjectName(QStringLiteral("fontVariantRows"));
        for (const auto& variant : variants) {
            variantRows_.push_back(makeVariantRow(variant.id));
            rows_->addRow(variantRows_.back().widget);
        }
        rowsHost_->addWidget(rows_);
    }
    const QString sample = OrgFonts::specimenSample(sample_);
    // Pairing by index holds here: the rows were either just built from this sorted list or
    // compared equal to it id by id.
    for (std::size_t index = 0; index < variants.size(); ++index) {
        const auto& variant = variants[index];
        auto& row = variantRows_[index];
        const QString label = OrgFonts::variantLabel(variant);
        // A weight of 600 in italic reads "SemiBold Italic · 600".
        row.title->setText(label + QStringLiteral(" · ") + QString::number(variant.weight));
        // An empty subfamily name counts as none, so the row shows no blank line for it.
        const bool hasSubfamily = variant.subfamilyName && !variant.subfamilyName->empty();
        row.subfamily->setText(hasSubfamily ? QString::fromStdString(*variant.subfamilyName) : QString());
        row.subfamily->setVisible(hasSubfamily);
        // Without a running delete the optional is empty and equals no id, so every row shows its
        // button.
        const bool deleting = deletingId_ == variant.id;
        row.spinner->setVisible(deleting);
        row.remove->setVisible(!deleting);
        row.specimen->setText(sample);
        row.specimen->setAccessibleName(QStringLiteral("Voorbeeld ") + label);
    }
    header_->setText(QString::fromStdString(family_.family));
    refreshFaces();
}

// MARK: Section

namespace {
struct UploadAnswer {
    std::optional<QString> error;  // none: stored
};

// Reads a font file (never more than the limit and one byte) and uploads it.
UploadAnswer readAndUpload(const SyncAPIClient& client, SessionWork session, const QString& path, std::stop_token stop) {
    // Runs on a worker and reports failure as text to show, so that the run can go on with the
    // next file.
    const QFileInfo info(path);
    // The size decides before anything is read.
    if (!info.isFile() || !info.isReadable() || info.size() > OrgFonts::kMaxFileBytes) {
        return {OrgFonts::kUploadFailed};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {OrgFonts::kUploadFailed};
    // The extra byte separates the two cases: a file of exactly the limit returns kMaxFileBytes
    // bytes and passes, a longer one returns one more and is refused.
    const QByteArray bytes = file.read(OrgFonts::kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > OrgFonts::kMaxFileBytes) {
        return {OrgFonts::kUploadFailed};  // unreadable, or grown past the limit since the check
    }
    try {
        (void)client.orgSettings().uploadFont(session, bytes.toStdString(), info.fileName().toStdString(), stop);
        return {};
    } catch (...) {
        // The server's own refusal text when it gives one.
        return {SettingsCalls::failureText(std::current_exception(), OrgFonts::kUploadFailed)};
    }
}
}  // namespace

OrgFontsSection::OrgFontsSection(SettingsEnvironment& environment, OntwerpStijlModel& pane, QWidget* parent)
    : QWidget(parent), environment_(environment), pane_(pane) {
    using layout::Aligned, layout::Bind, layout::Column, layout::Gap, layout::Row, layout::Stretch;
    setObjectName(QStringLiteral("orgFontsSection"));
    upload_ = new BrevantoButton(QStringLiteral("Lettertype uploaden"), ButtonTreatment::secondary);
    upload_->setLeadingIcon(BrevantoIcon::plus);
    upload_->setObjectName(QStringLiteral("uploadFontButton"));
    upload_->setAccessibleName(QStringLiteral("Lettertype uploaden"));
    connect(upload_, &QAbstractButton::clicked, this, &OrgFontsSection::choose);
    spinner_ = new ActivitySpinner(14);
    spinner_->setAccessibleName(QStringLiteral("Bezig met uploaden"));
    spinner_->hide();
    progress_ = new TokenLabel(QString(), Style::caption, Colors::fgMuted);
    progress_->setTextFormat(Qt::PlainText);
    progress_->setObjectName(QStringLiteral("fontUploadProgress"));
    progress_->hide();
    auto* hint = wrappedLabel(QStringLiteral(".ttf of .otf, max 2 MB per bestand. ") +
                                  QString::fromUtf8(FontProfileTexts::familyGroupingHint.data(),
                                                    static_cast<qsizetype>(FontProfileTexts::familyGroupingHint.size())),
                              Style::caption, Colors::fgMuted, nullptr);
    hint->setContentsMargins(Spacing::xs, Spacing::none, Spacing::xs, Spacing::none);
    error_ = wrappedLabel(QString(), Style::caption, Colors::dangerFg, nullptr);
    // File names and the server's text end up in this label, so it must not read them as markup.
    error_->setTextFormat(Qt::PlainText);
    error_->setObjectName(QStringLiteral("fontError"));
    error_->setContentsMargins(Spacing::xs, Spacing::none, Spacing::xs, Spacing::none);
    error_->hide();
    Column{
        Gap(Spacing::sm),
        Row{Gap(Spacing::sm), upload_, Aligned(spinner_, Qt::AlignVCenter), progress_, Stretch},
        hint,
        error_,
        Column{Bind(&listHost_)},
    }.attachTo(this);

    connect(&pane_, &OntwerpStijlModel::changed, this, &OrgFontsSection::refresh);
    // The status callback is optional; when it is there, each change of it re-evaluates which
    // actions are allowed.
    if (environment_.onSyncStatusChanged) environment_.onSyncStatusChanged(this, [this] { refresh(); });
    // Builds the first content from what families_ holds now. The constructor starts no load;
    // fonts are fetched only once loadFonts is called.
    showFamilies();
    refresh();
}

OrgFontsSection::~OrgFontsSection() {
    // Loads and face look-ups run on work_ and stop here. An upload run given to the environment's
    // own workers is not cancelled by this.
    work_.cancelAll();
    delete sheet_.data();  // it belongs to the window but draws from this section
}

QAbstractButton* OrgFontsSection::uploadButton() const { return upload_; }

QAbstractButton* OrgFontsSection::familyButton(const std::string& family) const {
    for (const auto& row : familyRows_)
        if (row.family == family) return row.button;
    return nullptr;
}

SpecimenText* OrgFontsSection::familySpecimen(const std::string& family) const {
    for (const auto& row : familyRows_)
        if (row.family == family) return row.title;
    return nullptr;
}

// Without a callback the section counts as online.
bool OrgFontsSection::isOffline() const { return environment_.isOffline && environment_.isOffline(); }
// While the pane is saving, uploading and opening a family are held back as if offline.
bool OrgFontsSection::isBlocked() const { return isOffline() || pane_.isSaving(); }

// Only reads faces_ and never starts a look-up, so it is cheap enough for each row. An unknown key
// gives an invalid QRawFont, which SpecimenText answers with its fallback style.
QRawFont OrgFontsSection::rawFont(const OrgFonts::FaceRequest& request, qreal pixelSize) const {
    const auto found = faces_.find(request.key());
    if (found == faces_.end()) return {};
    QRawFont font(found->second, pixelSize);
    return font;
}

// Does not ask about the connection: uploadFonts checks it when the files have been chosen and
// then shows a message.
void OrgFontsSection::choose() {
    if (environment_.fileDialogs == nullptr || uploading_) return;
    environment_.fileDialogs->openFiles(this, QStringLiteral("Lettertypen kiezen"), OrgFonts::importFilters(),
                                        [this](const QStringList& paths) { uploadFonts(paths); });
}

void OrgFontsSection::uploadFonts(const QStringList& paths) {
    if (uploading_) return;
    // The outcome of the previous run goes first, so an empty choice also clears an old error from
    // the screen.
    fontError_.reset();
    lastRun_.clear();
    if (paths.isEmpty()) return refresh();
    if (isOffline()) {
        fontError_ = OrgFonts::kUploadOffline;
        return refresh();
    }
    // Two states with different ends: uploading_ lasts until the reload after the run is done and
    // blocks a second run, while run_ lasts only as long as files are being sent.
    uploading_ = true;
    run_ = Run{paths, 0};
    showProgress();
    startUploads(paths);
}

// Shows the file now being sent, such as "2 van 3 · a.ttf" when next is 1. After the last file
// next equals the number of paths and the text is left as it was, until finishUploads hides it.
void OrgFontsSection::showProgress() {
    if (!run_ || run_->next >= run_->paths.size()) return;
    const QString path = run_->paths.at(run_->next);
    // The file name is filled in last: a "%1" inside it would otherwise be replaced by a later
    // arg().
    progress_->setText(QStringLiteral("%1 van %2 · %3")
                           .arg(run_->next + 1)
                           .arg(run_->paths.size())
                           .arg(QFileInfo(path).fileName()));
    refresh();
}

// The whole run is one job on the session's workers: the files after the
// current one still go when the pane has gone, and what failed then is told.
void OrgFontsSection::startUploads(const QStringList& paths) {
    QPointer<QObject> pane(this);
    QPointer<OrgFontsSection> self(this);
    auto notice = environment_.reportNotice;
    // With the section alive the failures have already been shown file by file, so it only closes
    // the run. Otherwise one notice names all refused files, with the reason of the last.
    const auto finished = [self, notice](const QStringList& failed, const QString& lastError) {
        if (self) return self->finishUploads();
        if (!failed.isEmpty() && notice)
            notice(QStringLiteral("Niet geüpload: %1. %2").arg(failed.join(QStringLiteral(", ")), lastError));
    };
    // The application is the receiver, so the completion still arrives when the section is gone.
    // Without workers from the environment the run falls back to work_ and is then cancelled with
    // the section.
    runSessionApiCall(
        environment_.work ? *environment_.work : work_, QCoreApplication::instance(), clientFrom(environment_.client),
        [paths, pane, self, finished](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            QStringList failed;
            QString lastError;
            for (const QString& path : paths) {
                if (stop.stop_requested()) return false;
                std::optional<QString> error;
                try {
                    error = readAndUpload(client, session, path, stop).error;
                } catch (...) {
                    // One file's failure becomes its result and does not end the loop.
                    error = OrgFonts::kUploadFailed;
                }
                // Checked again after the upload: a request broken off by the stop must not be
                // reported as a refused file.
                if (stop.stop_requested()) return false;
                if (error) {
                    failed << QFileInfo(path).fileName();
                    lastError = *error;
                }
                // Reported per file, so that the progress moves on while the run continues. The
                // values are captured by copy, since the loop variables are gone or changed when
                // this executes.
                postToReceiver(pane, [self, path, error] {
                    if (self) self->fileUploaded(path, error);
                });
            }
            // Goes to the application and not to the pane, because the notice is needed precisely
            // when the pane no longer exists.
            postToReceiver(QPointer<QObject>(QCoreApplication::instance()),
                           [finished, failed, lastError] { finished(failed, lastError); });
            return true;
        },
        [self, paths, finished](std::optional<bool> ran, std::exception_ptr) {
            // Any value, false included, means the job itself ran. Only without one are the files
            // reported from here, each as failed, before the run is closed.
            if (ran) return;
            // Signed out before the run started: none of the files went.
            QStringList names;
            for (const QString& path : paths) {
                names << QFileInfo(path).fileName();
                if (self) self->fileUploaded(path, OrgFonts::kUploadFailed);
            }
            finished(names, OrgFonts::kUploadFailed);
        });
}

void OrgFontsSection::fileUploaded(const QString& path, const std::optional<QString>& error) {
    // Answers that arrive after the run was closed are ignored.
    if (!run_) return;
    lastRun_.push_back({QFileInfo(path).fileName(), error});
    if (error) fontError_ = error;  // a later failure replaces an earlier one; a success keeps it
    // Moves to the next file before the text is renewed; showProgress reads the path at this
    // index.
    ++run_->next;
    showProgress();
}

// Ends the sending but not yet the busy state: the progress text goes at once, while the spinner
// and the disabled button stay until the new list and its faces are in.
void OrgFontsSection::finishUploads() {
    run_.reset();
    refresh();
    QPointer<OrgFontsSection> self(this);
    loadFonts([self] {
        if (!self) return;
        self->uploading_ = false;
        self->refresh();
    });
}

// Fetches the families and then goes through finishLoad and resolveFaces; done is called at the
// end of that chain. A failed or outdated answer still continues down the chain, so a caller
// waiting on done is not left hanging by it.
void OrgFontsSection::loadFonts(std::function<void()> done) {
    // The number is taken when the load starts. If load 2 answers before load 1, appliedSequence_
    // is 2 and the answer of load 1 is dropped, since 1 > 2 is false.
    const std::uint64_t sequence = loadSequence_.next();
    SettingsCalls::run<std::vector<NativeFontFamily>>(
        work_, this, environment_.client,
        [](const SyncAPIClient& api, std::stop_token stop) { return api.orgSettings().fetchFonts(stop); },
        [this, sequence, done = std::move(done)](std::optional<std::vector<NativeFontFamily>> families,
                                                 std::exception_ptr) mutable {
            // A failed load keeps the list; an older answer never replaces a newer one.
            if (families && sequence > appliedSequence_) {
                appliedSequence_ = sequence;
                families_ = std::move(*families);
                showFamilies();
                if (sheet_) {
                    const auto found = std::find_if(families_.begin(), families_.end(), [&](const NativeFontFamily& f) {
                        return f.family == sheet_->family().family;
                    });
                    // An open sheet gets the new version of its family. A family that is no longer
                    // listed leaves the sheet as it is here; afterDelete is what closes it.
                    if (found != families_.end()) sheet_->setFamily(*found);
                }
                emit changed();
            }
            finishLoad(sequence, std::move(done));
        });
}

// Settles the organization id, syncs its fonts, and only then looks up the faces, so that the
// look-up comes after the files the sync brings. The id comes from the pane's loaded row, or else
// from the stored one; without an id or a sync callback the sync is skipped.
void OrgFontsSection::finishLoad(std::uint64_t sequence, std::function<void()> done) {
    const auto& original = pane_.original();
    const std::string fromRow = original ? original->organizationId : std::string();
    // Moves done onward, so it may run only once; each of the three paths below calls it a single
    // time.
    auto synced = [this, sequence, done = std::move(done)](const std::string& organizationId) mutable {
        if (organizationId.empty() || !environment_.syncOrgFonts) return resolveFaces(sequence, std::move(done));
        QPointer<OrgFontsSection> self(this);
        environment_.syncOrgFonts(organizationId, this, [self, sequence, done = std::move(done)]() mutable {
            if (self) self->resolveFaces(sequence, std::move(done));
        });
    };
    if (!fromRow.empty()) return synced(fromRow);
    if (!environment_.storedOrganizationId) return synced({});
    // The stored id is read on a worker. Both a missing id and a failed read arrive as an empty
    // string, which leads straight to the look-up.
    runInBackground(
        work_, this, [read = environment_.storedOrganizationId](std::stop_token) { return read().value_or(""); },
        [synced = std::move(synced)](std::optional<std::string> organizationId, std::exception_ptr) mutable {
            synced(organizationId.value_or(""));
        });
}

// Collects the requests here from the current families_ and hands the worker a copy, so the worker
// never reads members of this widget.
void OrgFontsSection::resolveFaces(std::uint64_t sequence, std::function<void()> done) {
    std::vector<OrgFonts::FaceRequest> requests;
    for (const auto& family : families_) {
        // Usually the same key as one of the variants, but a family without variants has only this
        // request.
        requests.push_back(OrgFonts::previewRequest(family));
        for (const auto& variant : family.variants) requests.push_back(requestOf(family.family, variant));
    }
    // The registry's look-up may open files: on a worker.
    runInBackground(
        work_, this,
        [requests](std::stop_token stop) {
            std::map<std::string, QByteArray> faces;
            std::map<std::string, std::optional<QByteArray>> byKey;
            for (const auto& request : requests) {
                if (stop.stop_requested()) break;
                const std::string key = request.key();
                // Misses are remembered as well, as an empty optional, so each distinct face is
                // looked up once. Only hits go into the result.
                if (byKey.contains(key)) continue;
                byKey[key] = OrgFonts::resolvedFaceData(request);
                if (byKey[key]) faces.emplace(key, *byKey[key]);
            }
            return faces;
        },
        [this, sequence, done = std::move(done)](std::optional<std::map<std::string, QByteArray>> faces,
                                                 std::exception_ptr) {
            // Faces looked up for an older list never replace those of a newer one.
            if (faces && sequence > facesSequence_) {
                facesSequence_ = sequence;
                // Data that Qt cannot open is no face of this device.
                for (auto it = faces->begin(); it != faces->end();) {
                    // erase() returns the following entry, so the loop header has no step of its
                    // own. The size of 12 serves only to open the data; rawFont opens it again at
                    // the size that is drawn.
                    it = QRawFont(it->second, 12).isValid() ? std::next(it) : faces->erase(it);
                }
                faces_ = std::move(*faces);
                // The names are unchanged, so the rows normally stay and only take their new
                // faces.
                showFamilies();
                if (sheet_) sheet_->refreshFaces();
            }
            // Counts every look-up that reports back, also when its result was missing or
            // outdated.
            ++loadsFinished_;
            emit changed();
            if (done) done();
        });
}

// On success the list is loaded again before done is called, so the sheet keeps its spinner until
// the variant has left the list. On failure done follows at once, with the error shown in the
// section.
void OrgFontsSection::deleteVariant(const std::string& variantId, std::function<void()> done) {
    // A change: on the session's workers, so that leaving the pane does not
    // cancel it; its failure is told once the pane has gone.
    runSessionApiCall(
        environment_.work, work_, this, clientFrom(environment_.client),
        [variantId](const SyncAPIClient& api, SessionWork session, std::stop_token stop) {
            api.orgSettings().deleteFont(session, variantId, stop);
            return true;
        },
        [this, done = std::move(done)](std::optional<bool> deleted, std::exception_ptr) mutable {
            if (!deleted) {
                // refresh() prefers the lines of the last upload run over fontError_; left in
                // place, they would hide this message.
                lastRun_.clear();
                fontError_ = OrgFonts::kDeleteFailed;  // the sheet stays open
                refresh();
                if (done) done();
                return;
            }
            loadFonts([self = QPointer<OrgFontsSection>(this), done = std::move(done)] {
                if (self) self->afterDelete();
                // Called even when the section has gone; the callback has to check its own target.
                if (done) done();
            });
        },
        // The fonts are the server's: nothing to sync; a failure becomes a notice.
        landWithoutScreen({}, environment_.reportNotice,
                          [](const std::exception_ptr&) { return OrgFonts::kDeleteFailed; }));
}

// Looks the sheet's family up by name, since families_ was replaced by the reload. If the reload
// failed, the old list is still there, the family is found and the sheet stays open.
void OrgFontsSection::afterDelete() {
    if (!sheet_) return;
    const std::string name = sheet_->family().family;
    const auto found = std::find_if(families_.begin(), families_.end(),
                                    [&](const NativeFontFamily& family) { return family.family == name; });
    if (found == families_.end()) {
        sheet_->close();  // its last variant went
        return;
    }
    sheet_->setFamily(*found);
}

void OrgFontsSection::openFamily(const std::string& family) {
    const auto found = std::find_if(families_.begin(), families_.end(),
                                    [&](const NativeFontFamily& f) { return f.family == family; });
    // The button may have been enabled when it was clicked, so the blocked state is checked again
    // here, together with whether the family still exists.
    if (found == families_.end() || isBlocked()) return;
    // An earlier sheet closes first, so sheet_ refers to the one that is open.
    if (sheet_) sheet_->close();
    // The window is the parent, so the sheet is modal over the whole window and not just this
    // section.
    auto* sheet = new FontFamilyVariantsSheet(*this, *found, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = sheet;
    sheet->open();
}

// Builds a row with its fixed parts; showFamilies sets the count, the faces and the accessible
// name on each pass.
OrgFontsSection::FamilyRow OrgFontsSection::makeFamilyRow(const std::string& family) {
    const QString name = QString::fromStdString(family);
    FamilyRow made;
    made.family = family;
    auto* button = new PlainButton(Spacing::md);
    button->setObjectName(QStringLiteral("fontFamily-") + name);
    button->setCursor(Qt::PointingHandCursor);
    button->row()->setContentsMargins(Spacing::listRowH, Spacing::listRowV, Spacing::listRowH, Spacing::listRowV);
    button->setMinimumHeight(settingsRowMinHeight);
    made.sample = new SpecimenText(QStringLiteral("Aa"), Style::subtitle);
    // A fixed policy makes the width set by showFamilies final, while the title takes the
    // remaining space.
    made.sample->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->add(made.sample);
    made.title = new SpecimenText(name, Style::bodyMd);
    button->add(made.title, 1);
    made.count = new TokenLabel(QString(), Style::caption, Colors::fgMuted);
    button->add(made.count);
    button->add(new TokenIconView(BrevantoIcon::chevronRight, 13, Colors::fgMuted));
    connect(button, &QAbstractButton::clicked, this, [this, family] { openFamily(family); });
    made.button = button;
    return made;
}

void OrgFontsSection::showFamilies() {
    // The rows stay while the same families are listed in the same order (a
    // reload, faces found): they take the new values, and focus and scroll
    // stay put. Another list is laid out anew.
    const bool sameRows = list_ != nullptr && std::equal(families_.begin(), families_.end(), familyRows_.begin(),
                                                         familyRows_.end(), [](const auto& family, const auto& row) {
                                                             return family.family == row.family;
                                                         });
    // An empty list has no list_ and so cannot count as sameRows; this keeps an empty state that
    // already stands from being rebuilt on each reload.
    const bool sameEmpty = families_.empty() && empty_ != nullptr;
    if (!sameRows && !sameEmpty) {
        familyRows_.clear();
        for (QWidget* old : {empty_, static_cast<QWidget*>(list_)}) {
            if (old == nullptr) continue;
            listHost_->removeWidget(old);
            old->deleteLater();
        }
        // The old widgets die later, so the pointers are cleared now: the next call decides by
        // them what is on screen.
        empty_ = nullptr;
        list_ = nullptr;
        if (families_.empty()) {
            // The action shows only while uploading is possible (refresh).
            auto* empty = new EmptyState(
                QStringLiteral("Geen lettertypen geüpload"), BrevantoIcon::palette,
                QStringLiteral("Upload een .ttf- of .otf-bestand om een eigen lettertype te gebruiken in de "
                               "template-editor."),
                QStringLiteral("Lettertype uploaden"));
            empty->setObjectName(QStringLiteral("fontsEmptyState"));
            connect(empty, &EmptyState::actionTriggered, this, &OrgFontsSection::choose);
            empty_ = empty;
            listHost_->addWidget(empty);
        } else {
            list_ = new SettingsGroup(false);
            list_->setObjectName(QStringLiteral("fontFamilies"));
            for (const auto& family : families_) {
                familyRows_.push_back(makeFamilyRow(family.family));
                list_->addRow(familyRows_.back().button);
            }
            listHost_->addWidget(list_);
        }
        // Made again: Tab reaches the new rows where they stand, after what holds them.
        // (The upload button stands above them.)
        QWidget* made = list_ != nullptr ? static_cast<QWidget*>(list_) : empty_;
        if (made != nullptr) ui::chainAfter(upload_, ui::tabControlsOf(made));
    }
    // familyRows_ and families_ match by index here, both after a rebuild and when the names
    // compared equal. With no families the loop does nothing.
    for (std::size_t index = 0; index < familyRows_.size(); ++index) {
        const auto& family = families_[index];
        auto& row = familyRows_[index];
        const QString count = OrgFonts::variantCount(family.variants.size());
        row.button->setAccessibleName(QString::fromStdString(family.family) + QStringLiteral(", ") + count);
        row.count->setText(count);
        const auto preview = OrgFonts::previewRequest(family);
        row.sample->setRawFont(rawFont(preview, 18));
        // Read after the face is set, because the hint depends on it. A hint of 21 becomes 28 so
        // that titles line up behind narrow samples; a hint of 35 stays 35.
        row.sample->setFixedWidth(std::max(28, row.sample->sizeHint().width()));
        row.title->setRawFont(rawFont(preview, 15));
    }
    // New rows start out enabled, so they still have to take on the blocked state.
    refresh();
}

// Derives all buttons, progress and messages from the current state and changes none of it, so it
// can be called after any change and as often as needed.
void OrgFontsSection::refresh() {
    const bool blocked = isBlocked();
    upload_->setEnabled(!blocked && !uploading_);
    upload_->setText(uploading_ ? QStringLiteral("Uploaden…") : QStringLiteral("Lettertype uploaden"));
    upload_->setLeadingIcon(uploading_ ? std::nullopt : std::optional<BrevantoIcon>(BrevantoIcon::plus));
    spinner_->setVisible(uploading_);
    // While the list reloads after a run, uploading_ is still true but run_ is gone: the spinner
    // turns without a file name.
    progress_->setVisible(uploading_ && run_.has_value());
    // After a run of several files, each refused file with its reason; otherwise the one message.
    QStringList lines;
    // Counts finished files, not failures. Of three files with the second refused, the text is
    // "b.ttf: " and its reason; for a single file the bare reason is enough.
    if (lastRun_.size() > 1) {
        for (const auto& outcome : lastRun_)
            if (outcome.error) lines << outcome.fileName + QStringLiteral(": ") + *outcome.error;
    }
    // Also the way for messages without a run, such as being offline or a failed delete.
    if (lines.isEmpty() && fontError_) lines << *fontError_;
    error_->setText(lines.join(QLatin1Char('\n')));
    error_->setVisible(!lines.isEmpty());
    for (const auto& row : familyRows_) row.button->setEnabled(!blocked);
    // The cast gives null when no empty state is shown, and the whole step is then skipped.
    if (auto* empty = qobject_cast<EmptyState*>(empty_); empty != nullptr && empty->actionButton() != nullptr) {
        empty->actionButton()->setVisible(!blocked);
    }
}

}  // namespace brevanto
