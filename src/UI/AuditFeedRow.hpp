#pragma once
// One entry of an organisation's activity log: the actor's avatar with a badge
// of the kind of record, the action sentence, the actor's name and address,
// the caller's relative time, a "Gepland" badge for scheduled entries, and the
// raw details behind a "Details" disclosure.
#include <optional>

#include <QWidget>

#include "UI/BrevantoIcon.hpp"

class QPlainTextEdit;

namespace brevanto::ui {

class Avatar;
class TokenIconView;
class FilledPanel;
class PlainButton;
class StatusBadge;
class TokenLabel;

class AuditFeedRow : public QWidget {
    Q_OBJECT
public:
    AuditFeedRow(const QString& name, const QString& email, BrevantoIcon entityIcon, const QString& actionLabel,
                 bool scheduled, const QString& relativeTime, const std::optional<QString>& detailsJson,
                 QWidget* parent = nullptr);

    // Name and address joined by " · ", the empty ones left out.
    static QString subtitle(const QString& name, const QString& email);
    // Present, not empty and not the text "null".
    static bool hasDetails(const std::optional<QString>& detailsJson);

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

    Avatar* avatar() const { return avatar_; }
    TokenLabel* subtitleLabel() const { return subtitle_; }
    TokenLabel* timeLabel() const { return time_; }
    StatusBadge* scheduledBadge() const { return badge_; }
    PlainButton* detailsButton() const { return detailsButton_; }
    FilledPanel* detailsBlock() const { return detailsBlock_; }
    QPlainTextEdit* detailsText() const { return detailsText_; }

private:
    Avatar* avatar_;
    TokenLabel* subtitle_ = nullptr;
    TokenLabel* time_;
    StatusBadge* badge_ = nullptr;
    PlainButton* detailsButton_ = nullptr;
    TokenIconView* chevron_ = nullptr;
    FilledPanel* detailsBlock_ = nullptr;
    QPlainTextEdit* detailsText_ = nullptr;
    bool expanded_ = false;
};

}  // namespace brevanto::ui
