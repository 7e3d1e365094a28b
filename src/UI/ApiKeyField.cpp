/*
 * Builds the label, the framed input and the eye button, and keeps one piece of state: whether the
 * characters show. Edits leave through textChanged and Return through committed, while setText
 * writes without reporting back to its caller. The eye button and outside callers both go through
 * setRevealed, so echo mode, icon opacity and accessible name change together.
 */
#include "UI/ApiKeyField.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "UI/BrevantoButton.hpp"
#include "UI/FormFields.hpp"
#include "UI/ControlSupport.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;

// The starting text goes in before the signal is connected, so it is not reported as an edit.
ApiKeyField::ApiKeyField(const QString& label, const QString& text, const QString& placeholder, QWidget* parent)
    : QWidget(parent), input_(new QLineEdit(text)), frame_(new BrevantoFieldFrame), eye_(new PlainButton(0)),
      eyeIcon_(new TokenIconView(BrevantoIcon::eye, 15, Colors::fg)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(QMargins());
    column->setSpacing(BrevantoTokens::Spacing::xs);
    column->addWidget(new BrevantoLabel(label, false));

    auto* box = new QHBoxLayout(frame_);
    box->setContentsMargins(QMargins());
    box->setSpacing(BrevantoTokens::Spacing::sm);
    styleFieldInput(input_, Colors::fgMuted);
    input_->setPlaceholderText(placeholder);
    input_->setEchoMode(QLineEdit::Password);
    input_->setAccessibleName(label);  // the label above is a separate widget
    box->addWidget(input_, 1);
    eye_->add(eyeIcon_);
    eye_->setCursor(Qt::PointingHandCursor);
    box->addWidget(eye_);
    column->addWidget(frame_);

    // Every change but setText's: typed, pasted, dictated or set through accessibility.
    connect(input_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!settingText_) emit textChanged(text);
    });
    connect(input_, &QLineEdit::returnPressed, this, &ApiKeyField::committed);
    connect(eye_, &QAbstractButton::clicked, this, [this] { setRevealed(!reveal_); });
    setRevealed(false);
}

QString ApiKeyField::text() const { return input_->text(); }

void ApiKeyField::setText(const QString& text) {
    // QLineEdit::setText moves the cursor to the end and clears the undo history, so equal text
    // must not reach it.
    if (input_->text() == text) return;
    // The input emits textChanged from inside its setText, so the flag has to be up for exactly
    // that call.
    settingText_ = true;
    input_->setText(text);
    settingText_ = false;
}

void ApiKeyField::setRevealed(bool reveal) {
    reveal_ = reveal;
    // The same input and text; only the echo changes.
    input_->setEchoMode(reveal ? QLineEdit::Normal : QLineEdit::Password);
    eyeIcon_->setOpacity(reveal ? 1.0 : 0.5);
    eye_->setAccessibleName(reveal ? QStringLiteral("Verberg sleutel") : QStringLiteral("Toon sleutel"));
}

}  // namespace brevanto::ui
