#pragma once
// The signed-in main window: the sidebar of the application's sections (with
// the Mirabo badge and the account menu at its foot) and the selected
// section's screen, with the notification bell while the dashboard shows.
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "Screens/Navigation/NavigationRoutes.hpp"

class QListWidget;
class QListWidgetItem;
class QStackedWidget;
class QHBoxLayout;

namespace brevanto {
namespace ui {
class CountPill;
}
struct ScreenContext;
class ScreenRegistry;
}

namespace brevanto::shell {

class BellButton;

class RootShell final : public QWidget {
    Q_OBJECT
public:
    RootShell(ScreenContext& context, const ScreenRegistry& registry, std::optional<SidebarItem> initial = std::nullopt,
              QWidget* parent = nullptr);
    std::optional<SidebarItem> selection() const { return selection_; }
    void select(std::optional<SidebarItem> item);
    std::int64_t miraboNieuwCount() const { return miraboNieuwCount_; }
    // The Mirabo row's badge, at the row's end.
    ui::CountPill* miraboBadge() const { return miraboBadge_; }
    BellButton* bell() const { return bell_; }
    // The detail column's content: the selected item's navigation stack (the
    // contacts split for Contacten).
    QWidget* detail() const { return detail_; }

private:
    void showDetail();
    void showContactDetail();
    void setBadge(std::int64_t count);

    ScreenContext& context_;
    const ScreenRegistry& registry_;
    std::optional<SidebarItem> selection_;
    std::int64_t miraboNieuwCount_ = 0;
    std::optional<std::string> selectedContactId_;
    QListWidget* sidebar_;
    QListWidgetItem* miraboRow_ = nullptr;
    ui::CountPill* miraboBadge_ = nullptr;
    QWidget* detailHolder_;
    QHBoxLayout* detailLayout_;
    QWidget* detail_ = nullptr;
    QWidget* contactDetailHolder_ = nullptr;
    BellButton* bell_;
};

}  // namespace brevanto::shell
