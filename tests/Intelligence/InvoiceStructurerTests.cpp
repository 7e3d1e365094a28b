/*
 * Checks how the OCR text of an invoice becomes extracted data by asking a language model for the
 * base fields, for the lines with VAT, and for the total. The tests put a scripted model behind
 * the structurer, then compare the returned data or error and the requests the model recorded.
 * Base and lines run side by side, and the total is asked once both have answered. Scripts can
 * therefore run on two threads at once, and the flags and counters they share with the test are
 * atomic. The tests of combine merge hand-made answers without a model.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Intelligence/ExtractionError.hpp"
#include "Intelligence/FoundationModelsInvoiceStructurer.hpp"
#include "Intelligence/UnicodeText.hpp"
#include "ScriptedLanguageModel.hpp"
#include "Support/Cancellation.hpp"

namespace brevanto {
namespace {

using testing::FixedAnswers;
using testing::overflow;
using testing::ScriptedLanguageModel;
using testing::ScriptedRequest;
using ::testing::StartsWith;
using Structurer = FoundationModelsInvoiceStructurer;

constexpr const char* kBase = "GenerableInvoiceBase";
constexpr const char* kLines = "GenerableInvoiceLines";
constexpr const char* kTotal = "GenerableInvoiceTotal";

// The 78.00 total differs from the 80.00 that some tests give as the total answer, so 7800 or 8000
// cents in the result tells which answer was used.
GenerableInvoiceBase sampleBase() {
    GenerableInvoiceBase base;
    base.isInvoice = true;
    base.senderCompany = "Bakkerij de Korenschoof";
    base.currency = "EUR";
    base.invoiceDate = "15-03-2026";
    base.totalAmount = 78.0;
    return base;
}

// Only the first blank line splits, so blank lines inside the invoice text stay in the result. A
// prompt without one gives an empty string.
std::string textAfterPrompt(const ScriptedRequest& request) {
    const auto split = request.prompt.find("\n\n");
    return split == std::string::npos ? std::string() : request.prompt.substr(split + 2);
}

TEST(InvoiceStructurer, UnavailableModelFailsBeforeAnySession) {
    // The second argument makes isAvailable return false. The script could still answer, so a
    // forgotten availability check shows up in the session count.
    auto model = std::make_shared<ScriptedLanguageModel>(FixedAnswers{}, false);
    Structurer structurer(model);
    try {
        (void)structurer.structure("Factuur");
        FAIL() << "expected modelUnavailable";
    } catch (const ExtractionError& error) {
        EXPECT_EQ(error, ExtractionError::modelUnavailable());
    }
    EXPECT_EQ(model->sessions(), 0);
}

TEST(InvoiceStructurer, AsksThreeQuestionsWithExactTextsAndDefaults) {
    auto model = std::make_shared<ScriptedLanguageModel>(FixedAnswers{sampleBase(), {}, {80.0}});
    Structurer structurer(model);
    const std::string text = "\n  Factuur 2026-001\nTotaal \u20AC 80,00  \n";
    const auto data = structurer.structure(text);
    EXPECT_EQ(data.totalAmountCents, 8000);

    const auto requests = model->requests();
    ASSERT_EQ(requests.size(), 3u);
    // Base and lines may arrive in either order, so the total's position is the only one checked.
    EXPECT_EQ(requests.back().typeName, kTotal);  // asked only after the other two
    const std::pair<const char*, const char*> prompts[] = {
        {kBase, "Extraheer de basisvelden uit de volgende OCR-tekst:"},
        {kLines, "Extraheer de factuurregels en BTW-uitsplitsing uit de volgende OCR-tekst:"},
        {kTotal, "Wat is het totaalbedrag (in euro's) in de volgende OCR-tekst?"},
    };
    for (const auto& [type, lead] : prompts) {
        const auto asked = model->requestsFor(type);
        ASSERT_EQ(asked.size(), 1u) << type;
        EXPECT_EQ(asked[0].prompt, std::string(lead) + "\n\n" + text) << type;  // untrimmed, uncut
        EXPECT_TRUE(asked[0].includeSchemaInPrompt);
        EXPECT_EQ(asked[0].options, GenerationOptions{});
    }
    EXPECT_EQ(model->requestsFor(kBase)[0].instructions, Structurer::baseQuestion.instructions);
    EXPECT_EQ(model->requestsFor(kLines)[0].instructions, Structurer::linesQuestion.instructions);
    EXPECT_EQ(model->requestsFor(kTotal)[0].instructions, Structurer::totalQuestion.instructions);
}

// Pins the six instruction texts by size, so an accidental edit fails here. Length is counted in
// whole characters, not bytes. Lines are line breaks plus one, which holds only while the text
// does not end in a break: 8 lines mean 7 breaks.
TEST(InvoiceStructurer, InstructionTextsHaveTheirLengthsAndLines) {
    struct Case {
        std::string_view text;
        std::size_t characters;
        std::size_t lines;
    };
    const Case cases[] = {
        {Structurer::baseQuestion.instructions, 632, 8},
        {Structurer::baseQuestion.retryInstructions, 297, 4},
        {Structurer::linesQuestion.instructions, 549, 7},
        {Structurer::linesQuestion.retryInstructions, 65, 1},
        {Structurer::totalQuestion.instructions, 288, 4},
        {Structurer::totalQuestion.retryInstructions, 95, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graphemeCount(c.text), c.characters) << c.text;
        EXPECT_EQ(static_cast<std::size_t>(std::count(c.text.begin(), c.text.end(), '\n')) + 1, c.lines);
        EXPECT_NE(c.text.back(), '\n');
    }
}

TEST(InvoiceStructurer, OverflowRetriesOnceWithCutTextsBetweenCharacters) {
    // 2100 characters of which each is several code points: a flag, an accented
    // e written with a combining accent, and a family emoji.
    const std::string unit = "\U0001F1F3\U0001F1F1e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467";
    std::string text;
    // 700 units of 3 characters make 2100, just above the larger limit of 2000, so each question's
    // text is cut.
    for (int i = 0; i < 700; ++i) text += unit;
    ASSERT_EQ(graphemeCount(text), 2100u);

    auto answers = FixedAnswers{sampleBase(), {}, {80.0}};
    auto model = std::make_shared<ScriptedLanguageModel>(
        [answers](const ScriptedRequest& request, const std::stop_token& stop) -> GeneratedContent {
            // First-attempt prompts contain this word and the retry prompts do not, so each
            // question overflows exactly once. If a retry prompt gained the word, it would
            // overflow again and the test would fail.
            if (request.prompt.find("OCR-tekst") != std::string::npos) throw overflow();
            return answers(request, stop);
        });
    const auto data = Structurer(model).structure(text);
    EXPECT_EQ(data.totalAmountCents, 8000);

    // With three characters to a unit, 1500 ends exactly after 500 units, while 2000 ends inside
    // the 667th, after its flag and accented e. So the cut is tested both at a unit's end and in
    // its middle.
    const struct {
        const char* type;
        const Structurer::Question& question;
        std::size_t cut;
    } questions[] = {{kBase, Structurer::baseQuestion, 2000},
                     {kLines, Structurer::linesQuestion, 2000},
                     {kTotal, Structurer::totalQuestion, 1500}};
    for (const auto& q : questions) {
        const auto asked = model->requestsFor(q.type);
        ASSERT_EQ(asked.size(), 2u) << q.type;
        EXPECT_EQ(asked[1].instructions, q.question.retryInstructions);
        EXPECT_THAT(asked[1].prompt, StartsWith(std::string(q.question.retryPrompt) + "\n\n"));
        const auto cut = textAfterPrompt(asked[1]);
        EXPECT_EQ(graphemeCount(cut), q.cut) << q.type;
        ASSERT_EQ(text.compare(0, cut.size(), cut), 0) << "a prefix of the text";
        // Cut between characters: the two halves count no split character twice.
        EXPECT_EQ(graphemeCount(text.substr(cut.size())), 2100u - q.cut);
    }
    // Three questions with two attempts each give six sessions: a retry opens a new one, since a
    // session's instructions are fixed when it is made.
    EXPECT_EQ(model->sessions(), 6);
}

TEST(InvoiceStructurer, ShortTextIsRetriedWhole) {
    auto model = std::make_shared<ScriptedLanguageModel>(
        [](const ScriptedRequest& request, const std::stop_token&) -> GeneratedContent {
            // Fails by instructions and not by type name, because both attempts carry the same
            // type name and only the first may overflow.
            if (request.instructions == Structurer::baseQuestion.instructions) throw overflow();
            return sampleBase().generatedContent();
        });
    const auto base = Structurer(model).extractBase("kort");
    EXPECT_EQ(base, sampleBase());
    EXPECT_EQ(model->requests().back().prompt, "Extraheer de basisvelden:\n\nkort");
}

// There is one retry and no more. After a second overflow, a failed base question passes its error
// to the caller, while a failed total question is absorbed because the base answer or the lines
// can still supply the amount.
TEST(InvoiceStructurer, SecondOverflowFailsBaseButOnlyDropsTheTotal) {
    // Every base attempt overflows: the retry's error is the result.
    {
        auto model = std::make_shared<ScriptedLanguageModel>(
            [](const ScriptedRequest& request, const std::stop_token& stop) -> GeneratedContent {
                if (request.typeName == kBase) throw overflow();
                return FixedAnswers{}(request, stop);
            });
        try {
            (void)Structurer(model).structure("Factuur");
            FAIL() << "expected the context-window error";
        } catch (const GenerationError& error) {
            EXPECT_EQ(error.kind(), GenerationError::Kind::exceededContextWindowSize);
        }
        EXPECT_EQ(model->requestsFor(kBase).size(), 2u);
        EXPECT_TRUE(model->requestsFor(kTotal).empty());
    }
    // Every total attempt overflows: the base answer's total is taken.
    {
        auto answers = FixedAnswers{sampleBase(), {}, {}};
        auto model = std::make_shared<ScriptedLanguageModel>(
            [answers](const ScriptedRequest& request, const std::stop_token& stop) -> GeneratedContent {
                if (request.typeName == kTotal) throw overflow();
                return answers(request, stop);
            });
        const auto data = Structurer(model).structure("Factuur");
        EXPECT_EQ(model->requestsFor(kTotal).size(), 2u);
        EXPECT_EQ(data.totalAmountCents, 7800);
        EXPECT_EQ(data._totalSource, TotalAmountSource::extracted);
    }
}

// Sorts model failures by what the caller sees. A guardrail refusal or an unsupported language
// becomes unreadableDocument, while decoding and other errors keep their type and kind. None of
// these is retried, unlike an overflow.
TEST(InvoiceStructurer, RefusalsAreUnreadableOtherFailuresPassThrough) {
    struct Case {
        const char* failingType;
        GenerationError::Kind kind;
        bool unreadable;
    };
    const Case cases[] = {
        {kLines, GenerationError::Kind::guardrailViolation, true},
        {kBase, GenerationError::Kind::unsupportedLanguageOrLocale, true},
        {kLines, GenerationError::Kind::decodingFailure, false},
        {kBase, GenerationError::Kind::other, false},
    };
    for (const auto& c : cases) {
        auto model = std::make_shared<ScriptedLanguageModel>(
            [c](const ScriptedRequest& request, const std::stop_token& stop) -> GeneratedContent {
                if (request.typeName == c.failingType) throw GenerationError(c.kind, "refused");
                return FixedAnswers{sampleBase(), {}, {}}(request, stop);
            });
        try {
            (void)Structurer(model).structure("Factuur");
            // ADD_FAILURE records the problem and lets the loop go on to the remaining cases; FAIL
            // would return from the test.
            ADD_FAILURE() << "expected a failure for " << c.failingType;
        } catch (const ExtractionError& error) {
            EXPECT_TRUE(c.unreadable);
            EXPECT_EQ(error, ExtractionError::unreadableDocument());
        } catch (const GenerationError& error) {
            EXPECT_FALSE(c.unreadable);
            EXPECT_EQ(error.kind(), c.kind);
        }
        EXPECT_EQ(model->requestsFor(c.failingType).size(), 1u) << "no retry for a refusal";
        EXPECT_TRUE(model->requestsFor(kTotal).empty());
    }
}

TEST(InvoiceStructurer, BaseFailureCancelsTheLinesQuestionAndWins) {
    // Both flags are written by the lines script and read on another thread, hence atomic. The
    // script holds them by reference, so structure may not return while it is still running.
    std::atomic<bool> linesStarted{false};
    std::atomic<bool> linesSawStop{false};
    auto model = std::make_shared<ScriptedLanguageModel>(
        [&](const ScriptedRequest& request, const std::stop_token& stop) -> GeneratedContent {
            // The wait below gives up after 20000 sleeps of at least a millisecond, some 20
            // seconds. If base ran to its end before lines began, linesStarted would stay false
            // and the test would fail instead of hanging.
            if (request.typeName == kBase) {
                // Fail once the lines question is under way.
                for (int i = 0; i < 20000 && !linesStarted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                throw GenerationError(GenerationError::Kind::other, "base failed");
            }
            linesStarted = true;
            // Ends on a stop request or after the same bound. Without cancellation the bound runs
            // out and linesSawStop stays false.
            for (int i = 0; i < 20000 && !stop.stop_requested(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            linesSawStop = stop.stop_requested();
            // The message differs from the base error, so the test can see which of the two
            // failures was passed on.
            throw GenerationError(GenerationError::Kind::other, "lines failed");
        });
    try {
        (void)Structurer(model).structure("Factuur");
        FAIL() << "expected the base error";
    } catch (const GenerationError& error) {
        EXPECT_STREQ(error.what(), "base failed");
    }
    EXPECT_TRUE(linesStarted);
    EXPECT_TRUE(linesSawStop);  // cancelled, and awaited before structure returned
    EXPECT_TRUE(model->requestsFor(kTotal).empty());
}

TEST(InvoiceStructurer, CallerStopReachesBothQuestions) {
    std::stop_source caller;
    std::atomic<int> asked{0};
    std::atomic<int> stopped{0};
    auto model = std::make_shared<ScriptedLanguageModel>(
        [&](const ScriptedRequest&, const std::stop_token& stop) -> GeneratedContent {
            // Counting on entry lets the canceller hold back until both scripts run, so the stop
            // arrives during the questions and not before them.
            ++asked;
            for (int i = 0; i < 20000 && !stop.stop_requested(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // A script that left its loop through the time bound is not counted, so a result of 2
            // proves that both saw the stop.
            if (stop.stop_requested()) ++stopped;
            throw CancellationError();
        });
    // The caller stops once both questions are under way.
    std::thread canceller([&] {
        for (int i = 0; i < 20000 && asked < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        caller.request_stop();
    });
    EXPECT_THROW((void)Structurer(model).structure("Factuur", caller.get_token()), CancellationError);
    // Must come before canceller goes out of scope, as destroying a joinable std::thread ends the
    // program.
    canceller.join();
    EXPECT_EQ(stopped, 2);
}

GenerableInvoiceLines linesWithAmounts(std::initializer_list<double> amounts) {
    GenerableInvoiceLines lines;
    for (double amount : amounts) lines.lines.push_back({"regel", std::nullopt, std::nullopt, amount});
    return lines;
}

// combine looks for the total in this order: total answer, base total, sum of the lines. The first
// usable amount in euros becomes cents, and the source says whether it was stated or summed.
TEST(InvoiceStructurer, CombineTakesTheTotalByPrecedence) {
    struct Case {
        const char* name;
        std::optional<double> totalAnswer;
        std::optional<double> baseTotal;
        GenerableInvoiceLines lines;
        std::optional<std::int64_t> cents;
        TotalAmountSource source;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.125 euros are 12.5 cents and round to 13, and the negative half goes to -13. 19.99 has no
    // exact binary form and falls just below 1999 when multiplied by 100, so cutting off would
    // lose a cent. Zero and negative answers count as amounts and stop the search. Lines give
    // 10.00 + 5.50 - 2.00 = 1350 cents, but a sum of zero gives no total. NaN and 1e300 cannot be
    // held as cents, so the lines decide: 300.
    const Case cases[] = {
        {"total answer wins", 80.00, 78.00, linesWithAmounts({10}), 8000, TotalAmountSource::extracted},
        {"base total 19.99", std::nullopt, 19.99, {}, 1999, TotalAmountSource::extracted},
        {"half away from zero", std::nullopt, 0.125, {}, 13, TotalAmountSource::extracted},
        {"negative half", std::nullopt, -0.125, {}, -13, TotalAmountSource::extracted},
        {"zero answer kept", 0.0, 78.0, linesWithAmounts({10}), 0, TotalAmountSource::extracted},
        {"negative base kept", std::nullopt, -5.0, linesWithAmounts({10}), -500, TotalAmountSource::extracted},
        {"lines with a discount", std::nullopt, std::nullopt, linesWithAmounts({10.00, 5.50, -2.00}), 1350,
         TotalAmountSource::derivedFromLines},
        {"lines summing to zero", std::nullopt, std::nullopt, linesWithAmounts({5, -5}), std::nullopt,
         TotalAmountSource::extracted},
        {"no lines", std::nullopt, std::nullopt, {}, std::nullopt, TotalAmountSource::extracted},
        {"unfit answer falls through", nan, 1e300, linesWithAmounts({3}), 300, TotalAmountSource::derivedFromLines},
    };
    for (const auto& c : cases) {
        auto base = sampleBase();
        // Replaces the sample's 78.00 in each case, also with nothing, so that no case falls back
        // on it.
        base.totalAmount = c.baseTotal;
        const auto data = Structurer::combine(base, c.lines, c.totalAnswer);
        EXPECT_EQ(data.totalAmountCents, c.cents) << c.name;
        EXPECT_EQ(data._totalSource, c.source) << c.name;
    }
}

TEST(InvoiceStructurer, CombineCopiesFieldsUnchanged) {
    GenerableInvoiceBase base;
    base.isInvoice = false;
    base.senderCompany = "  Drukkerij Noord ";
    base.invoiceDate = "2026-03-15";
    base.senderKvkNumber = "";
    GenerableInvoiceLines lines;
    lines.lines = {{"Visitekaartjes", 2, 12.5, 25}};
    lines.vatBreakdown = {{21, 5.25}, {9, 0}};

    const struct {
        std::string currency;
        std::string expected;
    } currencies[] = {{"", "EUR"}, {"usd", "usd"}, {" ", " "}};
    for (const auto& c : currencies) {
        base.currency = c.currency;
        const auto data = Structurer::combine(base, lines, std::nullopt);
        EXPECT_EQ(data.currency, c.expected);
        EXPECT_FALSE(data.isInvoice);
        EXPECT_EQ(data.senderCompany, "  Drukkerij Noord ");
        EXPECT_EQ(data.invoiceDate, "2026-03-15");
        EXPECT_EQ(data.senderKvkNumber, "");
        ASSERT_EQ(data.lines.size(), 1u);
        EXPECT_EQ(data.lines[0], (ExtractedInvoiceData::LineItem{"Visitekaartjes", 2, 12.5, 25}));
        EXPECT_EQ(data.vatBreakdown,
                  (std::vector<ExtractedInvoiceData::VatItem>{{21, 5.25}, {9, 0}}));
        // Neither the total answer nor the base record has an amount, so the one line of 25 euros
        // gives 2500 cents. The VAT of 5.25 is not added.
        EXPECT_EQ(data.totalAmountCents, 2500);
        EXPECT_EQ(data._totalSource, TotalAmountSource::derivedFromLines);
    }
}

}  // namespace
}  // namespace brevanto
