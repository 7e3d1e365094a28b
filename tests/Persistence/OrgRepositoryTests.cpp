// The organisation's read-only data: settings row, templates and variables.
#include <gtest/gtest.h>

#include "Persistence/OrgRepository.hpp"
#include "RepositoryTestDatabase.hpp"

namespace brevanto::testing::stores {
namespace {

// Checks what the organisation repository reads by writing rows straight into the tables with SQL
// and then asking the repository for them. The observing reads are opened once and stepped with
// nextOf, so a later insert has to show up in the next value of the same stream. Lists are reduced
// to their ids, which makes one comparison cover both the content and the order. The lookup of the
// default invoice e-mail template is a plain call that sees the rows present at that moment.
class OrgRepositoryTest : public StoreTest {
protected:
    // The optional parameters bind NULL when empty, which lets a test store a template without a
    // type, default flag or language. Both timestamps are the same in each row, so they cannot
    // explain an order.
    void insertEmailTemplate(const std::string& id, const std::string& name, const std::optional<std::string>& type,
                             const std::optional<std::int64_t>& isDefault, const std::optional<std::string>& language) {
        exec(
            "INSERT INTO email_template (id, organization_id, name, type, is_default, language, created_at, updated_at) "
            "VALUES (?, 'org-1', ?, ?, ?, ?, '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')",
            {id, name, type, isDefault, language});
    }
    template <typename R>
    static std::vector<std::string> ids(const std::vector<R>& records) {
        std::vector<std::string> out;
        for (const auto& r : records) out.push_back(r.id);
        return out;
    }

    OrgRepository org{database};
};

TEST_F(OrgRepositoryTest, SettingsAreAbsentUntilAPullBringsThem) {
    auto settings = org.observeOrgSettings();
    const auto first = nextOf(settings);
    ASSERT_TRUE(first);
    // The outer optional says that the stream delivered something, the inner one whether there is
    // a row. An empty table therefore still delivers a first value.
    EXPECT_FALSE(*first);
    exec("INSERT INTO org_settings (id, organization_id, default_language) VALUES ('s-1', 'org-1', 'nl')");
    const auto second = nextOf(settings);
    ASSERT_TRUE(second && *second);
    EXPECT_EQ((*second)->id, "s-1");
}

TEST_F(OrgRepositoryTest, ListsSortByBytesWithNullsFirst) {
    insertEmailTemplate("e-alpha", "alpha", "invoice", 1, "nl");
    insertEmailTemplate("e-zeta", "Zeta", "invoice", 1, "nl");
    auto templates = org.observeEmailTemplates();
    // Byte order puts 'Z' (0x5A) before 'a' (0x61), so Zeta leads although alpha was inserted
    // first. A sort that ignores case would turn the two around.
    EXPECT_EQ(ids(*nextOf(templates)), (std::vector<std::string>{"e-zeta", "e-alpha"}));

    exec(
        "INSERT INTO org_variable (id, organization_id, key, label, group_name, created_at, updated_at) VALUES "
        "('v-b', 'org-1', 'b', 'B', 'Bank', 'x', 'x'), ('v-none', 'org-1', 'n', 'Z', NULL, 'x', 'x'), "
        "('v-a', 'org-1', 'a', 'A', 'Bank', 'x', 'x')");
    auto variables = org.observeOrgVariables();
    // The row without a group comes before the Bank group, even though its label Z is the last of
    // the three. Within Bank, a precedes b against the order of insertion.
    EXPECT_EQ(ids(*nextOf(variables)), (std::vector<std::string>{"v-none", "v-a", "v-b"}));

    auto layouts = org.observeInvoiceTemplates();
    EXPECT_TRUE(nextOf(layouts)->empty());
    exec("INSERT INTO invoice_template (id, org_id, name, created_at, updated_at) VALUES "
         "('t-b', 'org-1', 'b', 'x', 'x'), ('t-a', 'org-1', 'A', 'x', 'x')");
    EXPECT_EQ(ids(*nextOf(layouts)), (std::vector<std::string>{"t-a", "t-b"}));
}

TEST_F(OrgRepositoryTest, DefaultInvoiceEmailTemplateMatchesTypeDefaultAndLanguageExactly) {
    insertEmailTemplate("not-default", "A", "invoice", 0, "nl");
    insertEmailTemplate("null-default", "A", "invoice", std::nullopt, "nl");
    insertEmailTemplate("no-language", "A", "invoice", 1, std::nullopt);
    insertEmailTemplate("english", "A", "invoice", 1, "en");
    insertEmailTemplate("reminder", "A", "reminder_1", 1, "nl");
    // Each of the five rows fails one condition for "nl": flag 0, flag NULL, no language, another
    // language, another type.
    EXPECT_FALSE(org.defaultInvoiceEmailTemplate("nl"));
    EXPECT_FALSE(org.defaultInvoiceEmailTemplate("NL"));

    insertEmailTemplate("second", "Standaard", "invoice", 1, "nl");
    insertEmailTemplate("first", "Basis", "invoice", 1, "nl");
    // Two rows qualify now. Basis sorts before Standaard and is chosen although it was inserted
    // later.
    EXPECT_EQ(org.defaultInvoiceEmailTemplate("nl")->id, "first");
    EXPECT_EQ(org.defaultInvoiceEmailTemplate("en")->id, "english");
    EXPECT_FALSE(org.defaultInvoiceEmailTemplate("nl' OR '1'='1"));
}

}  // namespace
}  // namespace brevanto::testing::stores
