#pragma once
// The statistics sheet of one invoice ("Statistieken"): portal opens, unique
// sessions and bounce rate, sessions per device as a ring, sessions per day as
// an area chart, and the payment position. Online only and read-only: one
// server call each time the sheet is shown; the result stays until it closes.
// A window-modal dialog; open it with open().
#include "Support/LatestOnly.hpp"
#include <QDialog>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "APIClient/InvoiceStatsModels.hpp"
#include "App/BackgroundWork.hpp"
#include "UI/BrevantoTokens.hpp"

class QVBoxLayout;

namespace brevanto {

namespace ui {
class SectionSlot;
}

class SyncAPIClient;
struct InvoicesEnvironment;

class InvoiceStatsView : public QDialog {
    Q_OBJECT
public:
    using ClientSource = std::function<std::shared_ptr<const SyncAPIClient>()>;

    struct DeviceSlice {
        std::string id;  // "desktop", "mobile", "tablet"
        QString label;
        std::int64_t value = 0;
        const ui::ColorToken* color = nullptr;
        bool operator==(const DeviceSlice&) const = default;
    };

    static inline const QString title = QStringLiteral("Statistieken");

    // `status` is the invoice's raw status (empty before the editor has it).
    InvoiceStatsView(ClientSource client, std::string invoiceId, std::optional<std::string> invoiceNumber,
                     std::string status, QWidget* parent = nullptr);
    ~InvoiceStatsView() override;

    const std::optional<InvoiceStats>& stats() const { return stats_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    QWidget* body() const;

    // Loads the statistics; a load still running is cancelled.
    void load();

    // Desktop, mobile and tablet, each only with more than 0 sessions.
    static std::vector<DeviceSlice> deviceSlices(const InvoiceStats& stats);
    // bounceRate × 100, halves away from zero; none when it is no 64-bit number.
    static std::optional<std::int64_t> bouncePercent(double bounceRate);
    // "laag" below 30, "gemiddeld" below 60, else "hoog".
    static QString bounceClass(std::int64_t percent);
    static QString errorText(const std::exception_ptr& error);
    // The size a sheet of at least 560 × 680 (ideally 640 × 820) takes on a
    // screen of `available` size.
    static QSize clampedSize(QSize available);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showBody();
    void addStatistics(QVBoxLayout* column, const InvoiceStats& stats);

    ClientSource client_;
    std::string invoiceId_;
    std::optional<InvoiceStats> stats_;
    bool isLoading_ = true;
    std::optional<QString> errorMessage_;
    LatestOnly sequence_;
    BackgroundWork::JobHandle loadJob_;
    ui::SectionSlot* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    BackgroundWork work_;  // last: its jobs are cancelled before the rest goes
};

// The sheet over `parent`'s window, on the environment's client.
InvoiceStatsView* makeInvoiceStatsView(const InvoicesEnvironment& environment, const std::string& invoiceId,
                                       const std::optional<std::string>& invoiceNumber, const std::string& status,
                                       QWidget* parent);

}  // namespace brevanto
