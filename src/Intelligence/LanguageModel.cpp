/*
 * Hands out one shared model, created on the first call, that opens no session: makeSession throws
 * GenerationError of kind other.
 */
#include "Intelligence/LanguageModel.hpp"

namespace brevanto {

std::unique_ptr<LanguageModelSession> UnavailableLanguageModel::makeSession(const std::string&) const {
    throw GenerationError(GenerationError::Kind::other, "no on-device language model on this system");
}

std::shared_ptr<const LanguageModel> defaultLanguageModel() {
    static const auto model = std::make_shared<const UnavailableLanguageModel>();
    return model;
}

}  // namespace brevanto
