// The last guard of event dispatch: an exception that escapes a handler is
// logged and shown, and the program runs on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <stdexcept>

#include "Support/Checked.hpp"
#include "Support/Log.hpp"
#include "UI/GuardedApplication.hpp"
#include "support/Waiting.hpp"

namespace brevanto::ui {
namespace {

QMessageBox* escapedAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("escapedExceptionAlert") && widget->isVisible())
            return qobject_cast<QMessageBox*>(widget);
    return nullptr;
}

TEST(GuardedApplicationTest, AnEscapingExceptionIsLoggedShownOnceAndTheLoopRunsOn) {
    ScopedLogCapture log;
    QWidget receiver;
    receiver.setObjectName(QStringLiteral("receiver"));
    const bool answer = GuardedApplication::deliverGuarded([]() -> bool { throw ArithmeticOverflowError(); },
                                                           &receiver, QEvent::MouseButtonRelease);
    EXPECT_FALSE(answer);
    // A second one while the first box is up adds no box.
    EXPECT_FALSE(GuardedApplication::deliverGuarded([]() -> bool { throw 42; }, nullptr, QEvent::KeyPress));
    EXPECT_TRUE(log.contains("64-bit integer overflow"));
    EXPECT_TRUE(log.contains("QWidget"));
    EXPECT_TRUE(log.contains("no standard type"));

    EXPECT_EQ(escapedAlert(), nullptr) << "the box waits until the event is done";
    ASSERT_TRUE(testing::waitUntil([] { return escapedAlert() != nullptr; }));
    QMessageBox* box = escapedAlert();
    EXPECT_EQ(box->text(), GuardedApplication::escapedErrorText);
    EXPECT_TRUE(box->text().contains(QStringLiteral("Probeer het opnieuw")));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    int boxes = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        boxes += widget->objectName() == QStringLiteral("escapedExceptionAlert") ? 1 : 0;
    EXPECT_EQ(boxes, 1);
    box->accept();
    QTest::qWait(20);

    // A delivery that does not throw passes its answer through.
    EXPECT_TRUE(GuardedApplication::deliverGuarded([] { return true; }, &receiver, QEvent::Paint));
    EXPECT_FALSE(GuardedApplication::deliverGuarded([] { return false; }, &receiver, QEvent::Paint));
}

}  // namespace
}  // namespace brevanto::ui
