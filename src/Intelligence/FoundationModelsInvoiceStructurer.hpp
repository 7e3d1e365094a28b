#pragma once
// Turns recognised text into invoice fields with the on-device language model.
// Three narrow questions, each in a session of its own: the base fields, the
// lines with the VAT breakdown (these two at the same time), then the total
// alone. A question whose prompt overflows the model's context window is asked
// once more with shorter instructions and a cut text.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Intelligence/DocumentExtractionPipeline.hpp"
#include "Intelligence/GenerableInvoice.hpp"
#include "Intelligence/LanguageModel.hpp"

namespace brevanto {

class FoundationModelsInvoiceStructurer final : public InvoiceStructurer {
public:
    // Texts of one question.
    struct Question {
        std::string_view instructions;
        std::string_view prompt;  // followed by two line feeds and the text
        std::string_view retryInstructions;
        std::string_view retryPrompt;
        std::size_t retryCut;  // user-perceived characters of the text in the retry
    };
    static const Question baseQuestion;
    static const Question linesQuestion;
    static const Question totalQuestion;

    explicit FoundationModelsInvoiceStructurer(std::shared_ptr<const LanguageModel> model = defaultLanguageModel());

    // Fails with ExtractionError::modelUnavailable before any question when the
    // model is not available; with unreadableDocument when the model refuses
    // the text; else with the model's own error.
    [[nodiscard]] ExtractedInvoiceData structure(const std::string& ocrText, std::stop_token stop = {}) const override;

    [[nodiscard]] GenerableInvoiceBase extractBase(const std::string& text, std::stop_token stop = {}) const;
    [[nodiscard]] GenerableInvoiceLines extractLines(const std::string& text, std::stop_token stop = {}) const;
    // Never fails: any failure leaves no total.
    [[nodiscard]] std::optional<double> extractTotal(const std::string& text, std::stop_token stop = {}) const;

    // The total answer wins over the base answer's total; without either, a
    // positive sum of the line amounts stands in.
    [[nodiscard]] static ExtractedInvoiceData combine(const GenerableInvoiceBase& base,
                                                      const GenerableInvoiceLines& lines,
                                                      std::optional<double> total);

private:
    template <typename Answer>
    Answer ask(const Question& question, const std::string& text, std::stop_token stop) const;

    std::shared_ptr<const LanguageModel> model_;
};

// Euros to cents, rounded half away from zero; nothing for an amount that is
// not finite or whose cents do not fit 64 bits.
std::optional<std::int64_t> centsFromEuros(double euros);

}  // namespace brevanto
