// The one wording of failed calls that every settings page words with its own sentences.
#include <gtest/gtest.h>

#include "APIClient/SyncAPIClient.hpp"
#include "App/ActionErrorMessage.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"

namespace brevanto {
namespace {

using APIError = SyncAPIClient::APIError;

// Five errors run through two sets of texts. A sentence the server sent with its refusal wins over
// both sets; a page's sentence is used when the error carries none, and a null exception_ptr is
// worded like an unknown failure.
TEST(ErrorWording, TheServersRefusalFirstThenThePagesSentences) {
    const auto conflict = std::make_exception_ptr(APIError::conflict("Naam is al in gebruik"));
    const auto limited = std::make_exception_ptr(APIError::rateLimited(std::nullopt));
    const auto expired = std::make_exception_ptr(APIError::unauthorized());
    const auto other = std::make_exception_ptr(std::runtime_error("socket"));
    const ActionErrorTexts full{QStringLiteral("Anders"), QStringLiteral("Te snel"), QStringLiteral("Verlopen")};
    // With the two optional texts unset, rate limiting and an expired session fall back to the
    // first text: `limited` gives "Te snel" with the full set and "Anders" here.
    const ActionErrorTexts bare{QStringLiteral("Anders"), std::nullopt, std::nullopt};
    const std::tuple<std::exception_ptr, const char*, const char*> cases[] = {
        {conflict, "Naam is al in gebruik", "Naam is al in gebruik"},
        {limited, "Te snel", "Anders"},
        {expired, "Verlopen", "Anders"},
        {other, "Anders", "Anders"},
        {std::exception_ptr(), "Anders", "Anders"},
    };
    for (const auto& [error, withAll, withNone] : cases) {
        EXPECT_EQ(actionErrorMessage(error, full), QString::fromUtf8(withAll));
        EXPECT_EQ(actionErrorMessage(error, bare), QString::fromUtf8(withNone));
        // failureText takes a single sentence, so it has to agree with the bare set.
        EXPECT_EQ(SettingsCalls::failureText(error, QStringLiteral("Anders")), QString::fromUtf8(withNone));
    }
    // This overload takes the rate limit sentence alone and supplies the other two itself, so an
    // expired session still reads as kSessionExpired.
    EXPECT_EQ(actionErrorMessage(expired, QStringLiteral("Te snel")), kSessionExpired);
    EXPECT_EQ(actionErrorMessage(other, QStringLiteral("Te snel")), kGenericActionFailure);
    EXPECT_TRUE(SettingsCalls::isConflict(conflict));
    EXPECT_FALSE(SettingsCalls::isConflict(limited));
}

}  // namespace
}  // namespace brevanto
