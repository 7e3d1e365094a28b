#pragma once
// The text input row of settings groups: a small label above a borderless
// field, a placeholder while the field is empty and an optional error line.
// One-line, or multi-line growing with its text (3 to 8 lines; tall: at least
// 176 px and 8 lines, up to 200). Every keystroke is reported at once.
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace brevanto::ui {

class TokenLabel;

enum class FieldContentKind { plain, email };

class SettingsFieldRow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString text;
        QString placeholder;
        std::optional<QString> error;
        bool multiline = false;
        bool tall = false;
        FieldContentKind contentKind = FieldContentKind::plain;
    };
    SettingsFieldRow(const QString& label, Options options, QWidget* parent = nullptr);
    explicit SettingsFieldRow(const QString& label, QWidget* parent = nullptr)
        : SettingsFieldRow(label, Options(), parent) {}

    QString text() const;
    // Sets the text from outside; emits nothing.
    void setText(const QString& text);
    void setError(std::optional<QString> error);
    FieldContentKind contentKind() const { return contentKind_; }

    QLineEdit* lineEdit() const { return line_; }
    QPlainTextEdit* textEdit() const { return lines_; }
    TokenLabel* errorLabel() const { return error_; }
    bool placeholderShown() const;

signals:
    // Every edit, keystroke by keystroke.
    void textEdited(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();

    FieldContentKind contentKind_;
    bool tall_;
    bool settingText_ = false;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* lines_ = nullptr;
    TokenLabel* placeholder_ = nullptr;
    TokenLabel* error_;
};

}  // namespace brevanto::ui
