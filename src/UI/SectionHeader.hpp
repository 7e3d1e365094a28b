#pragma once
// Screen chrome every list and detail screen shares: the text heading a
// section and the section under it, a full-width rule between sections, the
// app background behind a scrolling screen and its scrolling column, the list
// search field and the inset list look.
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>

class QScrollArea;

#include "UI/ComponentSupport.hpp"
#include "UI/LayoutBuilder.hpp"

class QAbstractScrollArea;
class QLineEdit;
class QListView;
class QScrollArea;
class QVBoxLayout;

namespace brevanto::ui {

// The title exactly as passed (no case change), Geist-SemiBold 12 in ink.
class SectionHeader : public TokenLabel {
    Q_OBJECT
public:
    explicit SectionHeader(const QString& title, QWidget* parent = nullptr);
};

// A section of a screen: its header, then its content, one below the other
// with the small gap.
QWidget* headedSection(const QString& title, std::initializer_list<layout::BoxItem> content, QWidget* parent = nullptr);

// A 1 px rule in the border colour with 12 px of space above and below.
class SectionDivider : public QWidget {
    Q_OBJECT
public:
    explicit SectionDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Paints the app background (bgApp) behind a widget, and behind the viewport
// of a scroll area or list in place of its own background; follows the
// appearance.
void applyBrevantoScreenBackground(QWidget* widget);
// Only the window colour (bgApp) of a whole screen, whose fields keep their own
// base colour; follows the appearance.
void applyBrevantoWindowBackground(QWidget* widget);

// The frameless scroll area of a screen's or sheet's page: the page takes its
// width (no horizontal bar), the vertical bar as `vertical` says.
// Runs `start` once, when `widget` is shown for the first time: a screen
// begins loading when it is seen, not when it is made.
void startWhenFirstShown(QWidget* widget, std::function<void()> start);

QScrollArea* makeScreenScrollArea(QWidget* parent = nullptr, Qt::ScrollBarPolicy vertical = Qt::ScrollBarAsNeeded);

// A section of a screen: the header over `content`, 8 px apart, flush with
// the section's edges.
QWidget* makeBrevantoSection(const QString& title, QWidget* content, QWidget* parent = nullptr);

// A frameless scroll area (a child of `parent`) that scrolls only up and
// down, showing `content` on the app background; `column` lays out content
// with `margin` px all round and 16 px between its items.
struct BrevantoScrollColumn {
    QScrollArea* scroll;
    QWidget* content;
    QVBoxLayout* column;
};
BrevantoScrollColumn makeBrevantoScrollColumn(int margin, QWidget* parent = nullptr);

// The list search field: a line edit with the prompt as placeholder and a
// clear button. Filtering stays with the screen that reads its text.
QLineEdit* makeBrevantoSearchField(const QString& prompt, QWidget* parent = nullptr);

// The inset list look: no frame, rows inset from the list's edges.
void applyBrevantoListStyle(QListView* list);

}  // namespace brevanto::ui
