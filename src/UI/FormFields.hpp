#pragma once
// The look of text input: a small label above (with a red asterisk when
// required), the input in a rounded surface box whose thin border turns to the
// accent colour with keyboard focus and to the danger colour in error, and an
// error line under the box.
#include <optional>

#include <QWidget>

#include "UI/BrevantoTokens.hpp"

class QLineEdit;
class QPlainTextEdit;

namespace brevanto::ui {

class TokenLabel;

// Puts a stored text into a one-line field: shown from its start, as it is
// read, until the user moves in it (a field the keyboard is in keeps its
// cursor at the end, where typing goes on).
void setLineText(QLineEdit* line, const QString& text);

// The field chrome round any input: padding, surface fill, radius 4 and a
// 1-pixel border. The error colour wins over the focus colour. Focus follows
// the keyboard focus of whatever sits inside.
class BrevantoFieldFrame : public QWidget {
    Q_OBJECT
public:
    // Padding left/right and top/bottom; the text fields use 12 and 8.
    explicit BrevantoFieldFrame(QWidget* parent = nullptr, int horizontalPadding = 12, int verticalPadding = 8);
    // Leaves the application's focus signal first: a focused input deleted
    // with the frame reports its focus loss while the frame is half gone.
    ~BrevantoFieldFrame() override;

    void setError(bool error);
    bool isError() const { return error_; }
    // Set by the focus of the inputs inside; callers may force it.
    void setFocused(bool focused);
    bool isFocused() const { return focused_; }
    // Off for chrome that never shows the focused border (the select).
    void setTracksFocus(bool tracks);

    static const ColorToken& borderToken(bool error, bool focused);
    QColor borderColor() const { return borderToken(error_, focused_).color(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool error_ = false;
    bool focused_ = false;
    bool tracksFocus_ = true;
};

// A field's title, with a red "*" when the input is required.
class BrevantoLabel : public QWidget {
    Q_OBJECT
public:
    BrevantoLabel(const QString& title, bool required, QWidget* parent = nullptr);
    TokenLabel* titleLabel() const { return title_; }
    TokenLabel* requiredMark() const { return mark_; }

private:
    TokenLabel* title_;
    TokenLabel* mark_ = nullptr;
};

// A labelled text field. `vertical` lets it grow downwards with its content.
// `textChanged` reports the user's edits; setText does not echo.
class BrevantoTextField : public QWidget {
    Q_OBJECT
public:
    enum class Axis { horizontal, vertical };

    BrevantoTextField(const std::optional<QString>& title, const QString& text,
                      const std::optional<QString>& placeholder, const std::optional<QString>& error,
                      std::optional<Axis> axis, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setError(const std::optional<QString>& error);

    BrevantoFieldFrame* frame() const { return frame_; }
    QWidget* input() const;
    TokenLabel* errorLabel() const { return error_; }

signals:
    void textChanged(const QString& text);

private:
    void fitHeight();
    BrevantoFieldFrame* frame_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* lines_ = nullptr;
    TokenLabel* error_;
};

// A labelled multi-line editor with a minimum height and a placeholder shown
// while it holds no characters at all.
class BrevantoTextEditor : public QWidget {
    Q_OBJECT
public:
    BrevantoTextEditor(const std::optional<QString>& title, const QString& text,
                       const std::optional<QString>& placeholder, const std::optional<QString>& error,
                       int minHeight, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setError(const std::optional<QString>& error);

    BrevantoFieldFrame* frame() const { return frame_; }
    QPlainTextEdit* editor() const { return editor_; }
    TokenLabel* errorLabel() const { return error_; }

signals:
    void textChanged(const QString& text);

private:
    BrevantoFieldFrame* frame_;
    QPlainTextEdit* editor_;
    TokenLabel* error_;
    bool settingText_ = false;
};

// Makes an input borderless and see-through so that the frame's chrome shows,
// with the field font and colours (placeholder in `placeholderColor`).
void styleFieldInput(QWidget* input, const ColorToken& placeholderColor);

}  // namespace brevanto::ui
