// The customer's detail: its sheets and its confirmation go when the customer
// is no longer there, and a refused logo upload drops the picked preview.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QPointer>

#include "Screens/Customers/CustomerDetailScreen.hpp"
#include "Screens/Customers/CustomerFixture.hpp"
#include "UI/AvatarPicker.hpp"

namespace brevanto::testing {
namespace {

// Drives the customer's detail screen over rows inserted in the test database, then checks what it
// takes down when its footing goes: open sheets once the customer is deleted, the picked logo once
// its upload fails. Both tests start from openCustomer, which returns only after waiting for the
// record to load, and both wait on the model's state before they look at the widgets.
class CustomerSheetsTest : public CustomerTest {
protected:
    std::unique_ptr<CustomerDetailScreen> openCustomer() {
        insertCustomer("c-1", "Studio Noord");
        insertPerson("p-1", "c-1", "Sanne de Vries", true);
        auto screen = std::make_unique<CustomerDetailScreen>(customersEnvironment(), "c-1", true);
        screen->resize(700, 800);
        screen->show();
        // EXPECT rather than ASSERT, since a fatal assertion cannot leave a function that returns
        // a value; after a timeout the test goes on with an unloaded screen.
        EXPECT_TRUE(waitFor([&] { return screen->model().loadState().record() != nullptr; }));
        settle();
        return screen;
    }
    static QAbstractButton* buttonIn(QWidget& root, const QString& text) {
        for (auto* button : root.findChildren<QAbstractButton*>())
            if (button->isVisible() && button->text() == text) return button;
        return nullptr;
    }
};

TEST_F(CustomerSheetsTest, TheSheetsCloseWhenTheCustomerIsGone) {
    auto screen = openCustomer();
    QAbstractButton* edit = buttonIn(*screen, QStringLiteral("Bewerken"));
    ASSERT_NE(edit, nullptr);
    edit->click();
    ContactPersonRecord person;
    person.id = "p-1";
    person.contactId = "c-1";
    person.name = "Sanne de Vries";
    screen->askToDelete(person);
    settle();
    ASSERT_EQ(screen->openSheets().size(), 2);
    // QPointer turns null when its widget is destroyed, so the check below can tell a deleted
    // sheet from a hidden one without touching freed memory.
    std::vector<QPointer<QWidget>> opened;
    for (QWidget* sheet : screen->openSheets()) opened.emplace_back(sheet);

    // The customer goes (deleted elsewhere, arrived with a pull).
    exec("UPDATE customer SET deleted_at = '2025-03-10T12:00:00.000Z' WHERE id = 'c-1'");
    ASSERT_TRUE(waitFor([&] { return screen->model().loadState().record() == nullptr; }));
    settle();
    for (const auto& sheet : opened)
        EXPECT_TRUE(sheet.isNull() || !sheet->isVisible()) << "a sheet of a customer that is gone stays open";
}

TEST_F(CustomerSheetsTest, ARefusedLogoUploadDropsThePreview) {
    auto screen = openCustomer();  // not signed in: the upload is refused
    ASSERT_NE(screen->logoPicker(), nullptr);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    screen->logoPicker()->takeFile(png);
    // The refusal may arrive before takeFile returns, with the preview already dropped; then the
    // error must be there instead.
    EXPECT_TRUE(screen->logoPicker()->localPreview().has_value() || screen->model().actionError().has_value());
    ASSERT_TRUE(waitFor([&] { return screen->model().actionError().has_value(); }));
    settle();
    EXPECT_FALSE(screen->logoPicker()->localPreview().has_value()) << "the refused picture still shows";
}

}  // namespace
}  // namespace brevanto::testing
