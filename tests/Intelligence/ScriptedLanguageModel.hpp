/*
 * Implements the LanguageModel interface for tests. The model and the sessions it makes share one
 * State, which holds the script and the record. Each respond call first stores the request and
 * then runs the script, whose return value or exception goes to the caller. A mutex guards the
 * record, so questions may run on several threads while a test reads it.
 */
#pragma once
// A language model whose answers a test scripts per question, recording every
// session and request it sees.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Intelligence/GenerableInvoice.hpp"
#include "Intelligence/LanguageModel.hpp"

namespace brevanto::testing {

struct ScriptedRequest {
    std::string instructions;
    std::string prompt;
    std::string typeName;  // the schema's type
    bool includeSchemaInPrompt = false;
    GenerationOptions options;
};

class ScriptedLanguageModel final : public LanguageModel {
public:
    // Answers one request; throw to fail it.
    using Script = std::function<GeneratedContent(const ScriptedRequest&, const std::stop_token&)>;

    explicit ScriptedLanguageModel(Script script, bool available = true)
        : state_(std::make_shared<State>(std::move(script))), available_(available) {}

    bool isAvailable() const override { return available_; }
    std::string name() const override { return "scripted-lm"; }

    // Counts a session even if it is never asked anything. The method is const, but the count
    // lives in the shared State, which the pointer leaves writable.
    std::unique_ptr<LanguageModelSession> makeSession(const std::string& instructions) const override {
        std::lock_guard lock(state_->mutex);
        ++state_->sessions;
        return std::make_unique<Session>(state_, instructions);
    }

    std::vector<ScriptedRequest> requests() const {
        std::lock_guard lock(state_->mutex);
        return state_->requests;
    }
    std::vector<ScriptedRequest> requestsFor(const std::string& typeName) const {
        std::vector<ScriptedRequest> out;
        // requests() takes the lock and returns a copy. Holding the lock here as well would
        // deadlock, as std::mutex is not recursive.
        for (auto& request : requests()) {
            if (request.typeName == typeName) out.push_back(request);
        }
        return out;
    }
    int sessions() const {
        std::lock_guard lock(state_->mutex);
        return state_->sessions;
    }

private:
    struct State {
        explicit State(Script s) : script(std::move(s)) {}
        Script script;
        mutable std::mutex mutex;
        std::vector<ScriptedRequest> requests;
        int sessions = 0;
    };

    class Session final : public LanguageModelSession {
    public:
        Session(std::shared_ptr<State> state, std::string instructions)
            : state_(std::move(state)), instructions_(std::move(instructions)) {}
        GeneratedContent respond(const std::string& prompt, const GenerationSchema& schema, bool includeSchema,
                                 const GenerationOptions& options, std::stop_token stop) override {
            ScriptedRequest request{instructions_, prompt, schema.typeName, includeSchema, options};
            {
                // The lock ends with this block, before the script runs. Held longer, it would
                // make questions wait for each other, and a script that waits for a second
                // question to start could not work.
                std::lock_guard lock(state_->mutex);
                state_->requests.push_back(request);
            }
            return state_->script(request, stop);
        }

    private:
        // Shared ownership keeps the script and the record alive for a session that outlasts the
        // model.
        std::shared_ptr<State> state_;
        std::string instructions_;
    };

    std::shared_ptr<State> state_;
    bool available_;
};

inline GenerationError overflow() {
    return GenerationError(GenerationError::Kind::exceededContextWindowSize, "context window exceeded");
}

// Answers each question with a fixed record.
struct FixedAnswers {
    GenerableInvoiceBase base;
    GenerableInvoiceLines lines;
    GenerableInvoiceTotal total;

    // A type name other than the first two gets the total record, so a misspelt name is answered
    // as a total and not refused.
    GeneratedContent operator()(const ScriptedRequest& request, const std::stop_token&) const {
        if (request.typeName == "GenerableInvoiceBase") return base.generatedContent();
        if (request.typeName == "GenerableInvoiceLines") return lines.generatedContent();
        return total.generatedContent();
    }
};

}  // namespace brevanto::testing
