#include "Screens/Shell/ShellWidgets.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brevanto::shell {

Alert::Alert(Tone tone, QWidget* parent, std::function<void()> onDismiss)
    : QFrame(parent), title_(label({}, TextStyle::labelMd, ColorRole::ink, this)),
      message_(label({}, TextStyle::bodySm, ColorRole::ink, this)) {
    const QColor accent = toneDot(tone);
    QColor fill = accent;
    fill.setAlpha(darkAppearance() ? 46 : 26);
    setObjectName(QStringLiteral("alert"));
    setStyleSheet(QStringLiteral("#alert { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(fill.name(QColor::HexArgb), accent.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_->setWordWrap(true);
    message_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(message_);
    row->addLayout(texts, 1);
    if (onDismiss) {
        auto* close = new QPushButton(QStringLiteral("×"), this);
        close->setFlat(true);
        close->setAccessibleName(QStringLiteral("Sluiten"));
        close->setFixedSize(22, 22);
        row->addWidget(close, 0, Qt::AlignTop);
        connect(close, &QPushButton::clicked, this, [this, onDismiss] {
            hide();
            onDismiss();
        });
    }
    hide();
}

void Alert::show(const QString& title, const QString& message) {
    title_->setText(title);
    message_->setText(message);
    message_->setVisible(!message.isEmpty());
    QFrame::show();
}

QString Alert::title() const { return title_->text(); }
QString Alert::message() const { return message_->text(); }

QLabel* sectionHeader(const QString& title, QWidget* parent) {
    auto* header = label(title.toUpper(), TextStyle::caption, ColorRole::inkMuted, parent);
    QFont f = header->font();
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::PercentageSpacing, 106);
    header->setFont(f);
    return header;
}

FieldGroup::FieldGroup(QWidget* parent)
    : QFrame(parent), rows_(new QVBoxLayout), error_(label({}, TextStyle::caption, ColorRole::danger)) {
    setObjectName(QStringLiteral("fieldGroup"));
    setStyleSheet(QStringLiteral("#fieldGroup { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(color(ColorRole::surface).name(), color(ColorRole::border).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    rows_->setSpacing(0);
    column->addLayout(rows_);
    error_->setWordWrap(true);
    error_->setContentsMargins(12, 0, 12, 8);
    error_->hide();
    column->addWidget(error_);
}

QLineEdit* FieldGroup::addField(const QString& labelText, const QString& placeholder, const QString& objectName) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    auto* name = label(labelText, TextStyle::bodySm, ColorRole::ink, row);
    name->setMinimumWidth(140);
    auto* edit = new QLineEdit(row);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    edit->setFont(shell::font(TextStyle::bodySm));
    edit->setFrame(false);
    edit->setAccessibleName(labelText);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, color(ColorRole::surface));
    p.setColor(QPalette::Text, color(ColorRole::ink));
    p.setColor(QPalette::PlaceholderText, color(ColorRole::inkMuted));
    edit->setPalette(p);
    name->setBuddy(edit);
    layout->addWidget(name);
    layout->addWidget(edit, 1);
    addRow(row);
    return edit;
}

void FieldGroup::addRow(QWidget* row) {
    if (rowCount_++ > 0) {
        auto* line = new QFrame(this);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(color(ColorRole::border).name()));
        rows_->addWidget(line);
    }
    row->setParent(this);
    rows_->addWidget(row);
}

void FieldGroup::setError(const QString& error) {
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
}

CenteredColumn centeredColumn(QWidget* parent, int maxWidth, int spacing, int padding, bool scrolling,
                              bool verticallyCentred) {
    CenteredColumn result;
    auto* outer = new QVBoxLayout(parent);
    outer->setContentsMargins(0, 0, 0, 0);
    paintBackground(parent);
    auto* column = new QWidget;
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    result.content = new QVBoxLayout(column);
    result.content->setSpacing(spacing);
    result.content->setContentsMargins(padding, padding, padding, padding);
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    if (scrolling) {
        auto* scroll = new QScrollArea(parent);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(holder);
        paintBackground(holder);
        scroll->viewport()->setAutoFillBackground(false);
        outer->addWidget(scroll);
    } else {
        auto* vertical = new QVBoxLayout;
        if (verticallyCentred) vertical->addStretch(1);
        vertical->addWidget(holder);
        if (verticallyCentred) vertical->addStretch(1);
        outer->addLayout(vertical);
    }
    result.page = column;
    return result;
}

}  // namespace brevanto::shell
