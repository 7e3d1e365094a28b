#pragma once
// Groups of settings rows: one rounded surface behind the rows and a 1 px line
// in the screen background between each pair of consecutive rows (n rows, n − 1
// lines), and the row chrome every row applies so that all rows line up.
#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace brevanto::ui {

// Row chrome: 12 px side insets, 11 px top and bottom, at least 44 px high,
// the full width offered, content starting at the leading inset. Applies to
// the widget's layout margins and its size constraints.
void applySettingsRowShape(QWidget* row);
inline constexpr int settingsRowMinHeight = 44;

// The line between two rows: 1 px of bgApp across the whole surface.
class SettingsDivider : public QWidget {
    Q_OBJECT
public:
    explicit SettingsDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    // With bleedToMargin the surface reaches 12 px into the parent's margins on
    // both sides, so a row's text starts at the column's leading edge.
    explicit SettingsGroup(bool bleedToMargin = false, QWidget* parent = nullptr);
    ~SettingsGroup() override;

    // The group takes over the row; a row deleted elsewhere leaves the group.
    void addRow(QWidget* row);
    void insertRow(int index, QWidget* row);
    // Takes a row out (it is deleted); the dividers follow.
    void removeRow(QWidget* row);
    const QList<QWidget*>& rows() const { return rows_; }
    QList<SettingsDivider*> dividers() const;

    // With rows that wrap, as tall as they are at the group's width.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild();
    void bleed();
    // The rows' width: the group's own, once widened into the margins.
    int rowsWidth() const;
    int hintedHeight_ = -1;

    bool bleedToMargin_;
    bool bleeding_ = false;
    QRect ownGeometry_;
    QVBoxLayout* stack_;
    QList<QWidget*> rows_;
};

}  // namespace brevanto::ui
