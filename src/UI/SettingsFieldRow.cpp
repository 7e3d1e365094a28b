#include "UI/SettingsFieldRow.hpp"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

#include "UI/ComponentSupport.hpp"
#include "UI/FormFields.hpp"
#include "UI/SettingsGroup.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;

namespace {
constexpr int kTallMinHeight = 176;

// Borderless and see-through so the group's surface shows, in the row's text style.
void styleInput(QWidget* input) {
    styleFieldInput(input, Colors::fgMuted);
    input->setFont(BrevantoTokens::Typography::font(Style::bodyMd));
}
}  // namespace

SettingsFieldRow::SettingsFieldRow(const QString& label, Options options, QWidget* parent)
    : QWidget(parent), contentKind_(options.contentKind), tall_(options.tall),
      error_(wrappedLabel(QString(), Style::labelSm, Colors::dangerFg, this)) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(BrevantoTokens::Spacing::xs);
    column->addWidget(wrappedLabel(label, Style::fieldLabel, Colors::fg, this));
    const QString& text = options.text;
    const QString& placeholder = options.placeholder;
    if (!options.multiline) {
        line_ = new QLineEdit(text, this);
        line_->setPlaceholderText(placeholder);
        line_->setAccessibleName(label);  // the label above is a separate widget
        // A frameless line edit still insets its text by 2 px; line it up with the label.
        line_->setTextMargins(-2, 0, 0, 0);
        styleInput(line_);
        if (contentKind_ == FieldContentKind::email) line_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
        // Any change of the text but the row's own setText counts as an edit:
        // typing, pasting, dictation and text set through the accessibility interface.
        connect(line_, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (!settingText_) emit textEdited(text);
        });
        column->addWidget(line_);
    } else {
        lines_ = new QPlainTextEdit(this);
        lines_->setPlainText(text);
        lines_->setAccessibleName(label);
        lines_->setTabChangesFocus(true);
        lines_->document()->setDocumentMargin(0);
        lines_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        lines_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        styleInput(lines_);
        // The placeholder sits in the top-leading corner where typed text starts
        // and lets clicks through to the editor.
        placeholder_ = wrappedLabel(placeholder, Style::bodyMd, Colors::fgMuted, lines_->viewport());
        placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
        placeholder_->move(0, 0);
        lines_->viewport()->installEventFilter(this);
        connect(lines_, &QPlainTextEdit::textChanged, this, [this] {
            placeholder_->setVisible(lines_->document()->isEmpty());
            fitHeight();
            if (!settingText_) emit textEdited(lines_->toPlainText());
        });
        column->addWidget(lines_);
        placeholder_->setVisible(text.isEmpty());
        fitHeight();
    }
    error_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(error_);
    setError(std::move(options.error));
    applySettingsRowShape(this);
}

bool SettingsFieldRow::eventFilter(QObject* watched, QEvent* event) {
    if (lines_ && watched == lines_->viewport() && event->type() == QEvent::Resize) {
        placeholder_->setFixedWidth(lines_->viewport()->width());
        fitHeight();
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsFieldRow::fitHeight() {
    if (!lines_) return;
    const int lineHeight = QFontMetrics(lines_->font()).lineSpacing();
    const int minLines = tall_ ? 8 : 3;
    const int maxLines = tall_ ? 200 : 8;
    // Visual lines of the wrapped text, as the editor lays them out.
    int lineCount = 0;
    for (QTextBlock block = lines_->document()->begin(); block.isValid(); block = block.next()) {
        lineCount += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    const int shown = std::clamp(lineCount, minLines, maxLines);
    int height = shown * lineHeight + 2 * lines_->frameWidth() + 4;
    if (tall_) height = std::max(height, kTallMinHeight);
    lines_->setFixedHeight(height);
}

QString SettingsFieldRow::text() const { return line_ ? line_->text() : lines_->toPlainText(); }

void SettingsFieldRow::setText(const QString& text) {
    if (this->text() == text) return;
    settingText_ = true;
    if (line_) {
        setLineText(line_, text);
        settingText_ = false;
        return;
    }
    lines_->setPlainText(text);
    settingText_ = false;
}

void SettingsFieldRow::setError(std::optional<QString> error) {
    error_->setVisible(error.has_value());
    error_->setText(error.value_or(QString()));
    if (error && error->isEmpty()) error_->setMinimumHeight(QFontMetrics(error_->font()).height());
}

bool SettingsFieldRow::placeholderShown() const {
    return line_ ? line_->text().isEmpty() : lines_->document()->isEmpty();
}

}  // namespace brevanto::ui
