#pragma once
// The on-device language model as the document reader uses it: an
// availability test, sessions with a text instruction, and guided requests
// that return one complete record of a given schema. A binding to a concrete
// model runtime implements LanguageModel and LanguageModelSession.
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "Intelligence/GeneratedContent.hpp"
#include "Intelligence/GenerationSchema.hpp"

namespace brevanto {

// The failures of a guided request that callers tell apart; anything else a
// binding reports is `other`.
class GenerationError : public std::runtime_error {
public:
    enum class Kind {
        exceededContextWindowSize,
        guardrailViolation,
        unsupportedLanguageOrLocale,
        decodingFailure,  // the answer does not fit the requested schema
        other,
    };

    GenerationError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    [[nodiscard]] Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

enum class SamplingMode { greedy, random };

// Unset values leave the model's defaults.
struct GenerationOptions {
    std::optional<SamplingMode> sampling;
    std::optional<double> temperature;
    std::optional<int> maximumResponseTokens;

    bool operator==(const GenerationOptions&) const = default;
};

// One conversation with the model; lives for one attempt at one question.
class LanguageModelSession {
public:
    virtual ~LanguageModelSession() = default;
    // One complete answer of the schema's type. Blocks; throws GenerationError,
    // CancellationError when stopped, or whatever the runtime raises.
    [[nodiscard]] virtual GeneratedContent respond(const std::string& prompt, const GenerationSchema& schema,
                                                   bool includeSchemaInPrompt, const GenerationOptions& options,
                                                   std::stop_token stop) = 0;
};

class LanguageModel {
public:
    virtual ~LanguageModel() = default;
    // Asked afresh on every call; any reason for unavailability is false.
    [[nodiscard]] virtual bool isAvailable() const = 0;
    // A new session with no tools and the given instructions.
    [[nodiscard]] virtual std::unique_ptr<LanguageModelSession> makeSession(const std::string& instructions) const = 0;
    // Short name of the model, the first part of the model version reported
    // with each on-device reading.
    [[nodiscard]] virtual std::string name() const = 0;
};

// Asks for a record type T (T::generationSchema(), T::fromGeneratedContent) with
// the schema in the prompt.
template <typename T>
T respond(LanguageModelSession& session, const std::string& prompt, const GenerationOptions& options,
          std::stop_token stop) {
    return T::fromGeneratedContent(session.respond(prompt, T::generationSchema(), true, options, std::move(stop)));
}

// This system offers no on-device model: never available, and a session
// cannot be opened.
class UnavailableLanguageModel final : public LanguageModel {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    [[nodiscard]] std::unique_ptr<LanguageModelSession> makeSession(const std::string& instructions) const override;
    [[nodiscard]] std::string name() const override { return "none"; }
};

// The system's default on-device model.
std::shared_ptr<const LanguageModel> defaultLanguageModel();

}  // namespace brevanto
