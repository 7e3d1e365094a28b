// The invoice view as the program builds it (the page, the settings panel
// beside it), in a window with the "Bewerken" menu: undo and redo take back
// and do again every step of the invoice's history, the panel's edits as the
// page's, wherever the focus is in the view; and a refused step's words go
// with the next change of the invoice.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include "InvoiceWindowFixture.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/RecordBinding.hpp"
#include "Screens/Invoices/InvoiceCanvasScreen.hpp"
#include "Screens/Invoices/InvoiceEditorModel.hpp"
#include "Screens/Invoices/LineItemsEditOverlay.hpp"
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"
#include "Screens/Invoices/InvoiceSettingsSidebar.hpp"
#include "Screens/Invoices/InvoiceSidebarHost.hpp"
#include "UI/InlineStatusBar.hpp"
#include "Support/Log.hpp"
#include "UI/WindowCommands.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::testing {
namespace {

struct InvoiceViewHistoryTest : InvoiceWindowTest {
    ~InvoiceViewHistoryTest() override {
        view = nullptr;
        frame.reset();
    }

    template <typename Record>
    void store(const Record& record) {
        environment->database()->write([&](DatabaseConnection& db) { saveRecord(db, record); });
    }

    // A draft with three lines, opened in a window with the menus' commands.
    void openDraft() {
        signedIn();
        InvoiceTemplateRecord layout;
        layout.id = "t-1";
        layout.orgId = "org-1";
        layout.name = "Klassiek";
        layout.config = std::string(defaultLayoutJSON);
        layout.defaultFor = "factuur";
        layout.language = "nl";
        layout.createdAt = layout.updatedAt = "2026-01-01T00:00:00Z";
        layout.syncState = "synced";
        store(layout);
        DraftInvoiceRecord invoice = invoiceRecord("inv-1", "draft");
        store(invoice);
        for (int n = 0; n < 3; ++n) {
            InvoiceLineRecord line;
            line.id = "inv-1-line-" + std::to_string(n);
            line.invoiceId = "inv-1";
            line.sortOrder = n;
            line.description = "Ontwerpwerk week " + std::to_string(n + 1);
            line.lineMode = "quantity";
            line.quantityHundredths = 100;
            line.unitPriceCents = 9500;
            line.lineTotalCents = 9500;
            line.createdAt = line.updatedAt = "2026-12-01T09:00:00Z";
            line.syncState = "synced";
            store(line);
        }
        frame = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(frame.get());
        auto* bar = new QMenuBar(frame.get());
        column->setMenuBar(bar);
        commands = &ui::WindowCommands::of(frame.get());
        commands->addEditMenu(bar);
        view = qobject_cast<InvoiceDetailWindow*>(makeInvoiceDetailWindow(*context, "inv-1", frame.get()));
        ASSERT_NE(view, nullptr);
        column->addWidget(view);
        frame->resize(1280, 800);
        frame->show();
        QApplication::setActiveWindow(frame.get());
        host = view->findChild<InvoiceSidebarHost*>();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(waitUntil([&] { return host->settings() != nullptr && host->settings()->lines().size() == 3u; }));
        canvas = view->findChild<InvoiceCanvasScreen*>();
        ASSERT_NE(canvas, nullptr);
    }

    // The invoice as the page has it: its own copy, by its own query.
    const InvoiceDetail* pageCopy() const {
        const auto* model = canvas->findChild<InvoiceEditorModel*>();
        return model != nullptr ? model->state().record() : nullptr;
    }

    std::size_t storedLines() {
        return environment->database()->read([](DatabaseConnection& db) {
            return InvoiceRepository::fetchInvoiceDetail(db, "inv-1")->lines.size();
        });
    }
    std::optional<std::string> storedReference() {
        return environment->database()->read([](DatabaseConnection& db) {
            return InvoiceRepository::fetchInvoiceDetail(db, "inv-1")->invoice.referenceNumber;
        });
    }
    std::string storedDescription(const std::string& lineId) {
        return environment->database()->read([&](DatabaseConnection& db) {
            const auto detail = InvoiceRepository::fetchInvoiceDetail(db, "inv-1");
            for (const auto& line : detail->lines)
                if (line.id == lineId) return line.description;
            return std::string("(no line)");
        });
    }
    // The stored lines, "description@sortOrder", in their order.
    std::string storedLineOrder() {
        return environment->database()->read([&](DatabaseConnection& db) {
            std::string text;
            const auto detail = InvoiceRepository::fetchInvoiceDetail(db, "inv-1");
            for (const auto& line : detail->lines)
                text += line.description + "@" + std::to_string(line.sortOrder) + "; ";
            return text;
        });
    }
    // The menu's undo or redo, once the history is still and the menu follows it.
    void trigger(QAction* action) {
        ASSERT_TRUE(waitUntil([&] { return !canvas->history().isRestoring(); }));
        ui::test::ScreenTest::settle();
        commands->follow();
        ASSERT_TRUE(action->isEnabled()) << action->text().toStdString() << " is greyed out";
        action->trigger();
    }
    // No step was refused: the page shows no words of a refusal.
    bool nothingRefused() const {
        const auto& shown = canvas->statusBar()->state();
        return !(shown == ui::InlineStatusBar::State::failure(InvoiceUndoHistory::undoChangedElsewhereText)) &&
               !(shown == ui::InlineStatusBar::State::failure(InvoiceUndoHistory::redoChangedElsewhereText));
    }
    std::string storedVat() {
        return environment->database()->read([](DatabaseConnection& db) {
            return InvoiceRepository::fetchInvoiceDetail(db, "inv-1")->invoice.vatTreatment;
        });
    }
    // A key on whatever has the focus now.
    static void press(int key, Qt::KeyboardModifiers modifiers) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
    }
    // The bin of a line on the page.
    QWidget* deleteButton(const std::string& lineId) {
        auto* lines = canvas->findChild<LineItemsEditOverlay*>();
        return lines != nullptr ? lines->deleteButton(lineId) : nullptr;
    }
    // A button beside the page (the toolbar's when the window shows one, else the panel's).
    QWidget* buttonBesideThePage() {
        if (QToolBar* toolbar = view->toolbar())
            for (QAction* action : toolbar->actions())
                if (QWidget* button = toolbar->widgetForAction(action); button != nullptr && button->isVisible())
                    return button;
        for (auto* button : host->settings()->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->isEnabled()) return button;
        return nullptr;
    }

    std::unique_ptr<QWidget> frame;
    ui::WindowCommands* commands = nullptr;
    // Held by guarded pointer: a test that outlives one of them fails, not crashes.
    QPointer<InvoiceDetailWindow> view;
    QPointer<InvoiceSidebarHost> host;
    QPointer<InvoiceCanvasScreen> canvas;
};

TEST_F(InvoiceViewHistoryTest, UndoAndRedoTakeEveryStepOfThePanelWhereverTheFocusIs) {
    openDraft();
    // A line deleted by its bin on the page.
    ASSERT_TRUE(waitUntil([&] { return deleteButton("inv-1-line-0") != nullptr; }));
    QTest::mouseClick(deleteButton("inv-1-line-0"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return storedLines() == 2u && view->detail() && view->detail()->lines.size() == 2u; }));
    // Ctrl+Z with the focus beside the page brings it back.
    QWidget* toolbar = buttonBesideThePage();
    ASSERT_NE(toolbar, nullptr);
    toolbar->setFocus(Qt::TabFocusReason);
    ui::test::ScreenTest::settle();
    commands->follow();
    EXPECT_TRUE(commands->undoAction()->isEnabled()) << "the menu offers no undo after the delete";
    press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return storedLines() == 3u; })) << "Ctrl+Z beside the page did not bring the line back";
    ASSERT_TRUE(waitUntil([&] { return !canvas->history().isRestoring(); }));
    // Undo with the focus on a line's bin on the page takes the step before
    // it back too (the first undo left nothing more: the line is there).
    EXPECT_FALSE(canvas->history().canUndo());

    // A header edit in the panel: the menu's "Ongedaan maken" is there for it and takes it back.
    ASSERT_EQ(storedVat(), "nl_21");
    host->settings()->chooseVat(VatTreatment::nl9);
    ASSERT_TRUE(waitUntil([&] { return storedVat() == "nl_9"; }));
    ui::test::ScreenTest::settle();
    commands->follow();
    ASSERT_TRUE(commands->undoAction()->isEnabled()) << "the menu's undo is greyed out after a header edit";
    commands->undoAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return storedVat() == "nl_21"; })) << "the menu's undo did not take the edit back";
    ASSERT_TRUE(waitUntil([&] { return !canvas->history().isRestoring(); }));
    commands->follow();
    ASSERT_TRUE(commands->redoAction()->isEnabled());
    commands->redoAction()->trigger();
    EXPECT_TRUE(waitUntil([&] { return storedVat() == "nl_9"; })) << "the menu's redo did not do it again";
    // Ctrl+Z with the focus on a line's bin on the page takes the panel's edit back.
    ASSERT_TRUE(waitUntil([&] { return !canvas->history().isRestoring() && deleteButton("inv-1-line-2") != nullptr; }));
    deleteButton("inv-1-line-2")->setFocus(Qt::TabFocusReason);
    ui::test::ScreenTest::settle();
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return storedVat() == "nl_21"; })) << "Ctrl+Z on a line's bin did not take the edit back";
}

// Every step goes back and comes again by the menu in the full window: a line
// deleted on the page, a line edited in the panel and a header field of the
// panel, with the window's own writes and syncs in between.
TEST_F(InvoiceViewHistoryTest, RedoDoesAgainWhatUndoTookBackForEveryKindOfStep) {
    brevanto::ScopedLogCapture log;  // a refused step says in the log what stood in its way
    openDraft();
    ASSERT_TRUE(waitUntil([&] { return deleteButton("inv-1-line-0") != nullptr; }));
    QTest::mouseClick(deleteButton("inv-1-line-0"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return storedLines() == 2u && view->detail() && view->detail()->lines.size() == 2u; }));
    trigger(commands->undoAction());
    ASSERT_TRUE(waitUntil([&] { return storedLines() == 3u; })) << "undo did not bring the line back";
    ASSERT_TRUE(waitUntil([&] { return view->detail() && view->detail()->lines.size() == 3u; }));
    trigger(commands->redoAction());
    EXPECT_TRUE(waitUntil([&] { return storedLines() == 2u && !canvas->history().isRestoring(); }))
        << "redo did not delete the line again";
    EXPECT_TRUE(nothingRefused()) << "redo of the delete was refused";
    // The delete reaches the server and comes back with the next pull before
    // the next undo: the line is still this device's to bring back.
    ASSERT_TRUE(waitUntil([&] { return !canvas->history().isRestoring(); }));
    ASSERT_TRUE(await([&](auto done) { environment->syncNow(done); }));
    ASSERT_TRUE(await([&](auto done) { environment->syncNow(done); }));
    trigger(commands->undoAction());
    EXPECT_TRUE(waitUntil([&] { return storedLines() == 3u && !canvas->history().isRestoring(); }));
    EXPECT_TRUE(nothingRefused());

    // A line edited in the panel.
    ASSERT_TRUE(waitUntil([&] { return host->settings()->lines().size() == 3u; }));
    const std::string before = storedLineOrder();
    InvoiceLineRecord line = host->settings()->lines()[1];
    const auto original = storedDescription(line.id);
    ASSERT_EQ(line.description, original);
    const InvoiceLineRecord started = line;
    line.description = "Ontwerpwerk, herzien";
    host->settings()->commitLine(line, started, {"description"});
    ASSERT_TRUE(waitUntil([&] { return storedDescription(line.id) == line.description; }));
    trigger(commands->undoAction());
    EXPECT_TRUE(waitUntil([&] { return storedDescription(line.id) == original; }))
        << "undo of the panel's line edit: " << storedLineOrder() << " "
        << ::testing::PrintToString(log.messages(brevanto::LogCategory::app));
    trigger(commands->redoAction());
    EXPECT_TRUE(waitUntil([&] { return storedDescription(line.id) == line.description; })) << "redo of the panel's line edit";
    ASSERT_TRUE(waitUntil([&] { return !canvas->history().isRestoring(); }));
    EXPECT_TRUE(nothingRefused());
    std::string redone = before;
    redone.replace(redone.find(original), original.size(), line.description);
    EXPECT_EQ(storedLineOrder(), redone) << "the lines' order moved";

    // A header field typed in the panel.
    const auto reference = storedReference();
    host->settings()->editText("referenceNumber", QStringLiteral("PO-2026-77"));
    ASSERT_TRUE(waitUntil([&] { return storedReference() == std::optional<std::string>("PO-2026-77"); }));
    trigger(commands->undoAction());
    EXPECT_TRUE(waitUntil([&] { return storedReference() == reference; })) << "undo of the panel's header edit";
    trigger(commands->redoAction());
    EXPECT_TRUE(waitUntil([&] { return storedReference() == std::optional<std::string>("PO-2026-77"); }))
        << "redo of the panel's header edit";
    ASSERT_TRUE(waitUntil([&] { return !canvas->history().isRestoring(); }));
    EXPECT_TRUE(nothingRefused());
}

TEST_F(InvoiceViewHistoryTest, ARefusedStepsWordsGoWithTheNextChangeOfTheInvoice) {
    openDraft();
    host->settings()->chooseVat(VatTreatment::nl9);
    ASSERT_TRUE(waitUntil([&] { return storedVat() == "nl_9"; }));
    // The step holds what the choice wrote once the page has seen it (its copy
    // of the invoice comes by a query of its own); only then is a pull "since".
    ASSERT_TRUE(waitUntil([&] {
        return canvas->history().canUndo() && canvas->history().undoStack().back().after.invoice.vatTreatment == "nl_9";
    }));
    // Changed elsewhere since (a pull): the step is refused and says so.
    environment->database()->write([](DatabaseConnection& db) {
        db.execute("UPDATE draft_invoice SET vat_treatment = 'nl_0', sync_state = 'synced' WHERE id = 'inv-1'");
    });
    // The page decides when the words go, by its own copy (the window's copy comes by another query).
    ASSERT_TRUE(waitUntil([&] { return pageCopy() && pageCopy()->invoice.vatTreatment == "nl_0"; }));
    canvas->history().undo();
    const auto refusal = ui::InlineStatusBar::State::failure(InvoiceUndoHistory::undoChangedElsewhereText);
    ASSERT_TRUE(waitUntil([&] { return canvas->statusBar()->state() == refusal; }));
    // The strip eases in: the picture shows it whole.
    ASSERT_TRUE(waitUntil([&] { return !canvas->statusBar()->isAnimating(); }));
    ui::test::ScreenTest::grab(*view, "invoice-view-undo-refused");
    // Another change of the invoice: the words go.
    environment->database()->write([](DatabaseConnection& db) {
        db.execute("UPDATE draft_invoice SET status = 'sent', sync_state = 'synced' WHERE id = 'inv-1'");
    });
    EXPECT_TRUE(waitUntil([&] { return !(canvas->statusBar()->state() == refusal); }))
        << "the refusal stays after the invoice changed";
}

// Undo right after a pulled change, before the page's own copy has it: the
// step is refused against the pulled version, and the page catching up with
// that version is no change after it; the words stand until the next one.
TEST_F(InvoiceViewHistoryTest, ARefusalOfAPulledChangeThePageHasNotSeenStandsUntilTheNextChange) {
    openDraft();
    host->settings()->chooseVat(VatTreatment::nl9);
    ASSERT_TRUE(waitUntil([&] {
        return canvas->history().canUndo() && canvas->history().undoStack().back().after.invoice.vatTreatment == "nl_9";
    }));
    ASSERT_TRUE(waitUntil([&] { return pageCopy() && pageCopy()->invoice.vatTreatment == "nl_9"; }));
    // The page's query held back: its copy lags behind the pull.
    auto* model = canvas->findChild<InvoiceEditorModel*>();
    ASSERT_NE(model, nullptr);
    model->stop();
    environment->database()->write([](DatabaseConnection& db) {
        db.execute("UPDATE draft_invoice SET vat_treatment = 'nl_0', sync_state = 'synced' WHERE id = 'inv-1'");
    });
    canvas->history().undo();
    const auto refusal = ui::InlineStatusBar::State::failure(InvoiceUndoHistory::undoChangedElsewhereText);
    ASSERT_TRUE(waitUntil([&] { return canvas->statusBar()->state() == refusal; }));
    ASSERT_EQ(pageCopy()->invoice.vatTreatment, "nl_9");
    model->start();
    ASSERT_TRUE(waitUntil([&] { return pageCopy() && pageCopy()->invoice.vatTreatment == "nl_0"; }));
    ui::test::ScreenTest::settle();
    EXPECT_EQ(canvas->statusBar()->state(), refusal) << "the page catching up took the refusal away";
    environment->database()->write([](DatabaseConnection& db) {
        db.execute("UPDATE draft_invoice SET status = 'sent', sync_state = 'synced' WHERE id = 'inv-1'");
    });
    EXPECT_TRUE(waitUntil([&] { return !(canvas->statusBar()->state() == refusal); }))
        << "the refusal stays after the invoice changed";
}

// Tab on the page follows it from top to bottom: from the intro's editor
// (made when it opens, after everything else) to the first line, each line
// and its delete button, then "Regel toevoegen".
TEST_F(InvoiceViewHistoryTest, TabOnThePageGoesFromTheIntroDownTheLinesToRegelToevoegen) {
    openDraft();
    environment->database()->write([](DatabaseConnection& db) {
        db.execute("UPDATE draft_invoice SET project_description = 'Website en huisstijl' WHERE id = 'inv-1'");
    });
    InvoicePreviewCanvas* page = canvas->canvas();
    const auto introBlock = [&]() -> const LaidOutBlock* {
        if (page->pageView(0) == nullptr || page->document().pages.empty()) return nullptr;
        for (const auto& block : page->document().pages.front().blocks)
            if (block.type == BlockType::introBlock) return &block;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return introBlock() != nullptr && page->pageView(0)->overlay() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return view->findChild<QWidget*>(QStringLiteral("lineRow2")) != nullptr; }));
    ui::test::ScreenTest::settle();
    QTest::mouseDClick(page->pageView(0)->overlay(), Qt::LeftButton, {},
                       InteractionOverlay::blockRect(*introBlock(), page->pageView(0)->scale()).center().toPoint());
    ui::test::ScreenTest::settle();
    QWidget* at = QApplication::focusWidget();
    ASSERT_NE(at, nullptr);
    const auto inIntroEditor = [](QWidget* widget) {
        for (QWidget* w = widget; w != nullptr; w = w->parentWidget())
            if (qobject_cast<InlineTextEditOverlay*>(w) != nullptr) return true;
        return false;
    };
    ASSERT_TRUE(inIntroEditor(at)) << "the intro's editor does not have the focus";
    QStringList walked;
    for (int step = 0; step < 7 && at != nullptr; ++step) {
        QTest::keyClick(at, Qt::Key_Tab);
        ui::test::ScreenTest::settle();
        at = QApplication::focusWidget();
        walked << (at != nullptr ? at->objectName() : QStringLiteral("(none)"));
    }
    EXPECT_EQ(walked, (QStringList{"lineRow0", "lineDeleteButton0", "lineRow1", "lineDeleteButton1", "lineRow2",
                                   "lineDeleteButton2", "addLineButton"}));
}

}  // namespace
}  // namespace brevanto::testing
