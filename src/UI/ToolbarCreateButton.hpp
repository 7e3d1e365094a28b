#pragma once
// The new-item button of a list screen's toolbar: a 22 px plus glyph whose
// label exists only for accessibility.
#include <QToolButton>

namespace brevanto::ui {

class ToolbarCreateButton : public QToolButton {
    Q_OBJECT
public:
    explicit ToolbarCreateButton(const QString& label, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintIcon();
};

}  // namespace brevanto::ui
