#pragma once
// The application-wide sync status as a small pill button (a glyph or a
// spinner and the Dutch status text, coloured by how serious the status is),
// and the glyph of one record's own sync state.
//
// The design system does not know the environment: the screen hands the chip
// the displayed status's case and title (SyncChip::Status::from takes any
// value with kind() and title(), such as the environment's SyncDisplayStatus).
#include <QAbstractButton>
#include <QString>

#include <optional>
#include <string>

#include "UI/BrevantoIcon.hpp"
#include "UI/SemanticTone.hpp"

class QPainter;
class QTimer;

namespace brevanto::ui {

class SyncChip : public QAbstractButton {
    Q_OBJECT
public:
    // The cases of the displayed sync status, in the environment's order.
    enum class Case { synced, offline, failed, conflicts, syncing, waitingForServer };

    struct Status {
        Case kind = Case::synced;
        QString title = QStringLiteral("Gesynchroniseerd");

        template <typename DisplayStatus>
        static Status from(const DisplayStatus& status) {
            return {static_cast<Case>(static_cast<int>(status.kind())), QString::fromStdString(status.title())};
        }
        bool operator==(const Status&) const = default;
    };

    // The look of a case: tone, glyph (none while a spinner turns) and whether
    // the tone's background fills the capsule (muted states stay clear).
    struct Look {
        SemanticTone tone;
        std::optional<BrevantoIcon> glyph;
        bool spinner;
        bool filled;
    };
    static Look lookOf(Case kind);

    explicit SyncChip(const Status& status, QWidget* parent = nullptr);
    void setStatus(const Status& status);
    const Status& status() const { return status_; }
    // The status text as drawn in the current width (elided on one line).
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSpinner();
    Status status_;
    QTimer* spin_;
    int step_ = 0;
};

// One record's sync state as a 13 px glyph: a refresh glyph while it waits to
// be sent ("pendingUpload", "localOnly", "pending"), an alert glyph for
// "conflict", nothing for any other text. Matching is exact and case-sensitive.
class SyncStateIcon : public QWidget {
    Q_OBJECT
public:
    enum class Glyph { none, pending, conflict };
    static Glyph glyphFor(const std::optional<QString>& syncState);
    static constexpr int size = 13;
    // The glyph's accessible text ("Wacht op synchronisatie", "Synchronisatieconflict"), empty for none.
    static QString accessibleText(Glyph glyph);
    // A row's accessible name with the mark it shows beside it: "Acme,
    // Synchronisatieconflict"; the name alone without a mark.
    static QString markedName(const QString& name, const std::optional<QString>& syncState);
    static void paint(QPainter& painter, const QPoint& topLeft, Glyph glyph);

    explicit SyncStateIcon(std::optional<QString> syncState = std::nullopt, QWidget* parent = nullptr);
    void setSyncState(std::optional<QString> syncState);
    Glyph glyph() const { return glyph_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph glyph_ = Glyph::none;
};

}  // namespace brevanto::ui
