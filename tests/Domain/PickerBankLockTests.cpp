/*
 * Covers three separate rules: which template goes with an email, which ignore rule fits a bank
 * counterparty, and when the app locks. All get their input as plain arguments, the lock rule even
 * the current time. When picking a template or an ignore rule the order of the list matters,
 * because the first fit wins.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "Domain/AppLockPolicy.hpp"
#include "Domain/BankIgnoreRuleMatching.hpp"
#include "Domain/EmailToInvoiceTemplatePicker.hpp"

namespace brevanto {
namespace {

using namespace std::chrono_literals;
using Option = EmailToInvoiceTemplatePicker::Option;
using Text = std::optional<std::string_view>;

TEST(EmailToInvoiceTemplatePicker, KindMap) {
    const auto& map = EmailToInvoiceTemplatePicker::templateKindMap();
    // Together with the five lookups below, the size proves there is no further type.
    EXPECT_EQ(map.size(), 5u);
    EXPECT_EQ(map.at("invoice"), "factuur");
    EXPECT_EQ(map.at("credit_note"), "creditnota");
    EXPECT_EQ(map.at("reminder_1"), "herinnering");
    EXPECT_EQ(map.at("reminder_2"), "herinnering");
    EXPECT_EQ(map.at("reminder_final"), "aanmaning");
}

TEST(EmailToInvoiceTemplatePicker, Cascade) {
    const Option a{"a", "A", "nl", "factuur"};
    // No kind, so this one never counts as a match on type, only on a linked id or on language
    // alone.
    const Option b{"b", "B", "en", std::nullopt};
    const Option herNl{"h-nl", "Herinnering", "nl", "herinnering"};
    const Option herEn{"h-en", "Reminder", "en", "herinnering"};
    const Option herEn2{"h-en2", "Reminder 2", "en", "herinnering"};
    const Option credit{"c", "Credit", "de", "creditnota"};
    struct Case {
        const char* name;
        const char* type;
        const char* language;
        Text linked;
        std::vector<Option> options;
        const char* fallback;
        std::optional<std::string> expectedId;
    };
    const auto none = std::nullopt;
    // The steps run from strict to loose and the first fit ends the search: linked id, kind with
    // language, kind with fallback language, kind in any language, language alone. With "en" and
    // {b, a}, a wins although b has the right language, because kind outranks language. An unknown
    // type such as "Invoice" stops after the linked id, even though a is in the requested
    // language.
    const Case cases[] = {
        {"linked id wins over fit", "invoice", "nl", "b", {a, b}, "nl", "b"},
        {"linked id wins even for an unknown type", "newsletter", "nl", "b", {a, b}, "nl", "b"},
        {"unknown linked id falls through", "invoice", "nl", "zzz", {a, b}, "nl", "a"},
        {"empty linked id is ignored", "invoice", "en", "", {b, a}, "nl", "a"},
        {"step 3 type and language", "reminder_1", "en", none, {herNl, herEn, herEn2}, "nl", "h-en"},
        {"reminder_2 shares herinnering", "reminder_2", "nl", none, {herEn, herNl}, "en", "h-nl"},
        {"step 4 fallback language", "invoice", "en", none, {b, a}, "nl", "a"},
        {"step 5 any language", "invoice", "en", none, {b, a}, "fr", "a"},
        {"step 5 first in list order", "credit_note", "nl", none, {b, credit}, "en", "c"},
        {"step 6 language only", "reminder_1", "en", none, {b}, "nl", "b"},
        {"step 7 nothing fits", "reminder_1", "nl", none, {b}, "nl", none},
        {"unknown type gives none", "Invoice", "nl", none, {a, b}, "nl", none},
        {"no options", "invoice", "nl", "a", {}, "nl", none},
        {"language compare is exact", "reminder_final", "NL", none, {herNl}, "EN", none},
    };
    for (const Case& c : cases) {
        const auto picked = EmailToInvoiceTemplatePicker::pick(c.type, c.language, c.linked, c.options, c.fallback);
        ASSERT_EQ(picked.has_value(), c.expectedId.has_value()) << c.name;
        if (picked) {
            EXPECT_EQ(picked->id, *c.expectedId) << c.name;
        }
    }
}

TEST(BankIgnoreRuleMatching, MatchingRule) {
    using Rule = BankIgnoreRuleMatching::Rule;
    const std::string marker(BankIgnoreRuleMatching::internalTransferMarker);
    EXPECT_EQ(marker, "__INTERNAL_TRANSFER__");
    // r1 and r3 share a pattern to show that the first wins. r2 has the marker as its pattern but
    // no flag, so a marker counterparty finds nothing here.
    const std::vector<Rule> flagsOff{{"r1", "Albert Heijn", false}, {"r2", marker, false}, {"r3", "Albert Heijn", false}};
    const std::vector<Rule> withFlag{{"r1", "Shell", false}, {"r2", "", true}, {"r3", "Bol.com", true}};
    struct Case {
        const char* name;
        std::string counterparty;
        // A pointer, so rows can share a list without copying it; null stands for no rules.
        const std::vector<Rule>* rules;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"first matching pattern", "Albert Heijn", &flagsOff, "r1"},
        {"letter case differs", "albert heijn", &flagsOff, std::nullopt},
        {"no wildcards or trimming", "Albert Heijn ", &flagsOff, std::nullopt},
        {"marker needs the flag, not the pattern", marker, &flagsOff, std::nullopt},
        {"marker takes the first flagged rule", marker, &withFlag, "r2"},
        {"flag plays no part for names", "Bol.com", &withFlag, "r3"},
        {"empty pattern matches only empty text", "", &withFlag, "r2"},
        {"no rules", "Shell", nullptr, std::nullopt},
    };
    const std::vector<Rule> noRules;
    for (const Case& c : cases) {
        EXPECT_EQ(BankIgnoreRuleMatching::matchingRule(c.counterparty, c.rules ? *c.rules : noRules), c.expected)
            << c.name;
    }
}

TEST(BankIgnoreRuleMatching, IsNotIgnoredIsExactMembership) {
    const std::unordered_set<std::string> ignored{"Shell", "__INTERNAL_TRANSFER__"};
    EXPECT_FALSE(BankIgnoreRuleMatching::isNotIgnored("Shell", ignored));
    EXPECT_FALSE(BankIgnoreRuleMatching::isNotIgnored("__INTERNAL_TRANSFER__", ignored));
    EXPECT_TRUE(BankIgnoreRuleMatching::isNotIgnored("shell", ignored));
    EXPECT_TRUE(BankIgnoreRuleMatching::isNotIgnored("Shell ", ignored));
    EXPECT_TRUE(BankIgnoreRuleMatching::isNotIgnored("Shell", {}));
}

TEST(AppLockPolicy, ShouldLock) {
    // 01:00 UTC on 25 October 2026, when Amsterdam clocks go back an hour; the elapsed time must
    // not gain or lose by it.
    const TimePoint now = TimePoint(std::chrono::sys_days(std::chrono::year(2026) / 10 / 25)) + 1h;
    // now minus this moment doesn't fit in the signed counter, so the rule has to lock without
    // being misled by a wrapped difference.
    const TimePoint farPast{TimePoint::duration(std::numeric_limits<TimePoint::rep>::min())};
    struct Case {
        const char* name;
        bool enabled;
        std::optional<TimePoint> background;
        bool expected;
    };
    // Switched off means no lock, whatever the time. Switched on, a missing background moment
    // locks, and otherwise 300 seconds or more must have passed; a moment in the future counts as
    // not yet.
    const Case cases[] = {
        {"299 s", true, now - 299s, false},
        {"299.999 s", true, now - 299999ms, false},
        {"exactly 300 s", true, now - 300s, true},
        {"an hour", true, now - 1h, true},
        {"never in background", true, std::nullopt, true},
        {"disabled, never in background", false, std::nullopt, false},
        {"disabled, long ago", false, now - 24h, false},
        {"background moment in the future", true, now + 1h, false},
        {"far apart, no overflow", true, farPast, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppLockPolicy::shouldLock(c.enabled, c.background, now, AppLockPolicy::lockAfter), c.expected)
            << c.name;
    }
    // The rows above are written around this value, so a new waiting time means new rows.
    EXPECT_EQ(AppLockPolicy::lockAfter, 300s);
}

}  // namespace
}  // namespace brevanto
