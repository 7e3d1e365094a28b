#pragma once
// Shows a record looked up by identifier: a centred spinner (with a text
// beside it when given) while it loads, the screen's own content once it is
// found, and a warning panel with a retry button when it is not there or
// failed to load. The panel stays (with the focus on its button) while it is
// shown again with the same texts.
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

#include "UI/RecordLoadState.hpp"

class QStackedLayout;

namespace brevanto::ui {
class EmptyState;
}

namespace brevanto::ui {

class RecordLoadStateView : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString notFoundTitle;
        std::optional<QString> notFoundMessage;
        QString failedTitle;
        QString retryTitle;
        // Beside the spinner while loading ("Offerte laden…").
        std::optional<QString> loadingText = std::nullopt;
    };
    explicit RecordLoadStateView(Texts texts, QWidget* parent = nullptr);

    void showLoading();
    void showNotFound();
    void showFailed(const QString& message);
    // Shows `content` as it is (the view takes it over; the previous content is
    // deleted), with nothing added around it.
    void showContent(QWidget* content);

    // Shows a state; `makeContent(record)` builds the content of a found record.
    template <typename Record, typename MakeContent>
    void showState(const RecordLoadState<Record>& state, MakeContent&& makeContent) {
        using Case = typename RecordLoadState<Record>::Case;
        switch (state.kind()) {
            case Case::found: showContent(std::forward<MakeContent>(makeContent)(*state.record())); break;
            case Case::failed: showFailed(QString::fromStdString(*state.failureMessage())); break;
            case Case::loading: showLoading(); break;
            case Case::notFound: showNotFound(); break;
        }
    }

    QWidget* content() const { return content_; }
    // The panel shown for not found or failed, while it is shown.
    EmptyState* panel() const { return panel_; }

signals:
    // The retry button of either panel; once per press.
    void retryRequested();

private:
    void showPanel(const QString& title, const std::optional<QString>& message);

    Texts texts_;
    QStackedLayout* stack_;
    QWidget* loading_;
    EmptyState* panel_ = nullptr;
    std::pair<QString, std::optional<QString>> panelTexts_;
    QWidget* content_ = nullptr;
};

}  // namespace brevanto::ui
