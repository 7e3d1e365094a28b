#pragma once
// A team member's role inside their row: a compact pop-up menu when the
// signed-in user may change it, a status badge otherwise. The picker reports
// a different role and leaves the change to the screen.
#include <vector>

#include <QWidget>

class QMenu;
class QStackedLayout;

namespace brevanto::ui {

class PlainButton;
class StatusBadge;
class TokenLabel;

class InlineRolePicker : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString value;
        QString label;
    };

    InlineRolePicker(const QString& current, std::vector<Option> options, bool editable,
                     QWidget* parent = nullptr);

    // The first option's label for the value, else the built-in Dutch label,
    // else the value itself. Exact, case-sensitive matches.
    static QString label(const QString& value, const std::vector<Option>& options);
    QString label(const QString& value) const { return label(value, options_); }
    // The built-in label of a server role, or none.
    static std::optional<QString> roleLabel(const QString& value);

    // The owner's write once the change is made.
    void setCurrent(const QString& current);
    QString current() const { return current_; }

    StatusBadge* badge() const { return badge_; }
    PlainButton* menuButton() const { return button_; }
    // The menu as it would open now.
    QMenu* buildMenu(QWidget* parent);

signals:
    // A role other than the current one was picked.
    void roleChosen(const QString& value);

private:
    void refresh();

    QString current_;
    std::vector<Option> options_;
    bool editable_;
    StatusBadge* badge_ = nullptr;
    PlainButton* button_ = nullptr;
    TokenLabel* buttonLabel_ = nullptr;
};

}  // namespace brevanto::ui
