#pragma once
// A drop-down field that picks one value out of a fixed list of labelled
// options, in the text fields' chrome, with an optional title above and an
// optional error below. A pick always writes, even the value already chosen.
#include <optional>
#include <vector>

#include <QVariant>
#include <QWidget>

class QMenu;

namespace brevanto::ui {

class BrevantoFieldFrame;
class TokenLabel;

class BrevantoSelect : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString label;  // shown as it stands
        QVariant value;
    };

    // An optional selection (an invalid QVariant is "nothing chosen").
    BrevantoSelect(const std::optional<QString>& title, std::vector<Option> options, const QVariant& selection,
                   const QString& placeholder, const std::optional<QString>& error, QWidget* parent = nullptr);
    // A selection that is always present: the placeholder is empty, and
    // writing "nothing" is ignored.
    static BrevantoSelect* required(const std::optional<QString>& title, std::vector<Option> options,
                                    const QVariant& selection, const std::optional<QString>& error,
                                    QWidget* parent = nullptr);

    QVariant selection() const { return selection_; }
    void setSelection(const QVariant& value);
    void setError(const std::optional<QString>& error);
    void setOptions(std::vector<Option> options);

    // The first option's label whose value equals the selection, else the
    // placeholder.
    QString selectedLabel() const;
    TokenLabel* valueLabel() const { return value_; }
    BrevantoFieldFrame* frame() const { return frame_; }
    TokenLabel* errorLabel() const { return error_; }
    QWidget* menuButton() const { return button_; }
    // The menu as it would open now (one entry per option, in order).
    QMenu* buildMenu(QWidget* parent);
    // Picks option `index` as the menu would.
    void pick(int index);

signals:
    void selectionChanged(const QVariant& value);

private:
    void refresh();

    std::vector<Option> options_;
    QVariant selection_;
    QString placeholder_;
    bool requiresValue_ = false;
    QWidget* button_;
    BrevantoFieldFrame* frame_;
    TokenLabel* value_;
    TokenLabel* error_;
};

}  // namespace brevanto::ui
