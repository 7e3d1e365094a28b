#pragma once
// The editor canvas on a seeded database: the screen with its model, manual
// timers for the debounces and the session's work group.
#include <QLabel>
#include <memory>

#include "InvoicesFixture.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Screens/Invoices/InvoiceCanvasScreen.hpp"
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"
#include "support/ManualTimers.hpp"
#include "support/JoinedWork.hpp"

namespace brevanto::testing {

using namespace std::chrono_literals;

class CanvasScreenTest : public InvoicesDatabaseTest {
protected:
    void insertTemplate() {
        exec("INSERT INTO invoice_template (id, org_id, name, config, default_for, language, created_at, updated_at) "
             "VALUES ('t-1', 'org-1', 'Klassiek', ?, 'factuur', 'nl', 'x', 'x')",
             {std::string(defaultLayoutJSON)});
    }
    std::unique_ptr<InvoiceCanvasScreen> open(const std::string& id) {
        InvoicesEnvironment modelSources;
        modelSources.invoices = [this]() -> std::optional<InvoiceRepository> { return InvoiceRepository(database, clock); };
        // Writes finish after the screen and the test have gone: the count lives on with them.
        modelSources.syncNow = [count = syncCount] { ++*count; };
        model = std::make_unique<InvoiceEditorModel>(id, modelSources, InvoiceEditorTimings{}, timers.factory());
        InvoicesEnvironment sources = modelSources;
        sources.org = [this]() -> std::optional<OrgRepository> { return OrgRepository(database); };
        sources.customers = [this]() -> std::optional<CustomerRepository> { return CustomerRepository(database); };
        sources.clock = &clock;
        sources.work = &sessionWork;
        auto screen = std::make_unique<InvoiceCanvasScreen>(*model, sources, InvoiceEditorTimings{}, timers.factory(),
                                                            layout);
        screen->resize(720, 900);
        screen->show();
        model->start();
        return screen;
    }
    // Fires the layout debounce until the pages are shown.
    bool laidOut(InvoiceCanvasScreen& screen) {
        return waitUntil([&] {
            timers.fire(90ms);
            return screen.shownContent() == screen.canvas() && screen.canvas()->pageCount() > 0;
        });
    }
    QStringList texts(QWidget* widget) {
        QStringList all;
        for (auto* label : widget->findChildren<QLabel*>())
            if (label->isVisibleTo(widget)) all << label->text();
        return all;
    }

    // The layout the screen uses (the engine's unless a test sets one).
    InvoiceCanvasPipeline::Layout layout;
    test::ManualTimers timers;
    std::unique_ptr<InvoiceEditorModel> model;
    std::shared_ptr<int> syncCount = std::make_shared<int>(0);
    const int& syncs = *syncCount;
    // Stands in for the session's group; goes first, so its writes end before the database.
    test::JoinedWork sessionWork;
};

}  // namespace brevanto::testing
