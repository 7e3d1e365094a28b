#pragma once
// One row of a list of template variables: an optional lock, the key in a small
// monospaced chip, the readable label, a short trailing text and an optional
// chevron. It has the chrome of a settings row (applySettingsRowShape), so it
// lines up with them in a settings group. No action of its own.
#include <QString>
#include <QWidget>

namespace brevanto::ui {

class VariableRow : public QWidget {
    Q_OBJECT
public:
    VariableRow(const QString& key, const QString& label, const QString& trailing, bool locked, bool showsChevron,
                QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString key_;
    QString label_;
    QString trailing_;
    bool locked_;
    bool showsChevron_;
};

}  // namespace brevanto::ui
