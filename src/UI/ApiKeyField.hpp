#pragma once
// A labelled input for a secret (an API key, a backup password): masked until
// the eye button shows it, with Return reported to the caller.
#include <QWidget>

class QLineEdit;

namespace brevanto::ui {

class BrevantoFieldFrame;
class TokenIconView;
class PlainButton;

class ApiKeyField : public QWidget {
    Q_OBJECT
public:
    ApiKeyField(const QString& label, const QString& text, const QString& placeholder, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // Whether the characters are shown; false whenever the field is made.
    bool isRevealed() const { return reveal_; }
    void setRevealed(bool reveal);

    QLineEdit* input() const { return input_; }
    PlainButton* eyeButton() const { return eye_; }
    TokenIconView* eyeIcon() const { return eyeIcon_; }
    BrevantoFieldFrame* frame() const { return frame_; }

signals:
    void textChanged(const QString& text);
    // Return was pressed in the input.
    void committed();

private:
    QLineEdit* input_;
    BrevantoFieldFrame* frame_;
    PlainButton* eye_;
    TokenIconView* eyeIcon_;
    bool reveal_ = false;
    bool settingText_ = false;
};

}  // namespace brevanto::ui
