// The customer form on a real database: what a save queues, and the labels
// of the organisation's standards.
#include <gtest/gtest.h>

#include <set>

#include "CustomerFixture.hpp"
#include "Screens/Customers/CustomerFormModel.hpp"

namespace brevanto::testing {
namespace {

class CustomerFormTest : public CustomerTest {};

// Follows a new customer from blank name to stored row. The created callback has to run before
// finished, so whoever opened the form knows the customer by the time it closes.
TEST_F(CustomerFormTest, NewCustomerIsCreatedLocallyAndReportedBeforeTheFormCloses) {
    std::vector<std::string> events;
    CustomerFormModel form(customersEnvironment(), std::nullopt,
                           [&](const CustomerRecord& c) { events.push_back("created " + c.companyName); });
    QObject::connect(&form, &CustomerFormModel::finished, [&] { events.push_back("finished"); });
    form.start();
    EXPECT_EQ(form.title(), QStringLiteral("Nieuwe klant"));
    CustomerFormBuffers b;
    // The last character is the wide ideographic space, so the blank check must cover Unicode
    // spaces and not just ASCII ones.
    b.companyName = QStringLiteral(" \t\u3000");
    form.setBuffers(b);
    EXPECT_FALSE(form.canSave());  // spaces and tabs only
    b.companyName = QStringLiteral("  Bakkerij Jansen ");
    b.city = QStringLiteral("Ede");
    b.street = QStringLiteral("   ");  // spaces are stored as typed
    b.idealEnabled = QStringLiteral("false");
    form.setBuffers(b);
    ASSERT_TRUE(form.canSave());
    form.save();
    form.save();  // ignored while saving
    ASSERT_TRUE(waitFor([&] { return !form.isSaving(); }));
    // Three spaces after "created": one from the callback's own text and the two that were typed.
    // The name is checked for being blank but stored untrimmed.
    ASSERT_EQ(events, (std::vector<std::string>{"created   Bakkerij Jansen ", "finished"}));
    const auto rows = outbox();
    // One row although save was called twice, so the second call queued nothing.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].operation, "create");
    // The id is made during the save, so the outbox is where the test learns it.
    const auto stored = CustomerRepository(database).fetchCustomer(rows[0].entityId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->organizationId, "");  // no stored token pair
    // The test never set a country, so NL is the value a new customer starts with.
    EXPECT_EQ(stored->country, std::optional<std::string>("NL"));
    EXPECT_EQ(stored->street, std::optional<std::string>("   "));
    // A field left empty is stored as absent, unlike the street, whose three spaces count as text.
    EXPECT_EQ(stored->postcode, std::nullopt);
    EXPECT_EQ(stored->idealEnabled, std::optional<bool>(false));
    EXPECT_EQ(stored->syncState, "localOnly");
}

// A save that the disk cannot take names the cause, not only "try again";
// what was typed stays in the form.
TEST_F(CustomerFormTest, AFailedSaveOnAFullDiskSaysTheDiskIsFull) {
    // Acts out a full disk by capping the file at the pages it has now, so SQLite refuses to grow
    // it. The cap belongs to a connection and not to the file, which is why it is set on the
    // writer, the one that saves.
    const auto fill = [&] {
        database.writer()->exclusively([&](DatabaseConnection& c) {
            const auto pages = c.fetchValue<std::int64_t>("PRAGMA page_count");
            c.execute("PRAGMA max_page_count = " + std::to_string(*pages));
        });
    };
    fill();
    CustomerFormModel form(customersEnvironment(), std::nullopt, [](const CustomerRecord&) {});
    form.start();
    CustomerFormBuffers b;
    // A short customer could still fit in free room within the existing pages. Two texts of 3000
    // characters force a new page, and with it the error.
    b.companyName = QStringLiteral("Bakkerij ") + QString(3000, QLatin1Char('v'));
    b.city = QString(3000, QLatin1Char('e'));
    form.setBuffers(b);
    form.save();
    ASSERT_TRUE(waitFor([&] { return !form.isSaving(); }));
    ASSERT_TRUE(form.errorMessage());
    EXPECT_TRUE(form.errorMessage()->startsWith(QStringLiteral("Aanmaken is niet gelukt: de schijf is vol.")))
        << form.errorMessage()->toStdString();
    // The long name must still be in the form, so the user can save again once there is room.
    EXPECT_EQ(form.buffers().companyName, b.companyName);
}

// First a save without changes, then one with four. The outbox must name exactly the fields that
// differ from the customer as loaded.
TEST_F(CustomerFormTest, EditQueuesOnlyTheChangedNamesInTheFormsOrder) {
    insertCustomer("c1", "Acme", ", street, billing_email, payment_terms_override, city",
                   ", 'Markt', 'a@acme.nl', 45, 'Ede'");
    CustomerFormModel form(customersEnvironment(), std::string("c1"));
    int finished = 0;
    QObject::connect(&form, &CustomerFormModel::finished, [&] { ++finished; });
    form.start();
    ASSERT_TRUE(waitFor([&] { return form.isLoaded(); }));
    EXPECT_EQ(form.title(), QStringLiteral("Klant bewerken"));
    EXPECT_EQ(form.buffers().paymentTermsOverride, QStringLiteral("45"));

    form.save();  // nothing changed: closes, writes nothing
    // No wait is needed: with nothing to write, the form finishes within save itself.
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(outbox().empty());

    CustomerFormBuffers b = form.buffers();
    b.billingEmail = QStringLiteral("factuur@acme.nl");  // edited first
    b.street = QStringLiteral("Markt 2");
    b.city.clear();                                      // cleared: stored as absent
    b.vatRateOverride = QStringLiteral("9");
    form.setBuffers(b);
    form.save();
    ASSERT_TRUE(waitFor([&] { return finished == 2; }));
    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].operation, "update");
    // The email was edited first but is listed third, so the order is the form's and not that of
    // typing. The payment terms are missing because 45 was never changed.
    EXPECT_EQ(rows[0].changedFields, R"(["street","city","billingEmail","vatRateOverride"])");
    const auto stored = CustomerRepository(database).fetchCustomer("c1");
    EXPECT_EQ(stored->city, std::nullopt);
    EXPECT_EQ(stored->paymentTermsOverride, std::optional<std::int64_t>(45));  // untouched picker kept
}

// A field of the open form not typed in shows each change of the customer
// that comes; one typed in keeps the user's text, and the save writes only
// what was typed, over what it was typed over.
TEST_F(CustomerFormTest, AFieldNotTypedInFollowsTheCustomer) {
    insertCustomer("c1", "Acme", ", city", ", 'Ede'");
    CustomerFormModel form(customersEnvironment(), std::string("c1"));
    int finished = 0;
    QObject::connect(&form, &CustomerFormModel::finished, [&] { ++finished; });
    form.start();
    ASSERT_TRUE(waitFor([&] { return form.isLoaded(); }));
    CustomerFormBuffers b = form.buffers();
    // The one field typed in, over the stored name "Acme". That older value is what the save
    // compares with later on.
    b.companyName = QStringLiteral("Acme Holding");
    form.setBuffers(b);
    // One update changes both a field that was left alone and the one typed in, as if the customer
    // had been edited elsewhere.
    exec("UPDATE customer SET city = 'Arnhem', company_name = 'Acme BV', revision = 4 WHERE id = 'c1'");
    ASSERT_TRUE(waitFor([&] { return form.buffers().city == QStringLiteral("Arnhem"); }));
    // Both columns came with the same update, so once Arnhem shows, the new name has arrived too
    // and was deliberately not taken over.
    EXPECT_EQ(form.buffers().companyName, QStringLiteral("Acme Holding"));
    // A second change shows that the field keeps following and does not stop after the first.
    exec("UPDATE customer SET city = 'Zwolle', revision = 5 WHERE id = 'c1'");
    ASSERT_TRUE(waitFor([&] { return form.buffers().city == QStringLiteral("Zwolle"); }));
    form.save();
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    // The name was typed over "Acme" but the row now says "Acme BV", so the change is not queued.
    // It is kept in refused_change instead, where the user's edit is not lost.
    EXPECT_TRUE(outbox().empty()) << "the name changed elsewhere since it was typed over";
    EXPECT_EQ(value<std::string>("SELECT changed_fields FROM refused_change WHERE entity_id = 'c1'"),
              std::optional<std::string>(R"(["companyName"])"));
    EXPECT_EQ(value<std::string>("SELECT city FROM customer WHERE id = 'c1'"), std::optional<std::string>("Zwolle"));
}

// applyBuffers reports a field only when its stored value would differ, not when the text in the
// form merely looks different.
TEST_F(CustomerFormTest, BufferComparisonFollowsTheStoredValues) {
    CustomerRecord original;
    original.companyName = "Caf\xC3\xA9";  // precomposed
    original.idealEnabled = true;
    CustomerFormBuffers b = CustomerFormBuffers::from(original);
    // One accented letter against a plain e with a combining accent: other bytes, same text.
    // Without this rule a save could queue a name nobody changed.
    b.companyName = QString::fromUtf8("Cafe\xCC\x81");  // decomposed: the same text
    EXPECT_TRUE(CustomerFormModel::applyBuffers(original, b).second.empty());
    b.idealEnabled.clear();        // first entry: absent
    b.paymentTermsOverride = "x";  // does not read as days: absent, as before
    b.portalLinkEnabled = "false";
    const auto [copy, names] = CustomerFormModel::applyBuffers(original, b);
    // Going from true to absent is a change, and so is going from absent to false. The unreadable
    // "x" is not listed, because those days were absent before and stay so.
    EXPECT_EQ(names, (std::vector<std::string>{"idealEnabled", "portalLinkEnabled"}));
    EXPECT_EQ(copy.idealEnabled, std::nullopt);
    EXPECT_EQ(copy.portalLinkEnabled, std::optional<bool>(false));
    EXPECT_EQ(CustomerFormModel::daysOf("+30"), std::optional<std::int64_t>(30));
    // Twenty digits do not fit in 64 bits, whose largest signed value has nineteen. The result is
    // absent, not a clipped number.
    EXPECT_EQ(CustomerFormModel::daysOf("99999999999999999999"), std::nullopt);
}

TEST_F(CustomerFormTest, EveryRowEditsItsOwnFieldAndShowsItBack) {
    // A row pointing at another row's buffer, or at a field of a type it
    // reads differently, shows up as a foreign name or a value that does not
    // come back.
    CustomerFormModel form(customersEnvironment(), std::nullopt);
    std::set<std::string> keys;
    // Goes through the form's own table of rows, so a row added later is tested without changing
    // this test.
    for (const CustomerFormRow& row : customerFormRows()) {
        SCOPED_TRACE(std::string(row.key));
        EXPECT_TRUE(keys.insert(std::string(row.key)).second) << "twice";
        // Takes the last choice of a list because the first one stands for the default, which is
        // stored as absent and would not show up as a change.
        const QString value = row.options ? (form.*row.options)().back().value : QStringLiteral("Waarde");
        ASSERT_FALSE(value.isEmpty());
        CustomerFormBuffers b;
        b.*row.buffer = value;
        const auto [copy, names] = CustomerFormModel::applyBuffers(CustomerRecord{}, b);
        // Exactly one name, equal to the row's key: a row tied to the wrong buffer would report
        // another field here.
        EXPECT_EQ(names, std::vector<std::string>{std::string(row.key)});
        // The way back is tested too: the record turned into buffers must give the same text in
        // this field and leave the others as they were.
        EXPECT_EQ(CustomerFormBuffers::from(copy), b);
    }
}

TEST_F(CustomerFormTest, MissingCustomerLeavesNoWayToSave) {
    CustomerFormModel form(customersEnvironment(), std::string("nope"));
    form.start();
    ASSERT_TRUE(waitFor([&] { return form.loadFailed(); }));
    EXPECT_EQ(form.errorMessage(), CustomerFormModel::notFoundText);
    CustomerFormBuffers b;
    b.companyName = "X";
    form.setBuffers(b);
    // A filled-in name would be enough for a new customer. Here it must not be, since there is no
    // customer to write it to.
    EXPECT_FALSE(form.canSave());
}

TEST_F(CustomerFormTest, DefaultOptionLabelsFollowTheSettingsRow) {
    CustomerFormModel form(customersEnvironment(), std::nullopt);
    form.start();
    // Gives the form time to read the settings table while it is still empty, so the labels below
    // are the fallbacks and not a state from before the read.
    letTimePass(std::chrono::milliseconds(100));
    EXPECT_EQ(form.vatRateOptions().front().label, QStringLiteral("Org standaard (21%)"));
    EXPECT_EQ(form.paymentTermsOptions().front().label, QStringLiteral("Org standaard (30 dagen)"));
    EXPECT_EQ(form.idealOptions().front().label, QStringLiteral("Standaard (org: Uit)"));
    EXPECT_EQ(form.portalOptions().front().label, QStringLiteral("Standaard (org: Aan)"));
    // Each value differs from its fallback (9 against 21, 14 against 30, on against off, off
    // against on), so a label that did not follow the row is caught.
    exec("INSERT INTO org_settings (id, organization_id, vat_rate_default, payment_terms_days, ideal_enabled_default, "
         "portal_link_enabled) VALUES ('s', 'org-1', 9, 14, 1, 0)");
    // The form is not told about the insert; it has to notice the new row by itself.
    ASSERT_TRUE(waitFor([&] { return form.orgSettings().has_value(); }));
    EXPECT_EQ(form.vatRateOptions().front().label, QStringLiteral("Org standaard (9%)"));
    EXPECT_EQ(form.paymentTermsOptions().front().label, QStringLiteral("Org standaard (14 dagen)"));
    EXPECT_EQ(form.idealOptions().front().label, QStringLiteral("Standaard (org: Aan)"));
    EXPECT_EQ(form.portalOptions().front().label, QStringLiteral("Standaard (org: Uit)"));
}

}  // namespace
}  // namespace brevanto::testing
