// The schedule editor as pushed on a navigation stack: "‹ Terug" asks before
// it drops unsaved changes, and a refused rate is shown at the rate field,
// scrolled into view, with the typed text kept.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include "Domain/ScheduleValidation.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/ScheduleRepository.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Schedules/ScheduleEditorScreen.hpp"
#include "Support/Calendar.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::testing {
namespace {

// Polls done() and pumps the event loop between checks, so queued work on this thread can finish.
// The condition is read before the clock: if it already holds, no event is processed. After 10
// seconds the result is false, and the caller's assertion fails instead of the test hanging.
bool scheduleSettles(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Starts with an editor for a new schedule already pushed above a root label, so depth 2 means the
// editor is open and depth 1 means it was left. The raw pointers own nothing: the stack belongs to
// host, and editor must be assigned again after the screen was left.
class ScheduleEditorLeaveTest : public ui::test::ScreenTest {
protected:
    // Declared before the database because members are built in order and destroyed in reverse:
    // the directory exists when the file is opened, and is removed after host and database are
    // gone.
    QTemporaryDir folder;
    AppDatabase database = AppDatabase::openOnDisk(folder.filePath(QStringLiteral("brevanto.sqlite")).toStdString());
    std::unique_ptr<QWidget> host;
    NavigationStack* stack = nullptr;
    ScheduleEditorScreen* editor = nullptr;

    void SetUp() override {
        ScreenTest::SetUp();
        // The row's organisation is the same org-1 that the environment's callback returns, and
        // c-1 is the id the tests pick.
        database.write([](DatabaseConnection& db) {
            return db.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at) VALUES "
                              "('c-1', 'org-1', 'Studio Noord', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')");
        });
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        stack = new NavigationStack(new QLabel(QStringLiteral("Auto-factuur")), host.get());
        layout->addWidget(stack);
        SchedulesEnvironment services{ScheduleRepository(database), CustomerRepository(database),
                                                std::nullopt, [] { return std::string("org-1"); }, [] {}, nullptr,
                                                nullptr, &SystemClock::shared()};
        // The environment is moved into the screen, so a test that pushes another editor has to
        // build a new one.
        editor = new ScheduleEditorScreen(std::move(services), std::nullopt);
        stack->push(editor, QStringLiteral("Nieuw schema"));
        host->resize(900, 600);
        // The window must really be shown: the rate test reads visibleRegion(), which is empty for
        // a hidden widget.
        host->show();
        settle();
    }

    QAbstractButton* back() { return stack->findChild<QAbstractButton*>(QStringLiteral("navigationBack")); }
    // Compares the whole label, so a reworded button or a mnemonic ampersand gives nullptr rather
    // than a near match.
    static QAbstractButton* buttonOf(QMessageBox* box, const QString& text) {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text) return b;
        return nullptr;
    }
};

TEST_F(ScheduleEditorLeaveTest, BackAsksBeforeDroppingChangesAndLeavesAnUntouchedForm) {
    // Untouched: "Terug" leaves at once.
    EXPECT_FALSE(editor->hasUnsavedChanges());
    back()->click();
    settle();
    EXPECT_EQ(stack->depth(), 1);

    SchedulesEnvironment services{ScheduleRepository(database), CustomerRepository(database), std::nullopt,
                                            [] { return std::string("org-1"); }, [] {}, nullptr, nullptr,
                                            &SystemClock::shared()};
    editor = new ScheduleEditorScreen(std::move(services), std::nullopt);
    stack->push(editor, QStringLiteral("Nieuw schema"));
    settle();
    editor->editor().pickCustomer("c-1", "Studio Noord");
    // The customer is set on the editing state and not through a widget, so the test asks for the
    // rebuild itself before it looks for unsaved changes.
    editor->rebuild();
    EXPECT_TRUE(editor->hasUnsavedChanges());
    // QPointer turns null when the screen is deleted. An editor that left without asking then
    // fails the assertion below, before leaveConfirmation() is called on a dangling pointer.
    QPointer<ScheduleEditorScreen> kept(editor);
    back()->click();
    settle();
    ASSERT_TRUE(kept) << "left without asking";
    // The question has to be open without blocking: with a box run through exec(), click() would
    // not return and no button could be pressed from here.
    QMessageBox* box = editor->leaveConfirmation();
    ASSERT_NE(box, nullptr) << "left without asking";
    EXPECT_EQ(stack->depth(), 2);
    (void)grab(*host, "reachable-schedule-leave-question");
    buttonOf(box, QStringLiteral("Verder bewerken"))->click();
    settle();
    EXPECT_EQ(stack->depth(), 2);
    EXPECT_EQ(editor->editor().form.customerId, "c-1");

    // Choosing to stay settles only that one question; the next click has to ask again.
    back()->click();
    settle();
    ASSERT_NE(editor->leaveConfirmation(), nullptr);
    buttonOf(editor->leaveConfirmation(), QStringLiteral("Weggooien"))->click();
    settle();
    EXPECT_EQ(stack->depth(), 1);
}

// The window's close (Ctrl+Q) asks; Escape keeps editing (on the question,
// or where the keyboard was); "‹ Terug" then asks, and "Weggooien" goes back
// to the list: never the quit asked for before.
TEST_F(ScheduleEditorLeaveTest, DiscardingAfterBackGoesBackWhateverWasAskedBefore) {
    for (const bool escapeOnQuestion : {true, false}) {
        SCOPED_TRACE(escapeOnQuestion ? "Escape on the question" : "Escape in the editor");
        // The first pass uses the editor from SetUp(). It ends with that editor discarded, at
        // depth 1, so the second pass needs a new one.
        if (stack->depth() == 1) {
            SchedulesEnvironment services{ScheduleRepository(database), CustomerRepository(database), std::nullopt,
                                          [] { return std::string("org-1"); }, [] {}, nullptr, nullptr,
                                          &SystemClock::shared()};
            editor = new ScheduleEditorScreen(std::move(services), std::nullopt);
            stack->push(editor, QStringLiteral("Nieuw schema"));
            settle();
        }
        editor->editor().pickCustomer("c-1", "Studio Noord");
        editor->rebuild();
        settle();
        int quits = 0;
        // The callback is what should run if this very question is answered with discarding. It
        // counts instead of quitting, so a late call shows up in quits.
        ASSERT_TRUE(stack->askToLeaveTop([&quits] { ++quits; }));  // as the window's close asks
        settle();
        QPointer<QMessageBox> asked = editor->leaveConfirmation();
        ASSERT_NE(asked, nullptr);
        // The cast gives both branches one pointer type; a message box and an editor pointer have
        // no common type the conditional could pick by itself.
        QTest::keyClick(escapeOnQuestion ? static_cast<QWidget*>(asked.data()) : editor, Qt::Key_Escape);
        settle();
        EXPECT_EQ(quits, 0);
        ASSERT_EQ(stack->depth(), 2);

        back()->click();
        settle();
        QMessageBox* box = editor->leaveConfirmation();
        ASSERT_NE(box, nullptr) << "\u2039 Terug asked nothing";
        // A pointer alone could still be the box that Escape closed; being visible shows that the
        // question was opened again.
        ASSERT_TRUE(box->isVisible());
        buttonOf(box, QStringLiteral("Weggooien"))->click();
        settle();
        // A callback left over from the first question would make this 1.
        EXPECT_EQ(quits, 0) << "Weggooien after \u2039 Terug quit";
        EXPECT_EQ(stack->depth(), 1);
    }
}

TEST_F(ScheduleEditorLeaveTest, ARefusedRateIsShownAtTheFieldAndKeptAsTyped) {
    // Three kinds of refusal: zero is a readable number but no usable rate, 1e30 is written with
    // an exponent, and the twenty nines exceed the largest unsigned 64-bit value,
    // 18446744073709551615. One editor serves the three passes, since a refused save leaves it
    // open.
    for (const char* typed : {"0", "1e30", "99999999999999999999"}) {
        SCOPED_TRACE(typed);
        editor->editor().pickCustomer("c-1", "Studio Noord");
        editor->editor().form.rateDisplay = typed;
        editor->rebuild();
        settle();
        // Scrolled to the bottom, away from the field.
        for (auto* area : editor->findChildren<QScrollArea*>()) area->ensureVisible(0, 100000);
        editor->save();
        ASSERT_TRUE(scheduleSettles([&] { return !editor->isSaving(); }));
        settle();
        ui::SettingsFieldRow* rate = editor->rateRow();
        ASSERT_NE(rate, nullptr);
        ASSERT_NE(rate->errorLabel(), nullptr);
        EXPECT_TRUE(rate->errorLabel()->isVisibleTo(editor));
        // The text is checked by the form's own test for rate refusals, so rewording the message
        // there does not break this test.
        EXPECT_TRUE(ScheduleForm::refusesRate(rate->errorLabel()->text().toStdString()))
            << rate->errorLabel()->text().toStdString();
        EXPECT_EQ(editor->findChild<QWidget*>(QStringLiteral("schedule.error")), nullptr) << "the refusal is at the top";
        EXPECT_EQ(rate->text(), QString::fromUtf8(typed));
        // The field is in view.
        const QRect shown = rate->visibleRegion().boundingRect();
        // visibleRegion() leaves out what the scroll area clips, so an empty rectangle means the
        // row is out of view. One visible strip is enough to pass.
        EXPECT_FALSE(shown.isEmpty()) << "the rate field is scrolled away";
    }
    (void)ui::test::ScreenTest::grab(*host, "reachable-schedule-rate-refused");
}

}  // namespace
}  // namespace brevanto::testing
