#pragma once
// The on-screen form of a laid-out document: a scrollable column of pages,
// each scaled to the width the window offers and drawn as a sheet of paper on
// the canvas backdrop. A page is drawn with the same cairo page drawing as the
// invoice PDF into an image, and that image is kept until the page's layer key
// (generation, scale, image count, page colour) changes; whoever shows a new
// layout of the same pages passes a new generation.
//
// With a CanvasInteraction the pages become interactive: the editable block
// under the pointer is outlined, a click selects a block, a double click on an
// editable block starts editing it, and the host's editor widget is laid over
// the edited block. InlineTextEditOverlay is the ready-made text editor for it.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Layout/LaidOutDocument.hpp"
#include "Layout/LayoutImage.hpp"

class QLineEdit;
class QPlainTextEdit;
class QPainter;
class QScrollArea;
class QTimer;

namespace brevanto {

// The selected block and the block being edited: written by the canvas (a
// click, a double click, a click between blocks) and by the host.
class CanvasSelection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<std::string>& selectedBlockId() const { return selected_; }
    const std::optional<std::string>& editingBlockId() const { return editing_; }
    void setSelectedBlockId(std::optional<std::string> id);
    void setEditingBlockId(std::optional<std::string> id);

signals:
    // Either value changed.
    void changed();

private:
    std::optional<std::string> selected_;
    std::optional<std::string> editing_;
};

// The host's hooks of an interactive canvas.
struct CanvasInteraction {
    QPointer<CanvasSelection> selection;
    std::function<bool(const LaidOutBlock&)> isEditable;
    // The editor over a block, parented to `parent`; null for none.
    std::function<QWidget*(const LaidOutBlock&, QWidget* parent)> editOverlay;
    // An editor that stays over its block through a relayout: moved, then
    // handed the block as now laid out, so that it can refill itself.
    std::function<void(QWidget* editor, const LaidOutBlock&)> refillOverlay;
};

// What decides whether a page is drawn again. The page and images themselves
// are not compared: equal keys keep the drawing that is there.
struct PageCanvasLayerKey {
    std::int64_t generation = 0;
    double scale = 0;
    std::int64_t imagesVersion = 0;
    std::optional<std::string> pageBackgroundColor;
    bool operator==(const PageCanvasLayerKey&) const = default;
};

// The drawing of one page at a scale (view points per page point), into an
// image of `devicePixelRatio` pixels per view point. Null for a page that has
// no positive size at that scale.
QImage renderPageImage(const LaidOutPage& page, const DocumentImageMap& images, double scale,
                       const std::optional<std::string>& pageBackgroundColor, double devicePixelRatio = 1);

// The geometry the canvas follows.
struct CanvasGeometry {
    static constexpr double sidePadding = 16;
    static constexpr double headerSpacing = 12;
    static constexpr double pageSpacing = 24;
    // The container's width less 32, at least 1.
    static double availableWidth(double containerWidth);
    // The pages' heights at `availableWidth`, with 24 between pages.
    static double contentHeight(const std::vector<LaidOutPage>& pages, double availableWidth);
    // View points per page point for a sheet of `sheetWidth`; 0 for a page without width.
    static double pageScale(const LaidOutPage& page, double sheetWidth);
    // The sheet's size for a page at the available width (aspect 1 for a page without height).
    static QSizeF sheetSize(const LaidOutPage& page, double availableWidth);
};

// The soft shadow the canvas paints under each sheet.
struct SheetShadow {
    // How far it reaches beyond a sheet, and how far its rounded corners reach
    // into the sheet's sides (view points).
    static constexpr int reach = 11;  // radius 8, 2 down, 1 to spare
    static constexpr int corner = 16;
    // Drawn from a tile made once per pixel ratio: the corners as they are,
    // the sides stretched.
    static void paint(QPainter& painter, const QRectF& sheet, double devicePixelRatio);
    // The shadow itself: widening rounded rectangles at a low opacity.
    static void paintLayers(QPainter& painter, const QRectF& sheet);
};

class CanvasPageView;

class InvoicePreviewCanvas : public QWidget {
    Q_OBJECT
public:
    explicit InvoicePreviewCanvas(QWidget* parent = nullptr);
    ~InvoicePreviewCanvas() override;

    // The document, its images and the host's layout generation. Pages whose
    // layer key did not change keep their drawing.
    void setDocument(LaidOutDocument document, DocumentImageMap images, std::int64_t generation);
    // Absent: a read-only preview. Applies from the next setDocument or at once.
    void setInteraction(std::optional<CanvasInteraction> interaction);
    // A widget above the first page at the pages' width (taken over); null removes it.
    void setHeaderContent(QWidget* header);
    // The window's title while the canvas is shown; absent leaves the title alone.
    void setNavigationTitleText(std::optional<QString> title);

    const LaidOutDocument& document() const { return document_; }
    std::int64_t generation() const { return generation_; }
    QWidget* headerContent() const { return header_; }
    QScrollArea* scrollArea() const { return scroll_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    CanvasPageView* pageView(int index) const;
    // Drawings made so far, over all pages (a redraw counts).
    int drawCount() const;
    // The available page width now.
    double availableWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void applyTitle();
    // The editors of a page are made once it is in view; the pages out of
    // view get theirs one page per turn of the event loop in the turns that
    // follow, in page order (a long invoice has hundreds of line controls).
    void releaseEditorsInView();
    void releaseNextHeldEditors();

    LaidOutDocument document_;
    DocumentImageMap images_;
    std::int64_t generation_ = 0;
    std::optional<CanvasInteraction> interaction_;
    std::optional<QString> title_;
    QScrollArea* scroll_;
    QWidget* content_;
    QWidget* header_ = nullptr;
    std::vector<CanvasPageView*> pages_;
    QTimer* releaseHeld_;
};

class InteractionOverlay;

// One page sheet: white backdrop, the page's drawing, a thin border; with an
// interaction, the page's interaction overlay over it.
class CanvasPageView : public QWidget {
    Q_OBJECT
public:
    explicit CanvasPageView(QWidget* parent = nullptr);

    void setPage(const LaidOutPage& page, const DocumentImageMap* images, std::int64_t generation,
                 std::optional<std::string> pageBackgroundColor, const std::optional<CanvasInteraction>& interaction);
    const LaidOutPage& page() const { return page_; }
    double scale() const { return scale_; }
    // The key of the drawing shown; absent before the first drawing.
    const std::optional<PageCanvasLayerKey>& drawnKey() const { return drawnKey_; }
    int drawCount() const { return drawCount_; }
    const QImage& drawing() const { return image_; }
    InteractionOverlay* overlay() const { return overlay_; }
    // While held, the page makes no editors but the one of the block being
    // edited; a new page is held until the canvas releases it.
    void setEditorsHeld(bool held);
    bool editorsHeld() const { return editorsHeld_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ensureDrawing();

    LaidOutPage page_;
    const DocumentImageMap* images_ = nullptr;
    std::int64_t generation_ = 0;
    std::int64_t imagesVersion_ = 0;
    std::optional<std::string> pageBackgroundColor_;
    std::optional<CanvasInteraction> interaction_;
    double scale_ = 0;
    std::optional<PageCanvasLayerKey> drawnKey_;
    QImage image_;
    int drawCount_ = 0;
    InteractionOverlay* overlay_ = nullptr;
    bool editorsHeld_ = true;
};

// Hover outlines, selection by click, editing by double click and the host's
// editor widgets over one page's own blocks (zone and column children are not
// interactive).
class InteractionOverlay : public QWidget {
    Q_OBJECT
public:
    InteractionOverlay(CanvasInteraction interaction, QWidget* parent);
    ~InteractionOverlay() override;

    void setPage(const LaidOutPage& page, double scale);
    // See CanvasPageView::setEditorsHeld.
    void setEditorsHeld(bool held);
    const std::optional<std::string>& hoveredBlockId() const { return hovered_; }
    // The first editable block of positive size whose scaled rectangle holds
    // `point` (edges included), in the page's block order.
    std::optional<std::string> hitTestBlock(QPointF point) const;
    // The first block of positive size under the point, editable or not.
    const LaidOutBlock* blockAt(QPointF point) const;
    void updateHover(std::optional<QPointF> point);
    void selectBlock(const LaidOutBlock& block);
    void beginEditing(const LaidOutBlock& block, bool editable);
    void clearSelection();
    // The editor widget shown over a block, by block id.
    QWidget* editorFor(const std::string& blockId) const;
    // Tab walks the page's editors from top to bottom (an editor opened later,
    // the intro's, takes its place above the lines), after the control the
    // page lies in.
    void chainEditorTabOrder();
    // Where a block's editor goes: w × max(28, h), 60 taller for the line items.
    static QRect editorRect(const LaidOutBlock& block, double scale);
    // The editor's rectangle on a page of `page`: the block's, grown to the
    // editor's minimum size (an invalid minimum keeps the block's).
    static QRect fittedEditorRect(QRect box, QSize minimum, QSize page);
    // The block's scaled rectangle; empty when it has no positive size.
    static QRectF blockRect(const LaidOutBlock& block, double scale);
    // The position in `source` (the editor's text) of the character of the
    // block's drawn text nearest to `point` (page points); none where the page
    // does not show `source` as it stands.
    static std::optional<int> caretIndexAt(const LaidOutBlock& block, QPointF point, const QString& source);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refreshEditors();
    bool editable(const LaidOutBlock& block) const;

    CanvasInteraction interaction_;
    LaidOutPage page_;
    double scale_ = 0;
    std::optional<std::string> hovered_;
    std::map<std::string, QPointer<QWidget>> editors_;
    bool afterDoubleClick_ = false;
    bool editorsHeld_ = false;
    std::optional<QPoint> editStartedAt_;  // the double click that opened the editor, in global coordinates
};

// The in-place text editor over a text block: opens with the block's text,
// takes the focus and hands the text back exactly once, on Return (single
// line), on focus loss or when it is closed, whichever comes first.
class InlineTextEditOverlay : public QWidget {
    Q_OBJECT
public:
    InlineTextEditOverlay(const QString& initialValue, bool multiline, std::function<void(QString)> onCommit,
                          QWidget* parent = nullptr);
    ~InlineTextEditOverlay() override;

    QString text() const;
    // Before the first key the editor shows each value of its field that
    // arrives (the caret stays where it was); from the first key on it keeps
    // the user's text.
    void refill(const QString& text);
    bool isTyped() const { return typed_; }
    bool isCommitted() const { return committed_; }
    bool isMultiline() const { return plain_ != nullptr; }
    QWidget* editor() const;
    // Hands the current text to onCommit unless that already happened.
    void commit();
    // Where the user clicked to start editing (global coordinates): the caret
    // goes there when the editor shows. Without one it goes to the end of the
    // text; the text is never selected whole, so a first key adds to it.
    void setCaretAt(QPoint global) { caretAt_ = global; }
    // The caret's place in the text, which wins over the point: the character
    // clicked on the page (whose lines are laid out otherwise than the editor's).
    void setCaretIndex(int index) { caretIndex_ = index; }
    int caretPosition() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

signals:
    // The first key was typed (any change of the text but a refill).
    void typed();

private:
    void textChanged();

    std::function<void(QString)> onCommit_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* plain_ = nullptr;
    bool committed_ = false;
    bool typed_ = false;
    bool refilling_ = false;
    bool focusTaken_ = false;
    // Where the keyboard was as the editor took it.
    QPointer<QWidget> cameFrom_;
    std::optional<QPoint> caretAt_;
    std::optional<int> caretIndex_;
};

}  // namespace brevanto
