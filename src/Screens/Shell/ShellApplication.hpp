#pragma once
// The application: its windows (the main window, the settings window
// "instellingen", one window per invoice, raised when already open), the
// menu command "Nu synchroniseren" (Ctrl+Shift+R), the lock over every
// window, the return to the foreground, the invoice sheet of a tapped
// notification and the question before an onboarding link is followed.
#include <QAction>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Shell/MainWindow.hpp"

#include <QDialog>

namespace brevanto {
class AppEnvironment;
class AppLockSceneFeed;
class BackgroundServices;
}
class QMenuBar;

namespace brevanto::shell {



class ShellApplication final : public QObject, public Navigator {
    Q_OBJECT
public:
    // Runs after the start-up's bootstrap with the signed-in organisation
    // (from the stored token pair); the program hangs the organisation's font
    // sync here.
    using AfterBootstrap = std::function<void(const std::string& organizationId)>;

    ShellApplication(AppEnvironment& environment, BackgroundServices& services, ScreenRegistry registry,
                     QObject* parent = nullptr);
    ~ShellApplication() override;

    // Shows the main window and runs the start task: bootstrap, then
    // `bootstrapped`, then `after` with the signed-in organisation.
    void start(std::function<void()> bootstrapped = {}, AfterBootstrap after = {});
    MainWindow* mainWindow() const { return mainWindow_.data(); }
    QAction* syncNowAction() const { return syncNow_; }
    QAction* settingsAction() const { return settings_; }
    QWidget* settingsWindow() const { return settingsWindow_.data(); }
    QWidget* invoiceWindow(const std::string& invoiceId) const;
    ScreenContext& context() { return context_; }
    const ScreenRegistry& registry() const { return registry_; }

    // Navigator
    void openInvoiceWindow(const InvoiceWindowID& window) override;
    void openSettingsWindow(const std::optional<std::string>& pane = std::nullopt) override;
    void pushInvoiceEditor(QWidget* from, const InvoiceRoute& route) override;
    void presentInvoiceSheet(QWidget* from, const InvoiceRoute& route) override;
    void presentIncomingInvoiceSheet(QWidget* from, const IncomingInvoiceRecord& record) override;
    QWidget* makeInvoiceEditor(const std::string& invoiceId) override;
    QWidget* makeOrgSwitcher() override;
    void push(QWidget* from, QWidget* screen, const std::string& title) override;

signals:
    // The main window now shows "login", "onboarding" or "shell".
    void rootChanged(const QString& name);

protected:
    // The person's own input, for the lock's return from the background.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void decorate(QWidget* window);
    void addMenus(QWidget* window, QMenuBar* bar);
    void addMenuBar(QWidget* window);
    void refreshSyncAction();
    // While the app lock holds: keeps `open` for the unlock and says true.
    bool holdWhileLocked(std::function<void()> open);
    void openHeldWindows();
    void closeSessionWindows();
    void followDeepLink();
    void askOnboarding();
    void askForeignDatabase();
    void applicationStateChanged(Qt::ApplicationState state);

    AppEnvironment& environment_;
    BackgroundServices& services_;
    ScreenRegistry registry_;
    ScreenContext context_;
    QAction* syncNow_;
    QAction* settings_ = nullptr;
    QAction* quit_ = nullptr;
    QPointer<MainWindow> mainWindow_;
    QPointer<QWidget> settingsWindow_;
    std::map<std::string, QPointer<QWidget>> invoiceWindows_;
    QPointer<QDialog> deepLinkSheet_;
    std::unique_ptr<AppLockSceneFeed> sceneFeed_;
    std::vector<std::function<void()>> heldOpenings_;
    bool wasSignedIn_ = false;
    bool stateSeen_ = false;
    // Where the pointer was last seen: a window shown under a resting pointer
    // is no movement of the person's.
    QPointF pointer_;
};

}  // namespace brevanto::shell
