/*
 * Shows a laid-out document as a scrolled column of page sheets whose blocks can be selected and
 * edited in place. setDocument gives each page to a view, relayout sizes the views, the size sets
 * the scale, and the paint rasterises a page through cairo when its key has changed. An overlay
 * per page turns clicks into changes of one CanvasSelection shared by the pages, whose changed
 * signal makes the overlays keep, open or close editors. A closing text editor commits once; that
 * commit may call back into the canvas, so blocks are copied and the editor map is swapped first.
 */
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"

#include <cairo.h>

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Layout/PageDrawing.hpp"
#include "Layout/TextWrapping.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/TabChain.hpp"
#include "Screens/Invoices/PageEditorTabStops.hpp"
#include "UI/Theme.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;

namespace {

// NaN and infinity become 0 as well, so that a broken size reads as "nothing to draw" and does not
// reach a cast to int, which is undefined for such values.
double positiveOrZero(double value) { return std::isfinite(value) && value > 0 ? value : 0; }
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

// The outermost shadow layer grows 8 px past the sheet and the whole shadow lies 2 px lower, so it
// shows 10 px below the sheet and 6 px above it. SheetShadow::reach has to cover the larger of the
// two, or the shadow is cut off.
constexpr double kShadowRadius = 8;
constexpr double kShadowOffsetY = 2;
constexpr double kCornerRadius = 2;

// The scrolled column: the canvas backdrop with the sheets' shadows under them.
class CanvasContent final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The parent paints the shadows because a page view cannot paint outside its own rectangle.
    // The cast leaves out the header, which is also a child of the column.
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        for (QObject* child : children()) {
            auto* page = qobject_cast<CanvasPageView*>(child);
            if (!page || !page->isVisible() || page->geometry().isEmpty()) continue;
            const QRect sheet = page->geometry();
            constexpr int reach = SheetShadow::reach;
            // The sheet is grown by the shadow's reach before the test: a page just outside the
            // exposed strip can still throw its shadow into it.
            if (!event->rect().intersects(sheet.adjusted(-reach, -reach, reach, reach))) continue;
            SheetShadow::paint(painter, sheet, devicePixelRatioF());
        }
    }
};

}  // namespace

// MARK: - Selection

void CanvasSelection::setSelectedBlockId(std::optional<std::string> id) {
    // Setting the value it already has emits nothing, so a listener that writes the selection back
    // does not start a loop. The new value is stored before the signal, so listeners read it
    // already.
    if (selected_ == id) return;
    selected_ = std::move(id);
    emit changed();
}

void CanvasSelection::setEditingBlockId(std::optional<std::string> id) {
    if (editing_ == id) return;
    editing_ = std::move(id);
    emit changed();
}

// MARK: - Drawing and geometry

QImage renderPageImage(const LaidOutPage& page, const DocumentImageMap& images, double scale,
                       const std::optional<std::string>& pageBackgroundColor, double devicePixelRatio) {
    // The page is drawn in device pixels and shown in logical ones. A page 595 wide at scale 1.5
    // and ratio 1.25 is 892.5 logical and 1115.625 device pixels wide, so the surface gets 1116;
    // rounding down would cut off the last column.
    const double ratio = devicePixelRatio > 0 && std::isfinite(devicePixelRatio) ? devicePixelRatio : 1;
    const double width = positiveOrZero(page.width * scale);
    const double height = positiveOrZero(page.height * scale);
    if (width <= 0 || height <= 0) return {};
    const double pixelsWide = std::ceil(width * ratio);
    const double pixelsHigh = std::ceil(height * ratio);
    // Far beyond any screen: refuse rather than ask cairo for gigabytes.
    if (pixelsWide > 16384 || pixelsHigh > 16384) return {};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pixelsWide),
                                                          static_cast<int>(pixelsHigh));
    // cairo reports a failed allocation through the status of the surface it returns, not through
    // null, and that surface has to be destroyed too.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return {};
    }
    cairo_t* context = cairo_create(surface);
    PageDrawingInput input;
    input.page = &page;
    input.images = &images;
    // cairo knows nothing of the ratio here, so the scale carries it: page units go straight to
    // device pixels.
    input.scale = scale * ratio;
    input.pageBackgroundColor = pageBackgroundColor;
    drawPage(context, input);
    cairo_destroy(context);
    // The pixels are read directly below, so drawing that cairo may still hold back has to be
    // flushed first.
    cairo_surface_flush(surface);
    // cairo's ARGB32 is premultiplied, native byte order: Qt's ARGB32_Premultiplied.
    const QImage wrapped(cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                         cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface),
                         QImage::Format_ARGB32_Premultiplied);
    // The wrapping image only borrows the surface's memory. The deep copy must be made before the
    // surface is destroyed, or the result would point at freed pixels.
    QImage image = wrapped.copy();
    cairo_surface_destroy(surface);
    // With the ratio set, drawImage at a point shows the image at its logical size and not
    // enlarged by the ratio.
    image.setDevicePixelRatio(ratio);
    return image;
}

// Never less than 1, also for a container narrower than its two paddings, so that later divisions
// and sizes keep a positive width.
double CanvasGeometry::availableWidth(double containerWidth) {
    const double width = containerWidth - 2 * sidePadding;
    return std::isfinite(width) && width >= 1 ? width : 1;
}

// The stack's height without outer padding: each page's height at the available width, with one
// spacing between neighbours. Two pages of 595 by 842 at width 892.5 give 1263 each, 2526 in all,
// plus one spacing.
double CanvasGeometry::contentHeight(const std::vector<LaidOutPage>& pages, double availableWidth) {
    double total = 0;
    for (const auto& page : pages) {
        if (page.width > 0) total += finiteOrZero(availableWidth * page.height / page.width);
    }
    if (!pages.empty()) total += pageSpacing * static_cast<double>(pages.size() - 1);
    return total;
}

// Logical pixels per page unit: a 595 wide page on a sheet of 892.5 has scale 1.5. A page without
// width gets 0, at which renderPageImage draws nothing.
double CanvasGeometry::pageScale(const LaidOutPage& page, double sheetWidth) {
    return page.width > 0 ? finiteOrZero(sheetWidth / page.width) : 0;
}

QSizeF CanvasGeometry::sheetSize(const LaidOutPage& page, double availableWidth) {
    const double aspect = page.height > 0 ? page.width / page.height : 1;
    // Written as a negated comparison so that NaN is caught too; a page with zero width ends here
    // as an empty sheet.
    if (!(aspect > 0) || !std::isfinite(aspect)) return {0, 0};
    return {availableWidth, availableWidth / aspect};
}

// MARK: - Sheet shadow

void SheetShadow::paintLayers(QPainter& painter, const QRectF& sheet) {
    painter.save();
    painter.setPen(Qt::NoPen);
    const QRectF base = sheet.translated(0, kShadowOffsetY);
    // The blur is imitated with eight stacked rounded rectangles, from 8 px of growth down to 1.
    // Each has an alpha of 0.08 / 8 * 1.6 = 0.016, so the rim shows one faint layer, while next to
    // the sheet all eight overlap to about 12 percent black.
    constexpr int steps = 8;
    QColor colour(0, 0, 0);
    colour.setAlphaF(0.08 / steps * 1.6);
    painter.setBrush(colour);
    for (int i = steps; i >= 1; --i) {
        const double grow = kShadowRadius * i / steps;
        painter.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), kCornerRadius + grow, kCornerRadius + grow);
    }
    painter.restore();
}

namespace {

// The shadow drawn once around a small sheet, at a pixel ratio. Its corners
// are drawn as they are and its sides stretched along a page's: rasterising
// eight antialiased page-sized shapes took several milliseconds a frame.
const QImage& sheetShadowTiles(double devicePixelRatio) {
    constexpr int reach = SheetShadow::reach;
    static QImage image;
    static double madeFor = 0;
    // One image is kept, for the ratio last asked for; a window that moves to a screen with
    // another ratio has it made anew. The statics are not locked, so this belongs on the thread
    // that paints the widgets.
    if (image.isNull() || madeFor != devicePixelRatio) {
        // Two corner tiles, each of the reach plus the corner, with a single pixel between them.
        // That pixel's row and column are what gets stretched along the sides.
        const int side = 2 * reach + 2 * SheetShadow::corner + 1;
        QImage made(static_cast<int>(std::ceil(side * devicePixelRatio)),
                    static_cast<int>(std::ceil(side * devicePixelRatio)), QImage::Format_ARGB32_Premultiplied);
        made.setDevicePixelRatio(devicePixelRatio);
        made.fill(Qt::transparent);
        QPainter painter(&made);
        painter.setRenderHint(QPainter::Antialiasing);
        SheetShadow::paintLayers(painter, QRectF(reach, reach, side - 2 * reach, side - 2 * reach));
        painter.end();
        image = made;
        madeFor = devicePixelRatio;
    }
    return image;
}

}  // namespace

void SheetShadow::paint(QPainter& painter, const QRectF& sheet, double devicePixelRatio) {
    constexpr int edge = reach + corner;  // a corner tile's side
    // A sheet too small for two corners and the middle pixel cannot be put together from tiles, so
    // its layers are drawn directly. Past this check midW and midH are at least 1.
    if (sheet.width() < 2 * corner + 1 || sheet.height() < 2 * corner + 1) {
        paintLayers(painter, sheet);
        return;
    }
    const QImage& tiles = sheetShadowTiles(devicePixelRatio);
    // Has to equal the side used in sheetShadowTiles, 2 * reach + 2 * corner + 1, because the
    // right and bottom tiles are taken from the far end of that image.
    const double side = 2 * edge + 1;
    const double r = devicePixelRatio;
    // A source rectangle counts in the image's own pixels, while the targets are logical, hence
    // the factor r on the source alone.
    const auto source = [r](double x, double y, double w, double h) { return QRectF(x * r, y * r, w * r, h * r); };
    const QRectF outer = sheet.adjusted(-reach, -reach, reach, reach);
    // The outer width less two corner tiles comes down to the sheet's width less 2 * corner. The
    // area in the middle is not drawn at all, since the page itself covers it.
    const double midW = outer.width() - 2 * edge;
    const double midH = outer.height() - 2 * edge;
    const double left = outer.left(), top = outer.top();
    const double right = outer.right() - edge, bottom = outer.bottom() - edge;
    // Corners.
    painter.drawImage(QRectF(left, top, edge, edge), tiles, source(0, 0, edge, edge));
    painter.drawImage(QRectF(right, top, edge, edge), tiles, source(side - edge, 0, edge, edge));
    painter.drawImage(QRectF(left, bottom, edge, edge), tiles, source(0, side - edge, edge, edge));
    painter.drawImage(QRectF(right, bottom, edge, edge), tiles, source(side - edge, side - edge, edge, edge));
    // Sides: the tile's middle column or row, stretched.
    painter.drawImage(QRectF(left + edge, top, midW, edge), tiles, source(edge, 0, 1, edge));
    painter.drawImage(QRectF(left + edge, bottom, midW, edge), tiles, source(edge, side - edge, 1, edge));
    painter.drawImage(QRectF(left, top + edge, edge, midH), tiles, source(0, edge, edge, 1));
    painter.drawImage(QRectF(right, top + edge, edge, midH), tiles, source(side - edge, edge, edge, 1));
}

// MARK: - Canvas

InvoicePreviewCanvas::InvoicePreviewCanvas(QWidget* parent) : QWidget(parent) {
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Sheets are fitted to the viewport's width, so there is nothing to scroll sideways.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // relayout sets the content's size itself; a resizable content widget would be resized by the
    // scroll area instead.
    scroll_->setWidgetResizable(false);
    content_ = new CanvasContent;
    content_->setAutoFillBackground(false);
    scroll_->setWidget(content_);
    ui::layout::Column{scroll_}.attachTo(this);
    // The canvas backdrop behind everything, following the appearance.
    auto paintBackdrop = [this] {
        // A palette holds the colour's value of this moment, so it has to be filled in again
        // whenever the appearance changes.
        for (QWidget* widget : {static_cast<QWidget*>(this), scroll_->viewport(), content_}) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::Window, Colors::bgSunken.color());
            widget->setPalette(palette);
            widget->setAutoFillBackground(true);
        }
    };
    paintBackdrop();
    connect(&ui::Theme::instance(), &ui::Theme::appearanceChanged, this, paintBackdrop);
    scroll_->viewport()->installEventFilter(this);
    releaseHeld_ = new QTimer(this);
    releaseHeld_->setSingleShot(true);
    // An interval of 0 fires once waiting events are handled. Each tick releases one page's
    // editors, which leaves room for input and painting in between.
    releaseHeld_->setInterval(0);
    connect(releaseHeld_, &QTimer::timeout, this, &InvoicePreviewCanvas::releaseNextHeldEditors);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &InvoicePreviewCanvas::releaseEditorsInView);
    setMinimumSize(120, 120);
}

InvoicePreviewCanvas::~InvoicePreviewCanvas() = default;

// Page views receive a pointer to images_, not a copy, so that member has to outlive them and is
// replaced before they are refreshed. Afterwards pages_ is exactly as long as document_.pages,
// which setInteraction and drawing by index rely on.
void InvoicePreviewCanvas::setDocument(LaidOutDocument document, DocumentImageMap images, std::int64_t generation) {
    document_ = std::move(document);
    images_ = std::move(images);
    generation_ = generation;
    // Page views are kept by index, so that each compares its new key with the drawing it has.
    while (pages_.size() > document_.pages.size()) {
        delete pages_.back();
        pages_.pop_back();
    }
    while (pages_.size() < document_.pages.size()) {
        auto* view = new CanvasPageView(content_);
        view->setObjectName(QStringLiteral("page%1").arg(pages_.size()));
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        view->show();
        pages_.push_back(view);
    }
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        pages_[i]->setPage(document_.pages[i], &images_, generation_, document_.pageBackgroundColor, interaction_);
    }
    relayout();
}

void InvoicePreviewCanvas::setInteraction(std::optional<CanvasInteraction> interaction) {
    interaction_ = std::move(interaction);
    // The index is in range because setDocument keeps both lists at the same length.
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        pages_[i]->setPage(document_.pages[i], &images_, generation_, document_.pageBackgroundColor, interaction_);
    }
    relayout();
}

// The canvas takes ownership: a replaced header is deleted at once, so callers must not keep a
// pointer to it. Null removes the header and its space.
void InvoicePreviewCanvas::setHeaderContent(QWidget* header) {
    if (header_ == header) return;
    delete header_;
    header_ = header;
    if (header_) {
        header_->setParent(content_);
        header_->show();
    }
    relayout();
}

void InvoicePreviewCanvas::setNavigationTitleText(std::optional<QString> title) {
    title_ = std::move(title);
    applyTitle();
}

// Also called from showEvent, because an embedded canvas may not be in its final window before it
// is shown. Without a title the window's own one is left alone.
void InvoicePreviewCanvas::applyTitle() {
    if (!title_) return;
    setWindowTitle(*title_);
    if (isVisible() && window() != this) window()->setWindowTitle(*title_);
}

// Page geometry and the scroll value share the content's coordinates: at scroll value 900 and a
// viewport 700 high, a page from 850 to 1692 counts as shown. Shown pages get their editors at
// once and the others wait for the timer. With pages 2 to 5 held and out of view, four ticks
// release them one by one, and then the timer is no longer started.
void InvoicePreviewCanvas::releaseEditorsInView() {
    const QRect shown(QPoint(0, scroll_->verticalScrollBar()->value()), scroll_->viewport()->size());
    bool held = false;
    for (CanvasPageView* view : pages_) {
        if (!view->editorsHeld()) continue;
        if (view->geometry().intersects(shown)) view->setEditorsHeld(false);
        else held = true;
    }
    if (held) releaseHeld_->start();
}

void InvoicePreviewCanvas::releaseNextHeldEditors() {
    // In page order, so that Tab goes through the line rows as they read.
    for (CanvasPageView* view : pages_) {
        if (!view->editorsHeld()) continue;
        view->setEditorsHeld(false);
        break;
    }
    releaseEditorsInView();
}

CanvasPageView* InvoicePreviewCanvas::pageView(int index) const {
    if (index < 0 || index >= pageCount()) return nullptr;
    return pages_[static_cast<std::size_t>(index)];
}

int InvoicePreviewCanvas::drawCount() const {
    int count = 0;
    for (const auto* page : pages_) count += page->drawCount();
    return count;
}

double InvoicePreviewCanvas::availableWidth() const {
    return CanvasGeometry::availableWidth(scroll_->viewport()->width());
}

void InvoicePreviewCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void InvoicePreviewCanvas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyTitle();
    relayout();
}

bool InvoicePreviewCanvas::eventFilter(QObject* watched, QEvent* event) {
    // The viewport can change width without the canvas doing so, when the vertical scroll bar
    // appears or goes.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) relayout();
    return QWidget::eventFilter(watched, event);
}

// Places the header, then the sheets below each other, then sizes the content around them. Called
// after each change of document, interaction, header or viewport width. Resizing a view gives it
// its new scale, so this has to follow setPage.
void InvoicePreviewCanvas::relayout() {
    const int viewportWidth = scroll_->viewport()->width();
    const double available = CanvasGeometry::availableWidth(viewportWidth);
    const double pad = CanvasGeometry::sidePadding;
    double y = pad;
    if (header_) {
        const int width = static_cast<int>(std::floor(available));
        // A header with wrapping text gets the height it needs at this width, others their size
        // hint, and neither less than its minimum height.
        const int height = std::max(header_->minimumHeight(), header_->hasHeightForWidth()
                                                                  ? header_->heightForWidth(width)
                                                                  : header_->sizeHint().height());
        header_->setGeometry(static_cast<int>(pad), static_cast<int>(y), width, std::max(0, height));
        y += std::max(0, height) + CanvasGeometry::headerSpacing;
    }
    const double stackTop = y;
    for (auto* view : pages_) {
        const QSizeF sheet = CanvasGeometry::sheetSize(view->page(), available);
        const double x = pad + (available - sheet.width()) / 2;
        // y keeps its fraction and only the placed rectangle is rounded, so rounding errors do not
        // add up over a long document.
        view->setGeometry(static_cast<int>(std::round(x)), static_cast<int>(std::round(y)),
                          static_cast<int>(std::round(sheet.width())), static_cast<int>(std::round(sheet.height())));
        y += sheet.height() + CanvasGeometry::pageSpacing;
    }
    // At least 1, so that the content keeps a height when there are no pages.
    const double stackHeight = std::max(1.0, CanvasGeometry::contentHeight(document_.pages, available));
    const double bottom = stackTop + stackHeight + pad;
    content_->resize(std::max(1, viewportWidth), static_cast<int>(std::ceil(bottom)));
    // The shadows belong to the content widget; when pages move without the content changing size,
    // it would not repaint them by itself.
    content_->update();
    releaseEditorsInView();
}

// MARK: - Page sheet

CanvasPageView::CanvasPageView(QWidget* parent) : QWidget(parent) {
    // The sheet fills its whole rectangle: nothing under it is painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Takes over the page and brings the overlay in line with it, but draws nothing: the paint that
// follows compares keys and decides whether a new image is needed.
void CanvasPageView::setPage(const LaidOutPage& page, const DocumentImageMap* images, std::int64_t generation,
                             std::optional<std::string> pageBackgroundColor,
                             const std::optional<CanvasInteraction>& interaction) {
    page_ = page;
    images_ = images;
    generation_ = generation;
    // The number of images goes into the drawing key, so that images arriving later for the same
    // generation lead to a new drawing.
    imagesVersion_ = images ? static_cast<std::int64_t>(images->size()) : 0;
    pageBackgroundColor_ = std::move(pageBackgroundColor);
    const bool hadInteraction = interaction_.has_value();
    interaction_ = interaction;
    if (interaction_ && !overlay_) {
        overlay_ = new InteractionOverlay(*interaction_, this);
        // Handed over before the overlay gets its page, so that a page out of view does not build
        // its line editors right away.
        overlay_->setEditorsHeld(editorsHeld_);
        overlay_->show();
    } else if (!interaction_ && overlay_) {
        // The overlay's destructor commits text editors that are still open, so taking the
        // interaction away keeps what was typed.
        delete overlay_;
        overlay_ = nullptr;
    } else if (interaction_ && overlay_ && !hadInteraction) {
        overlay_->show();
    }
    // The view's size may stay the same, in which case no resize event follows; the overlay
    // therefore gets the page here with the scale known so far.
    if (overlay_) {
        overlay_->setGeometry(rect());
        overlay_->setPage(page_, scale_);
    }
    update();
}

void CanvasPageView::setEditorsHeld(bool held) {
    if (editorsHeld_ == held) return;
    editorsHeld_ = held;
    if (overlay_) overlay_->setEditorsHeld(held);
}

void CanvasPageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scale_ = CanvasGeometry::pageScale(page_, width());
    if (overlay_) {
        overlay_->setGeometry(rect());
        overlay_->setPage(page_, scale_);
    }
}

// Leaving the rasterising to the paint makes several setPage and resize calls in a row cost one
// drawing. A repaint for a hover frame or a scrolled strip finds the same key and reuses image_.
// drawCount_ goes up only for a real drawing.
void CanvasPageView::ensureDrawing() {
    const double scale = CanvasGeometry::pageScale(page_, width());
    scale_ = scale;
    const PageCanvasLayerKey key{generation_, scale, imagesVersion_, pageBackgroundColor_};
    if (drawnKey_ && *drawnKey_ == key) return;
    static const DocumentImageMap none;
    image_ = renderPageImage(page_, images_ ? *images_ : none, scale, pageBackgroundColor_, devicePixelRatioF());
    drawnKey_ = key;
    ++drawCount_;
}

void CanvasPageView::paintEvent(QPaintEvent*) {
    ensureDrawing();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet(QPointF(0, 0), QSizeF(size()));
    // The widget promises to be opaque, so each pixel has to be filled here, also when the image
    // is empty or ends in a partly covered column.
    painter.fillRect(sheet, Qt::white);
    if (!image_.isNull()) painter.drawImage(QPointF(0, 0), image_);
    painter.setPen(QPen(Colors::border.color(), 1));
    painter.setBrush(Qt::NoBrush);
    // The half pixel inset puts the 1 px line on whole pixels inside the widget; on the edge
    // itself half of it would be clipped.
    painter.drawRoundedRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

void CanvasPageView::mouseReleaseEvent(QMouseEvent* event) {
    // Without an interaction a click on the page does nothing.
    QWidget::mouseReleaseEvent(event);
}

// MARK: - Interaction overlay

InteractionOverlay::InteractionOverlay(CanvasInteraction interaction, QWidget* parent)
    : QWidget(parent), interaction_(std::move(interaction)) {
    // Without tracking, move events arrive only while a button is held, and there would be no
    // hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    if (interaction_.selection) {
        // The selection is shared, so a change made on one page also reaches the overlays of the
        // others, which then close their editors.
        connect(interaction_.selection.data(), &CanvasSelection::changed, this, [this] {
            refreshEditors();
            update();
        });
    }
}

InteractionOverlay::~InteractionOverlay() {
    // The editors go with the page: each hands its text back while the overlay is still whole.
    if (interaction_.selection) disconnect(interaction_.selection.data(), nullptr, this, nullptr);
    // Taken out first: a commit can refresh the page, which sets the editors anew.
    const auto editors = std::exchange(editors_, {});
    for (const auto& [id, editor] : editors) {
        // An editor deleted during an earlier commit reads as null through its QPointer and is
        // skipped. Other kinds of editor are not committed here; they go as children of the
        // overlay.
        if (auto* inline_ = qobject_cast<InlineTextEditOverlay*>(editor.data())) inline_->commit();
    }
}

void InteractionOverlay::setPage(const LaidOutPage& page, double scale) {
    page_ = page;
    scale_ = scale;
    // A hover on a block that has left the page, can no longer be edited or has no area would
    // otherwise linger until the mouse moves.
    if (hovered_ && !std::any_of(page_.blocks.begin(), page_.blocks.end(), [&](const LaidOutBlock& block) {
            return block.id == *hovered_ && editable(block) && !blockRect(block, scale_).isEmpty();
        })) {
        hovered_.reset();
    }
    refreshEditors();
    update();
}

void InteractionOverlay::setEditorsHeld(bool held) {
    if (editorsHeld_ == held) return;
    editorsHeld_ = held;
    refreshEditors();
    update();
}

// Without a callback no block can be edited.
bool InteractionOverlay::editable(const LaidOutBlock& block) const {
    return interaction_.isEditable && interaction_.isEditable(block);
}

// Page units to overlay pixels: a block at (50, 100) of 200 by 20 becomes (75, 150) of 300 by 30
// at scale 1.5. A block without a positive size gives an empty rectangle, which callers skip.
QRectF InteractionOverlay::blockRect(const LaidOutBlock& block, double scale) {
    const double w = positiveOrZero(block.width * scale);
    const double h = positiveOrZero(block.height * scale);
    if (w <= 0 || h <= 0) return {};
    return {finiteOrZero(block.x * scale), finiteOrZero(block.y * scale), w, h};
}

// An editor is at least 28 px high: a block of 12 units at scale 1.5 is 18 px and gets 28. The
// line table has 60 px on top of that, so one of 200 units gets 300 + 60 = 360.
QRect InteractionOverlay::editorRect(const LaidOutBlock& block, double scale) {
    const QRectF box = blockRect(block, scale);
    if (box.isEmpty()) return {};
    const double extra = block.type == BlockType::lineItemsBlock ? 60 : 0;
    const double height = std::max(28.0, box.height()) + extra;
    return QRect(static_cast<int>(std::round(box.x())), static_cast<int>(std::round(box.y())),
                 static_cast<int>(std::round(box.width())), static_cast<int>(std::round(height)));
}

QRect InteractionOverlay::fittedEditorRect(QRect box, QSize minimum, QSize page) {
    // An editor whose controls need more room than its block grows down and,
    // if need be, wider towards the page's left, rather than being cut off.
    if (minimum.height() > box.height()) box.setHeight(minimum.height());
    // Example: a box at x 500, 80 wide, that needs 200 on a page 600 wide would end at 699, so it
    // moves to 400 through 599. If the editor is wider than the page, its left edge stays at 0 and
    // the right side runs over.
    if (minimum.width() > box.width()) {
        box.setWidth(minimum.width());
        if (box.right() >= page.width()) box.moveRight(page.width() - 1);
        if (box.left() < 0) box.moveLeft(0);
    }
    return box;
}

// Skips blocks that cannot be edited, as it serves the hover; blockAt, for clicks, takes any
// block. In both the first hit in page order wins where blocks overlap.
std::optional<std::string> InteractionOverlay::hitTestBlock(QPointF point) const {
    for (const auto& block : page_.blocks) {
        if (!editable(block)) continue;
        const QRectF box = blockRect(block, scale_);
        if (box.isEmpty()) continue;
        if (point.x() >= box.left() && point.x() <= box.right() && point.y() >= box.top() &&
            point.y() <= box.bottom())
            return block.id;
    }
    return std::nullopt;
}

const LaidOutBlock* InteractionOverlay::blockAt(QPointF point) const {
    for (const auto& block : page_.blocks) {
        const QRectF box = blockRect(block, scale_);
        if (box.isEmpty()) continue;
        if (point.x() >= box.left() && point.x() <= box.right() && point.y() >= box.top() &&
            point.y() <= box.bottom())
            return &block;
    }
    return nullptr;
}

void InteractionOverlay::updateHover(std::optional<QPointF> point) {
    const std::optional<std::string> id = point ? hitTestBlock(*point) : std::nullopt;
    // Mouse moves come in great numbers, so a repaint is asked for only when another block is
    // hovered.
    if (id == hovered_) return;
    hovered_ = id;
    update();
}

void InteractionOverlay::selectBlock(const LaidOutBlock& block) {
    if (!interaction_.selection) return;
    interaction_.selection->setSelectedBlockId(block.id);
    // The selection is checked again because a listener of the first change may have deleted it.
    // Clearing the editing id closes an open editor, which commits its text.
    if (interaction_.selection) interaction_.selection->setEditingBlockId(std::nullopt);
}

void InteractionOverlay::beginEditing(const LaidOutBlock& block, bool isEditable) {
    // A block that cannot be edited stays merely selected, as the double click already did that.
    if (!isEditable || !interaction_.selection) return;
    interaction_.selection->setSelectedBlockId(block.id);
    if (interaction_.selection) interaction_.selection->setEditingBlockId(block.id);
}

void InteractionOverlay::clearSelection() {
    if (!interaction_.selection) return;
    interaction_.selection->setSelectedBlockId(std::nullopt);
    if (interaction_.selection) interaction_.selection->setEditingBlockId(std::nullopt);
}

QWidget* InteractionOverlay::editorFor(const std::string& blockId) const {
    const auto found = editors_.find(blockId);
    return found == editors_.end() ? nullptr : found->second.data();
}

// Brings the editors in line with the page and the selection, in three passes: find or make the
// editors wanted now, swap them into editors_, then commit and remove the ones no longer wanted.
// Wanted are the block being edited and, unless held, each editable line table. It can run again
// from inside a commit.
void InteractionOverlay::refreshEditors() {
    const std::optional<std::string> editing =
        interaction_.selection ? interaction_.selection->editingBlockId() : std::nullopt;
    std::map<std::string, QPointer<QWidget>> kept;
    for (const auto& block : page_.blocks) {
        const QRect box = editorRect(block, scale_);
        if (box.isEmpty()) continue;
        const bool isEditing = editing && *editing == block.id;
        const bool wanted =
            isEditing || (!editorsHeld_ && block.type == BlockType::lineItemsBlock && editable(block));
        // When two blocks carry the same id, the first one on the page gets the editor.
        if (!wanted || kept.count(block.id)) continue;
        QPointer<QWidget> editor;
        bool reused = false;
        // The entry may outlive its widget; a null QPointer counts as no editor and leads to a new
        // one.
        if (const auto found = editors_.find(block.id); found != editors_.end() && found->second) {
            editor = found->second;  // an editor keeps living while its block is edited
            reused = true;
        } else if (interaction_.editOverlay) {
            editor = interaction_.editOverlay(block, this);
        }
        if (!editor) continue;
        // editStartedAt_ is set only while a double click is being handled, so an editor opened
        // otherwise starts with its caret at the end.
        if (!reused && isEditing && editStartedAt_)
            if (auto* text = qobject_cast<InlineTextEditOverlay*>(editor.data())) {
                // Both caret wishes have to be set before show(), whose event applies them. The
                // screen position is the fallback for when caretIndexAt finds no match.
                text->setCaretAt(*editStartedAt_);
                // The character clicked on the page, where the page shows the editor's text.
                const QPointF onPage = QPointF(mapFromGlobal(*editStartedAt_)) / (scale_ > 0 ? scale_ : 1.0);
                if (const auto index = caretIndexAt(block, onPage, text->text())) text->setCaretIndex(*index);
            }
        if (editor->parentWidget() != this) editor->setParent(this);
        // The text editor keeps the block's frame; the others grow to their controls.
        const bool textEditor = qobject_cast<InlineTextEditOverlay*>(editor.data()) != nullptr;
        editor->setGeometry(fittedEditorRect(box, textEditor ? QSize() : editor->minimumSizeHint(), size()));
        // A kept editor may hold text from before this page, so the host can fill it again. That
        // callback may delete the editor, hence the check after it.
        if (reused && interaction_.refillOverlay) interaction_.refillOverlay(editor, block);
        if (!editor) continue;
        editor->raise();
        editor->show();
        kept[block.id] = editor;
    }
    // The editors shown from now on are in place before any closing one
    // commits: a commit refreshes the page, and so these editors, again.
    const auto previous = std::exchange(editors_, kept);
    for (const auto& [id, editor] : previous) {
        const auto stays = kept.find(id);
        // Compared by widget and not just by id, so an editor replaced by another for the same
        // block is closed as well.
        if (!editor || (stays != kept.end() && stays->second == editor)) continue;
        // Closing an editor hands its text back before it goes.
        if (auto* inline_ = qobject_cast<InlineTextEditOverlay*>(editor.data())) inline_->commit();
        // The commit may already have deleted the editor. deleteLater is used because the editor
        // can still be on the call stack, when its own commit led here.
        if (editor) {
            editor->hide();
            editor->deleteLater();
        }
    }
    // The block being edited lies above the editors that are always there (the line table's).
    if (editing) {
        // Looked up in editors_ and not in kept: a commit above may have run this method again and
        // changed the map.
        if (const auto found = editors_.find(*editing); found != editors_.end() && found->second) found->second->raise();
    }
    chainEditorTabOrder();
}

void InteractionOverlay::chainEditorTabOrder() {
    QList<QWidget*> order;
    // Editors made later would join the end of the window's chain: they follow
    // the page they lie on (the nearest enclosing control Tab stops on).
    for (QWidget* around = parentWidget(); around != nullptr && !around->isWindow(); around = around->parentWidget()) {
        if ((around->focusPolicy() & Qt::TabFocus) != 0) {
            order << around;
            break;
        }
    }
    // The order follows the page's blocks, not the map, which is sorted by id.
    for (const auto& block : page_.blocks) {
        const auto found = editors_.find(block.id);
        if (found == editors_.end() || !found->second) continue;
        QWidget* editor = found->second.data();
        if (const auto* stops = dynamic_cast<const PageEditorTabStops*>(editor)) order += stops->tabStops();
        else order += ui::tabControlsOf(editor);
    }
    // Links neighbours pairwise: for page, A, B it sets page before A, then A before B.
    // setTabOrder needs both widgets in one window, so other pairs are left out.
    for (qsizetype i = 1; i < order.size(); ++i) {
        if (order[i - 1]->window() == order[i]->window()) QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void InteractionOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<std::string> editing =
        interaction_.selection ? interaction_.selection->editingBlockId() : std::nullopt;
    const QColor accent = Colors::accent.color();
    for (const auto& block : page_.blocks) {
        // A block with a live editor gets no frame, since the editor lies over it. The second test
        // is needed because an entry can remain after its widget is gone.
        if (editors_.count(block.id) && editors_.at(block.id)) continue;
        const QRectF box = blockRect(block, scale_);
        if (box.isEmpty()) continue;
        const bool isEditing = editing && *editing == block.id;
        const bool isHovered = hovered_ && *hovered_ == block.id && editable(block);
        // A block that is selected but neither edited nor hovered gets no frame here.
        if (!isEditing && !isHovered) continue;
        QColor colour = accent;
        colour.setAlphaF(isEditing ? 1.0 : 0.4);
        const double width = isEditing ? 2 : 1;
        painter.setPen(QPen(colour, width));
        painter.setBrush(Qt::NoBrush);
        // Half the pen's width, so that the line stays within the block: 1 px for the edit frame,
        // 0.5 px for the hover.
        const double inset = width / 2;
        painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);
    }
}

void InteractionOverlay::mouseMoveEvent(QMouseEvent* event) {
    updateHover(event->position());
    QWidget::mouseMoveEvent(event);
}

void InteractionOverlay::leaveEvent(QEvent* event) {
    updateHover(std::nullopt);
    QWidget::leaveEvent(event);
}

void InteractionOverlay::mousePressEvent(QMouseEvent* event) {
    // Not passed on to QWidget, which would ignore the press, and then the release could go to the
    // parent. Clearing the flag here keeps an earlier double click from swallowing this click.
    if (event->button() == Qt::LeftButton) afterDoubleClick_ = false;
}

void InteractionOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The release that ends a double click was already taken up by it.
    if (std::exchange(afterDoubleClick_, false)) return;
    if (const LaidOutBlock* block = blockAt(event->position())) {
        const LaidOutBlock copy = *block;  // the selection's listeners may replace the page
        selectBlock(copy);
    } else {
        clearSelection();
    }
}

void InteractionOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    afterDoubleClick_ = true;
    if (const LaidOutBlock* block = blockAt(event->position())) {
        const LaidOutBlock copy = *block;
        selectBlock(copy);  // the single tap a double tap begins with
        // Remembered only during beginEditing: the selection's signal runs refreshEditors within
        // that call, which reads the position for the new editor's caret.
        editStartedAt_ = event->globalPosition().toPoint();
        beginEditing(copy, editable(copy));
        editStartedAt_.reset();
    }
}

namespace {

// Where the shown line `shown` begins in `source` at or after `from`, with the
// source's white space allowed to differ from the line's (the page collapses
// runs of spaces and breaks lines at them): the source position of each of
// the line's characters up to `offset`, and where the line ends in the source.
struct ShownMatch {
    // Stays -1 until the asked offset is reached; end is the source position just past the line.
    qsizetype atOffset = -1;
    qsizetype end = -1;
};
std::optional<ShownMatch> matchShownLine(const QString& source, qsizetype from, const QString& shown, qsizetype offset) {
    // Skips the space or line break at which the previous line was broken off, which the page does
    // not draw.
    qsizetype j = from;
    while (j < source.size() && source.at(j).isSpace()) ++j;
    ShownMatch match;
    qsizetype i = 0;
    // Example: source "Web  design" with two spaces, shown as "Web design", offset 5. The shown
    // space uses up both source spaces, so d is found at 5 and the e asked for at 6. Offset 4,
    // just after the shown space, gives 5.
    while (i < shown.size()) {
        if (i == offset) match.atOffset = j;
        if (shown.at(i).isSpace()) {
            if (j >= source.size() || !source.at(j).isSpace()) return std::nullopt;
            while (i < shown.size() && shown.at(i).isSpace()) {
                ++i;
                if (i == offset) match.atOffset = -2;  // inside the spaces: after them in the source
            }
            while (j < source.size() && source.at(j).isSpace()) ++j;
            if (match.atOffset == -2) match.atOffset = j;
            continue;
        }
        // Characters must be equal, so a text the page shows in another form gives no match and
        // not a wrong position.
        if (j >= source.size() || source.at(j) != shown.at(i)) return std::nullopt;
        ++i;
        ++j;
    }
    // A position behind the last character is not met inside the loop; it means the end of the
    // line.
    if (offset >= shown.size()) match.atOffset = j;
    match.end = j;
    return match;
}

}  // namespace

// The character of a text block under `point` (page points), as a position in
// `source`, the text its editor opens with: the drawn line under the point,
// the grapheme boundary nearest to it measured as the page measures it, found
// again in the source. None where the page does not show the source as it
// stands (a block without drawn lines, or a text the page changed).
std::optional<int> InteractionOverlay::caretIndexAt(const LaidOutBlock& block, QPointF point, const QString& source) {
    if (!block.contentRuns || block.contentRuns->empty()) return std::nullopt;
    const std::vector<TextRun>& runs = *block.contentRuns;
    // The line: the last whose top is above the point (the first when none is).
    std::size_t line = 0;
    for (std::size_t n = 0; n < runs.size(); ++n) {
        // Relies on the runs being in order from top to bottom: the first one below the point ends
        // the search.
        if (runs[n].y > point.y()) break;
        // Runs at the same height compete on their left edge. With runs at x 50 and 300 and a
        // point at 280, the distances are 230 and 20, so the second is taken.
        if (n > 0 && runs[n].y == runs[line].y && std::abs(runs[n].x - point.x()) > std::abs(runs[line].x - point.x()))
            continue;
        line = n;
    }
    const TextRun& run = runs[line];
    const QString shown = QString::fromStdString(run.text);
    // The boundary nearest to the point along the line.
    const double spacing = block.letterSpacingEm.value_or(0);
    const double wanted = point.x() - run.x;
    qsizetype offset = 0;
    // Starts with the distance to the line's beginning, offset 0, which the loop does not visit.
    double best = std::abs(wanted);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, shown);
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
        // The whole piece up to the boundary is measured each time, not single characters added
        // up, so that spacing and kerning count as drawn. With widths 7, 14 and 21 and a point at
        // 12, the distances are 5 and then 2, so the offset is 2.
        const double width = measureTextPiece(shown.left(at).toStdString(), run.fontSize, spacing, run.fontFamily,
                                              run.fontWeight.value_or(400), run.fontStyle.value_or("normal"));
        if (std::abs(wanted - width) < best) {
            best = std::abs(wanted - width);
            offset = at;
        }
        // Pieces get wider from here on, so no later boundary can be nearer.
        if (width > wanted) break;
    }
    // The lines before it, then this one, found in the source in order.
    qsizetype from = 0;
    // The earlier lines are matched first because the same words can occur twice. For the source
    // "Uren", a break and "Uren" again, the first line ends at 4, so the second is found at 5 and
    // not at 0.
    for (std::size_t n = 0; n < line; ++n) {
        const auto before = matchShownLine(source, from, QString::fromStdString(runs[n].text), 0);
        if (!before) return std::nullopt;
        from = before->end;
    }
    const auto match = matchShownLine(source, from, shown, offset);
    if (!match || match->atOffset < 0) return std::nullopt;
    return static_cast<int>(match->atOffset);
}

// MARK: - Inline text editor

InlineTextEditOverlay::InlineTextEditOverlay(const QString& initialValue, bool multiline,
                                             std::function<void(QString)> onCommit, QWidget* parent)
    : QWidget(parent), onCommit_(std::move(onCommit)) {
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QWidget* editor = nullptr;
    if (multiline) {
        plain_ = new QPlainTextEdit(this);
        plain_->setPlainText(initialValue);
        plain_->setFrameShape(QFrame::NoFrame);
        plain_->viewport()->setAutoFillBackground(false);
        plain_->setStyleSheet(QString());
        // Tab moves on to the next control instead of putting a tab character in the text.
        plain_->setTabChangesFocus(true);
        editor = plain_;
    } else {
        line_ = new QLineEdit(this);
        line_->setText(initialValue);
        line_->setFrame(false);
        // Return ends the edit and leaves the keyboard where it was before
        // the editor took it (the page), not on whatever follows the editor.
        connect(line_, &QLineEdit::returnPressed, this, [this] {
            // Giving the focus back makes the field lose it, which queues a second commit; that
            // one does nothing, as the commit below has been made by then.
            QWidget* back = cameFrom_ ? cameFrom_.data() : parentWidget();
            if (back != nullptr && back->isVisible() && back->isEnabled() && !isAncestorOf(back))
                back->setFocus(Qt::OtherFocusReason);
            commit();
        });
        editor = line_;
    }
    editor->setFont(font);
    QPalette palette = editor->palette();
    // Fixed colours, because the page is white in the dark appearance too.
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, QColor(0x10, 0x11, 0x14));
    editor->setPalette(palette);
    editor->setAccessibleName(QStringLiteral("Tekst bewerken"));
    // The focus is lost by the inner field, not by this widget, so its events have to be watched.
    editor->installEventFilter(this);
    if (plain_) connect(plain_, &QPlainTextEdit::textChanged, this, &InlineTextEditOverlay::textChanged);
    else connect(line_, &QLineEdit::textChanged, this, &InlineTextEditOverlay::textChanged);
    ui::layout::Column{ui::layout::Margins(Spacing::xs), editor}.attachTo(this);
    setFocusProxy(editor);
}

// The field is a child and is deleted after this body, by QWidget's destructor, so commit can
// still read its text.
InlineTextEditOverlay::~InlineTextEditOverlay() {
    // Removed without a commit (the host deleted it, or its window closed).
    commit();
}

QString InlineTextEditOverlay::text() const { return plain_ ? plain_->toPlainText() : line_->text(); }

void InlineTextEditOverlay::refill(const QString& text) {
    // Text the user has typed wins over the host's, and an editor that has committed is finished.
    // Equal text is skipped, which keeps the selection and undo history.
    if (typed_ || committed_ || text == this->text()) return;
    const int caret = caretPosition();
    refilling_ = true;
    if (plain_) {
        plain_->setPlainText(text);
        QTextCursor cursor(plain_->document());
        // The caret stays where it was as far as the new text allows: from 10 it goes to 6 in a
        // text of 6 characters.
        cursor.setPosition(std::clamp(caret, 0, static_cast<int>(text.size())));
        plain_->setTextCursor(cursor);
    } else {
        line_->setText(text);
        line_->setCursorPosition(std::clamp(caret, 0, static_cast<int>(text.size())));
    }
    refilling_ = false;
}

void InlineTextEditOverlay::textChanged() {
    // Changes made by refill do not count as typing. The signal goes out once, at the first change
    // by the user.
    if (refilling_ || typed_) return;
    typed_ = true;
    emit typed();
}

QWidget* InlineTextEditOverlay::editor() const {
    return plain_ ? static_cast<QWidget*>(plain_) : static_cast<QWidget*>(line_);
}

void InlineTextEditOverlay::commit() {
    if (committed_) return;
    // Set before the host is called, because the call may come back here through a refresh or the
    // destructor. Return, the loss of focus and the removal can each ask for a commit, and only
    // the first reaches the host.
    committed_ = true;
    if (onCommit_) {
        auto commitText = onCommit_;  // the host may delete this editor from inside
        // No member is used after this call, since the editor may be gone by then.
        commitText(text());
    }
}

void InlineTextEditOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The editor can be hidden and shown again; focus and caret are set the first time only, so
    // that a later show does not take them from the user.
    if (focusTaken_) return;
    focusTaken_ = true;
    // Has to be read before setFocus, after which it would be the field itself.
    cameFrom_ = QApplication::focusWidget();
    editor()->setFocus(Qt::OtherFocusReason);
    const int length = static_cast<int>(text().size());
    if (line_) {
        // The character index comes first, then the clicked screen position, then the end of the
        // text. The index is clamped because the text may be shorter than when it was worked out.
        line_->setCursorPosition(caretIndex_ ? std::clamp(*caretIndex_, 0, length)
                                 : caretAt_  ? line_->cursorPositionAt(line_->mapFromGlobal(*caretAt_))
                                             : length);
    } else {
        // The same order of preference for the multi-line field, where a position on screen is
        // turned into a cursor by the viewport.
        QTextCursor cursor = caretAt_ && !caretIndex_
                                 ? plain_->cursorForPosition(plain_->viewport()->mapFromGlobal(*caretAt_))
                                 : QTextCursor(plain_->document());
        if (caretIndex_) cursor.setPosition(std::clamp(*caretIndex_, 0, length));
        else if (!caretAt_) cursor.movePosition(QTextCursor::End);
        plain_->setTextCursor(cursor);
    }
}

int InlineTextEditOverlay::caretPosition() const {
    return line_ ? line_->cursorPosition() : plain_->textCursor().position();
}

bool InlineTextEditOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor() && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A menu or another window taking the focus for a moment is no end of editing.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            // Put off to the event loop because the commit may delete this editor, which is still
            // handling its focus event here.
            QPointer<InlineTextEditOverlay> self(this);
            QMetaObject::invokeMethod(
                this, [self] { if (self) self->commit(); }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InlineTextEditOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half of the 2 px pen, so that the frame is not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(Colors::accent.color(), 2));
    painter.drawRoundedRect(box, kCornerRadius, kCornerRadius);
}

}  // namespace brevanto
