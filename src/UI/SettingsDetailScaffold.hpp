#pragma once
// The frame of a settings detail page: a large title over the content, a
// footer, 16 px top and 32 px side insets, a maximum column width and the
// screen background. Scrolling: title, content and footer scroll together and
// `disabled` leaves the footer enabled. Full-bleed: no scroll view, the content
// fills the height left over and the footer is disabled with it.
#include <QPointer>
#include <QString>
#include <QWidget>

namespace brevanto::ui {

class ActivitySpinner;
class TokenIconView;

// The strip above a settings pane that autosaves: a spinner while saving and
// the check mark ("Opgeslagen") after, at its right end.
struct SavingStrip {
    QWidget* strip = nullptr;
    ActivitySpinner* spinner = nullptr;
    TokenIconView* check = nullptr;
};
SavingStrip savingStrip(QWidget* parent);

enum class SettingsDetailLayout { scrolling, fullBleed };

class SettingsDetailScaffold : public QWidget {
    Q_OBJECT
public:
    // Takes over `content` and `footer` (either may be null).
    SettingsDetailScaffold(const QString& title, int maxContentWidth, bool disabled, SettingsDetailLayout layout,
                           QWidget* content, QWidget* footer, QWidget* parent = nullptr);

    // Dims the content while an action runs; the keyboard's focus goes back
    // to where it was once the content is enabled again.
    void setDisabledContent(bool disabled);
    // The column that holds the title and the content ("settings.detail.first").
    QWidget* column() const { return column_; }
    QWidget* footer() const { return footer_; }

private:
    SettingsDetailLayout layout_;
    QWidget* column_;
    QWidget* footer_;
    QPointer<QWidget> focusBeforeDisabling_;
};

// Fills `pane` with the scaffold of a settings pane round `content`: the
// title, 640 points wide at most, scrolling, no footer.
SettingsDetailScaffold* installPaneScaffold(QWidget* pane, const QString& title, QWidget* content);

}  // namespace brevanto::ui
