#pragma once
// The images laid-out pages refer to, loaded for drawing: data addresses
// decoded on the spot (strict Base64), upload paths fetched from the server
// with the signed-in user's authorisation. Only the server's own upload area
// is ever asked: a reference that leads anywhere else is refused.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Layout/LaidOutDocument.hpp"
#include "Layout/LayoutImage.hpp"

namespace brevanto {

// The API client's authorised fetch: the body of a 2xx reply to a GET of the
// absolute address, sent with the user's access token. Throws on any failure
// (offline, non-2xx, authorisation).
class AuthorizedDataFetcher {
public:
    virtual ~AuthorizedDataFetcher() = default;
    virtual std::string fetchAuthorizedData(const std::string& url) = 0;
};

class SyncAPIClient;

// The authorised fetch through the API client: a GET with the stored access
// token (renewed once after a 401); a reply outside 2xx throws.
class APIClientImageFetcher final : public AuthorizedDataFetcher {
public:
    explicit APIClientImageFetcher(std::shared_ptr<const SyncAPIClient> client) : client_(std::move(client)) {}
    std::string fetchAuthorizedData(const std::string& url) override;

private:
    std::shared_ptr<const SyncAPIClient> client_;
};

// Every distinct non-empty imageUrl of the pages' blocks and their children.
std::vector<std::string> collectImageURLs(const std::vector<LaidOutPage>& pages);

// The decoded bytes of a "data:...,<Base64>" reference: standard alphabet,
// padded, nothing else (a space or line break fails). Nothing on any fault.
std::optional<std::string> decodeStrictBase64(std::string_view text, std::size_t maxDecodedBytes);

// The absolute address to fetch for an upload reference: a bare name goes
// under "/api/uploads/", a path is resolved on the base's origin. Nothing when
// the result leaves the base's origin or, after resolving "." and ".."
// segments, the "/api/uploads/" area (encoded dots and slashes included).
std::optional<std::string> resolveUploadURL(std::string_view reference, std::string_view baseURL);

struct DocumentImageLimits {
    ImageDecodeLimits decode;
    std::size_t maxImages = 64;
};

// The existing map with every newly loaded image added. Fetches run one at a
// time in the order of collectImageURLs; a reference that fails is left out
// (and tried again on the next call). Never throws.
DocumentImageMap loadDocumentImages(const std::vector<LaidOutPage>& pages, std::string_view baseURL,
                                    AuthorizedDataFetcher& fetcher, DocumentImageMap existing,
                                    const DocumentImageLimits& limits = {});

}  // namespace brevanto
