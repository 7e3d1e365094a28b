#include "UI/RecordLoadStateView.hpp"

#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "UI/BrevantoIcon.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;

// The centred warning panel: icon, title, optional message and the retry button.
class RecordLoadStateView::Panel : public QWidget {
public:
    explicit Panel(QWidget* parent)
        : QWidget(parent),
          icon_(new QLabel(this)),
          title_(new InkLabel(QString(), Style::cardTitle, Colors::fg, this)),
          message_(new InkLabel(QString(), Style::bodySm, Colors::fgMuted, this)),
          button_(new QPushButton(this)) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(32, 16, 32, 16);
        column->setSpacing(8);
        column->addStretch(1);
        column->addWidget(icon_, 0, Qt::AlignHCenter);
        column->addWidget(title_);
        column->addWidget(message_);
        column->addWidget(button_, 0, Qt::AlignHCenter);
        column->addStretch(1);
        title_->setFont(BrevantoTokens::Typography::faceFont(BrevantoTokens::Typography::sansSemiBold, 14));
        message_->setFont(BrevantoTokens::Typography::faceFont(BrevantoTokens::Typography::sansRegular, 13));
        title_->setAlignment(Qt::AlignHCenter);
        message_->setAlignment(Qt::AlignHCenter);
        button_->setDefault(true);
        paintIcon();
        connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { paintIcon(); });
    }

    void present(const QString& title, const std::optional<QString>& message, const QString& retry) {
        title_->setText(title);
        message_->setVisible(message.has_value());
        message_->setText(message.value_or(QString()));
        button_->setText(retry);
    }

    QPushButton* button() const { return button_; }

private:
    void paintIcon() { icon_->setPixmap(brevantoIconPixmap(BrevantoIcon::warning, 28, Colors::fg.color())); }

    QLabel* icon_;
    InkLabel* title_;
    InkLabel* message_;
    QPushButton* button_;
};

RecordLoadStateView::RecordLoadStateView(Texts texts, QWidget* parent)
    : QWidget(parent), texts_(std::move(texts)), stack_(new QStackedLayout(this)), loading_(new QWidget(this)),
      panel_(new Panel(this)) {
    auto* centre = new QVBoxLayout(loading_);
    centre->addWidget(new ActivitySpinner(20, loading_), 0, Qt::AlignCenter);
    stack_->addWidget(loading_);
    stack_->addWidget(panel_);
    connect(panel_->button(), &QPushButton::clicked, this, &RecordLoadStateView::retryRequested);
    showLoading();
}

void RecordLoadStateView::showLoading() { stack_->setCurrentWidget(loading_); }

void RecordLoadStateView::showNotFound() { showPanel(texts_.notFoundTitle, texts_.notFoundMessage); }

void RecordLoadStateView::showFailed(const QString& message) { showPanel(texts_.failedTitle, message); }

void RecordLoadStateView::showPanel(const QString& title, const std::optional<QString>& message) {
    panel_->present(title, message, texts_.retryTitle);
    stack_->setCurrentWidget(panel_);
}

void RecordLoadStateView::showContent(QWidget* content) {
    if (content_ != content) {
        if (content_) {
            stack_->removeWidget(content_);
            content_->deleteLater();
        }
        content_ = content;
        if (content_) stack_->addWidget(content_);
    }
    if (content_) stack_->setCurrentWidget(content_);
}

}  // namespace brevanto::ui
