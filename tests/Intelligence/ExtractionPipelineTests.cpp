/*
 * Checks how document bytes go through text recognition and structuring to a scored submission or
 * an ExtractionError. Fakes and a scripted language model supply fixed results, so that
 * confidences can be worked out by hand. The confidence is 0.4 times the OCR confidence plus 0.6
 * times the business validation score, kept within 0 and 1, and a result below 0.45 is refused.
 * Call counters show which steps were not reached.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "Intelligence/ExtractionError.hpp"
#include "Intelligence/ExtractionScoring.hpp"
#include "Intelligence/FoundationModelsExtractionPipeline.hpp"
#include "Intelligence/TesseractOCRProvider.hpp"
#include "ScriptedLanguageModel.hpp"

namespace brevanto {
namespace {

using testing::FixedAnswers;
using testing::ScriptedLanguageModel;

// Gives the same result whatever the document. The counter is mutable because extractText is
// const.
class FakeOCRProvider final : public OCRProvider {
public:
    explicit FakeOCRProvider(OCRResult result) : result_(std::move(result)) {}
    OCRResult extractText(DocumentBytes, std::stop_token) const override {
        ++calls;
        return result_;
    }
    mutable std::atomic<int> calls{0};

private:
    OCRResult result_;
};

class RecordingStructurer final : public InvoiceStructurer {
public:
    // Keeps the text exactly as the pipeline hands it over. The sparse result must still pass the
    // threshold: at OCR confidence 0.9 its score has to reach (0.45 - 0.36) / 0.6 = 0.15.
    ExtractedInvoiceData structure(const std::string& ocrText, std::stop_token) const override {
        received = ocrText;
        ++calls;
        ExtractedInvoiceData data;
        data.currency = "EUR";
        return data;
    }
    mutable std::string received;
    mutable std::atomic<int> calls{0};
};

// Nothing found: not an invoice, an unknown currency, no sender, date, total,
// lines or VAT. Scores (0.3 + 0.8) / 7.
FixedAnswers nothingFound() {
    FixedAnswers answers;
    answers.base.isInvoice = false;
    answers.base.currency = "XXX";
    return answers;
}

// The figures agree with each other: 2 x 50 = 100, plus 21 VAT makes 121.00, which comes out as
// 12100 cents.
FixedAnswers everythingFound() {
    FixedAnswers answers;
    answers.base.isInvoice = true;
    answers.base.senderCompany = "Fietsenmaker Jansen";
    answers.base.currency = "EUR";
    answers.base.invoiceDate = "15-03-2026";
    answers.lines.lines = {{"Fietsband", 2, 50, 100}};
    answers.lines.vatBreakdown = {{21, 21}};
    answers.total.totalAmount = 121.00;
    return answers;
}

const std::vector<std::uint8_t> kDocument{'%', 'P', 'D', 'F', '-', '1', '.', '4'};

struct Run {
    std::shared_ptr<FakeOCRProvider> ocr;
    std::shared_ptr<ScriptedLanguageModel> model;
    FoundationModelsExtractionPipeline pipeline;
};

// Passes no structurer, so the result comes from the scripted model's answers. The returned ocr
// and model are the very objects the pipeline was given, so their counters can be read after a
// run.
Run makeRun(double ocrConfidence, FixedAnswers answers, bool available = true) {
    auto ocr = std::make_shared<FakeOCRProvider>(OCRResult{"Factuur", ocrConfidence});
    auto model = std::make_shared<ScriptedLanguageModel>(answers, available);
    return {ocr, model, FoundationModelsExtractionPipeline(ocr, nullptr, model)};
}

// Returns the error that extract throws. When nothing is thrown the test is marked failed, and
// modelUnavailable is returned merely to let the caller go on. Other exception types are not
// caught here.
ExtractionError extractionFailure(const DocumentExtractionPipeline& pipeline, DocumentBytes bytes) {
    try {
        (void)pipeline.extract(bytes);
    } catch (const ExtractionError& error) {
        return error;
    }
    ADD_FAILURE() << "expected an ExtractionError";
    return ExtractionError::modelUnavailable();
}

TEST(ExtractionPipeline, AcceptsGoodReadingsAndRefusesPoorOnes) {
    {
        auto run = makeRun(0.9, everythingFound());
        const auto submission = run.pipeline.extract(kDocument);
        EXPECT_EQ(submission.source, ExtractionSource::deviceFoundationModels);
        // With everything found the score is 1, so 0.4 x 0.9 + 0.6 x 1 = 0.96.
        EXPECT_DOUBLE_EQ(submission.confidence, 0.96);
        EXPECT_EQ(submission.result.totalAmountCents, 12100);
        EXPECT_EQ(submission.modelVersion, run.pipeline.onDeviceModelVersion());
    }
    {
        auto run = makeRun(0.9, nothingFound());
        // The score is 1.1 / 7 = 0.157143, so 0.36 + 0.094286 = 0.454286, just over the threshold.
        // With OCR 0.5 below, 0.2 + 0.094286 = 0.294286 is refused.
        EXPECT_NEAR(run.pipeline.extract(kDocument).confidence, 0.4542857, 1e-7);
    }
    {
        auto run = makeRun(0.5, nothingFound());
        const auto error = extractionFailure(run.pipeline, kDocument);
        EXPECT_EQ(error.kind(), ExtractionError::Kind::lowConfidence);
        EXPECT_NEAR(error.confidence(), 0.2942857, 1e-7);
    }
}

TEST(ExtractionPipeline, ThresholdIsInclusive) {
    // The OCR confidence that makes the overall confidence exactly 0.45.
    ExtractedInvoiceData scored;
    scored.currency = "XXX";
    double ocr = (0.45 - 0.6 * ExtractionScoring::businessValidationScore(scored)) / 0.4;
    // Rounding can leave the start value, about 0.889286, slightly off, so this walks over
    // neighbouring doubles until the confidence is exactly 0.45, for at most 64 steps.
    for (int step = 0; step < 64 && ExtractionScoring::calculateConfidence(ocr, scored) != 0.45; ++step) {
        ocr = std::nextafter(ocr, ExtractionScoring::calculateConfidence(ocr, scored) < 0.45 ? 1.0 : 0.0);
    }
    ASSERT_EQ(ExtractionScoring::calculateConfidence(ocr, scored), 0.45);
    // Neighbouring inputs can round to the same confidence, so one step down may not be enough.
    double below = ocr;
    while (ExtractionScoring::calculateConfidence(below, scored) >= 0.45) below = std::nextafter(below, 0.0);

    EXPECT_EQ(makeRun(ocr, nothingFound()).pipeline.extract(kDocument).confidence, 0.45);
    const auto error = extractionFailure(makeRun(below, nothingFound()).pipeline, kDocument);
    EXPECT_EQ(error.kind(), ExtractionError::Kind::lowConfidence);
    EXPECT_LT(error.confidence(), 0.45);
}

TEST(ExtractionPipeline, ConfidenceStaysWithinZeroAndOne) {
    // 0.4 x 3 + 0.6 = 1.8 becomes 1, and -1.6 + 0.094286 becomes 0. Limiting the OCR value alone
    // would leave 0.094286 in the second case.
    EXPECT_EQ(makeRun(3.0, everythingFound()).pipeline.extract(kDocument).confidence, 1.0);
    const auto error = extractionFailure(makeRun(-4.0, nothingFound()).pipeline, kDocument);
    EXPECT_EQ(error, ExtractionError::lowConfidence(0.0));
}

TEST(ExtractionPipeline, UnavailableModelStopsBeforeTheDocument) {
    auto run = makeRun(0.9, everythingFound(), false);
    EXPECT_FALSE(run.pipeline.isAvailable());
    // These bytes carry a GIF signature instead of a PDF one. The expected error shows that
    // availability is answered before the document is looked at.
    const std::vector<std::uint8_t> noDocument{'G', 'I', 'F', '8', '9', 'a'};
    EXPECT_EQ(extractionFailure(run.pipeline, noDocument), ExtractionError::modelUnavailable());
    EXPECT_EQ(run.ocr->calls, 0);
    EXPECT_EQ(run.model->sessions(), 0);
}

TEST(ExtractionPipeline, ProductionBindingReportsTheModelUnavailable) {
    // As the application builds it: the real recogniser and the system's model.
    const FoundationModelsExtractionPipeline pipeline(std::make_shared<TesseractOCRProvider>());
    // These expectations hold as long as defaultLanguageModel() has no model to offer on the
    // system running the tests.
    EXPECT_FALSE(pipeline.isAvailable());
    EXPECT_FALSE(defaultLanguageModel()->isAvailable());
    EXPECT_EQ(extractionFailure(pipeline, kDocument), ExtractionError::modelUnavailable());
}

TEST(ExtractionPipeline, BlankTextIsUnreadableAndSurroundingBlankLinesReachTheStructurer) {
    auto structurer = std::make_shared<RecordingStructurer>();
    auto model = std::make_shared<ScriptedLanguageModel>(FixedAnswers{});
    {
        // A no-break space and a line separator count as blank too, and blank text ends the run
        // before the structurer.
        auto ocr = std::make_shared<FakeOCRProvider>(OCRResult{" \n\t\r\n \u00A0\u2028", 0.9});
        const FoundationModelsExtractionPipeline pipeline(ocr, structurer, model);
        EXPECT_EQ(extractionFailure(pipeline, kDocument), ExtractionError::unreadableDocument());
        EXPECT_EQ(structurer->calls, 0);
    }
    {
        const std::string text = "\n\n  Factuur 12\n\n";
        auto ocr = std::make_shared<FakeOCRProvider>(OCRResult{text, 0.9});
        const FoundationModelsExtractionPipeline pipeline(ocr, structurer, model);
        (void)pipeline.extract(kDocument);
        // Blank lines and indentation arrive unchanged: the blank check does not trim what is
        // passed on.
        EXPECT_EQ(structurer->received, text);
    }
}

TEST(ExtractionPipeline, StructurerFailuresPassThrough) {
    auto ocr = std::make_shared<FakeOCRProvider>(OCRResult{"Factuur", 0.9});
    auto model = std::make_shared<ScriptedLanguageModel>(
        [](const testing::ScriptedRequest&, const std::stop_token&) -> GeneratedContent {
            throw GenerationError(GenerationError::Kind::guardrailViolation, "refused");
        });
    const FoundationModelsExtractionPipeline pipeline(ocr, nullptr, model);
    // The model's GenerationError comes out as an ExtractionError. extractionFailure does not
    // catch a GenerationError, so one that leaked would fail the test.
    EXPECT_EQ(extractionFailure(pipeline, kDocument), ExtractionError::unreadableDocument());
}

TEST(ExtractionPipeline, ModelVersionText) {
    // Three number groups are kept, missing ones become 0, leading zeros go ("05.010.3" gives
    // 5.10.3) and what follows is cut off. Text without a number gives 0.0.0.
    const std::pair<const char*, const char*> releases[] = {
        {"26.0.1", "26.0.1"}, {"26.1", "26.1.0"},          {"6.1.0-18-amd64", "6.1.0"},
        {"05.010.3", "5.10.3"}, {"6.12.9+deb13-amd64", "6.12.9"}, {"weird", "0.0.0"},
    };
    for (const auto& [release, version] : releases) EXPECT_EQ(operatingSystemVersion(release), version) << release;
    auto run = makeRun(0.9, everythingFound());
    EXPECT_EQ(run.pipeline.onDeviceModelVersion(), "scripted-lm/" + currentOperatingSystemVersion());
}

}  // namespace
}  // namespace brevanto
