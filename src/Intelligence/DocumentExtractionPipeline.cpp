/*
 * Refuses an extraction by throwing at once; neither the document nor the stop token is read.
 */
#include "Intelligence/DocumentExtractionPipeline.hpp"

#include "Intelligence/ExtractionError.hpp"

namespace brevanto {

ExtractionSubmission UnavailableExtractionPipeline::extract(DocumentBytes, std::stop_token) const {
    throw ExtractionError::modelUnavailable();
}

}  // namespace brevanto
