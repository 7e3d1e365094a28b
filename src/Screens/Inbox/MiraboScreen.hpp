#pragma once
// The receipt inbox in the main window: status tabs and a category menu over
// a live list of incoming invoices and receipts, the import and cloud-folder
// buttons, the Dropbox banner, and one status bar under the list. Files
// dropped on a list with rows are uploaded; a row opens its detail screen.
#include <QWidget>
#include <functional>
#include <memory>

#include "Persistence/InboxRecords.hpp"
#include "Screens/Inbox/MiraboScreenModel.hpp"

class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace brevanto::ui {
class BrevantoSegmentedControl;
class DropboxMigrationBanner;
class EmptyState;
class FileDialogs;
class InlineStatusBar;
class PlainButton;
}  // namespace brevanto::ui

class QHBoxLayout;

namespace brevanto {

struct ScreenContext;
class MiraboListModel;

class MiraboScreen : public QWidget {
    Q_OBJECT
public:
    using OpenDetail = std::function<void(QWidget* from, const IncomingInvoiceRecord& record)>;

    // Takes over the model.
    MiraboScreen(MiraboScreenModel* model, ui::FileDialogs& dialogs, OpenDetail openDetail,
                 QWidget* parent = nullptr);
    ~MiraboScreen() override;

    MiraboScreenModel& model() const { return *model_; }
    ui::BrevantoSegmentedControl* tabs() const { return tabs_; }
    QToolButton* categoryButton() const { return category_; }
    QMenu* categoryMenu() const { return categoryMenu_; }
    ui::PlainButton* importButton() const { return import_; }
    ui::PlainButton* syncButton() const { return sync_; }
    ui::DropboxMigrationBanner* banner() const { return banner_; }
    QListView* list() const { return list_; }
    ui::EmptyState* emptyState() const { return empty_; }
    ui::InlineStatusBar* statusBar() const { return bar_; }
    bool showsList() const;

    // The import button's file dialog.
    void importFiles();
    // Asks "Dropbox ontkoppelen?" and disconnects on yes.
    void confirmDisconnect();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshItems();
    void placeFilters();
    void refreshStatus();

    MiraboScreenModel* model_;
    ui::FileDialogs& dialogs_;
    OpenDetail openDetail_;
    ui::BrevantoSegmentedControl* tabs_;
    QToolButton* category_;
    QMenu* categoryMenu_;
    ui::PlainButton* sync_;
    ui::PlainButton* import_;
    ui::DropboxMigrationBanner* banner_;
    QStackedWidget* stack_;
    ui::EmptyState* empty_;
    QListView* list_;
    MiraboListModel* rows_;
    ui::InlineStatusBar* bar_;
    QObject* watchedWindow_ = nullptr;
    QWidget* filters_ = nullptr;
    QHBoxLayout* toolbarLine_ = nullptr;  // the title line the filters leave and rejoin
    bool filtersBelow_ = false;
    bool filtersPlaced_ = false;
    bool started_ = false;
};

// The screen for the main window's sidebar (filter "alle") or a deep link.
QWidget* makeMiraboScreen(ScreenContext& context, MiraboRepository::InboxFilter filter, QWidget* parent);

}  // namespace brevanto
