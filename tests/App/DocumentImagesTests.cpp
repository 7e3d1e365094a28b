// Loading the images of laid-out pages: data addresses, upload paths through
// the authorised fetch (scripted here, the seam the loader is written
// against), the upload-area rule and the decoding limits.
#include <cairo.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "App/DocumentImages.hpp"

namespace brevanto {
namespace {

const std::string kBase = "https://app.example.nl";

std::string pngBytes(int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    std::string png;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

std::string base64(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= std::uint32_t(static_cast<unsigned char>(bytes[i + 2]));
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

class ScriptedFetcher final : public AuthorizedDataFetcher {
public:
    std::map<std::string, std::string> replies;  // url → body; others answer 404
    std::vector<std::string> requested;
    std::string fetchAuthorizedData(const std::string& url) override {
        requested.push_back(url);
        auto found = replies.find(url);
        if (found == replies.end()) throw std::runtime_error("404");
        return found->second;
    }
};

std::vector<LaidOutPage> pagesWith(std::vector<std::string> urls) {
    LaidOutPage page;
    for (auto& url : urls) {
        LaidOutBlock block;
        block.type = BlockType::logoBlock;
        block.imageUrl = url;
        page.blocks.push_back(block);
    }
    return {page};
}

TEST(DocumentImages, CollectsDistinctReferencesOfBlocksAndChildren) {
    auto pages = pagesWith({"logo", "logo", "", "logo"});
    LaidOutBlock columns;
    LaidOutBlock::ChildBlock child;
    child.imageUrl = "child";
    columns.children = std::vector<LaidOutBlock::ChildBlock>{child};
    pages[0].blocks.push_back(columns);
    EXPECT_EQ(collectImageURLs(pages), (std::vector<std::string>{"logo", "child"}));
}

TEST(DocumentImages, StrictBase64) {
    EXPECT_EQ(decodeStrictBase64("aGFsbG8=", 100), "hallo");
    EXPECT_EQ(decodeStrictBase64("aGk=", 100), "hi");
    EXPECT_EQ(decodeStrictBase64("aGFs", 100), "hal");
    for (const char* bad : {"aGFsbG8", "aGFs\nbG8=", "aGFs bG8=", "aGFsbG8*", "a===", "aGk9=A==", "aGl=", ""})
        EXPECT_FALSE(decodeStrictBase64(bad, 100)) << bad;
    EXPECT_FALSE(decodeStrictBase64("aGFsbG8=", 4));  // more bytes than allowed
}

TEST(DocumentImages, UploadReferencesStayInTheUploadArea) {
    struct Case {
        const char* reference;
        std::optional<std::string> url;
    } cases[] = {
        {"logo.png", kBase + "/api/uploads/logo.png"},
        {"org/1/logo.png", kBase + "/api/uploads/org/1/logo.png"},
        {"/api/uploads/logo.png", kBase + "/api/uploads/logo.png"},
        {"/api/uploads/a/./b.png?v=2", kBase + "/api/uploads/a/b.png?v=2"},
        {"https://app.example.nl/api/uploads/x.png", kBase + "/api/uploads/x.png"},
        {"https://elders.example/api/uploads/x.png", std::nullopt},
        {"http://app.example.nl/api/uploads/x.png", std::nullopt},
        {"https://app.example.nl:8443/api/uploads/x.png", std::nullopt},
        {"//elders.example/api/uploads/x.png", std::nullopt},
        {"../secret", std::nullopt},
        {"/api/uploads/../users/me", std::nullopt},
        {"/api/uploads/%2e%2e/users", std::nullopt},
        {"/api/uploads/a%2Fb", std::nullopt},
        {"/api/other/x.png", std::nullopt},
        {"/api/uploads/", std::nullopt},
        {"logo\\..\\x", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"data:abc", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveUploadURL(c.reference, kBase), c.url) << c.reference;
}

TEST(DocumentImages, LoadsDataAddressesAndUploadsOnce) {
    const std::string png = pngBytes(3, 2);
    const std::string data = "data:image/png;base64," + base64(png);
    std::string broken = data;
    broken.insert(40, "\n");
    ScriptedFetcher fetcher;
    fetcher.replies[kBase + "/api/uploads/logo.png"] = png;
    fetcher.replies[kBase + "/api/uploads/not-an-image"] = "tekst";
    auto pages = pagesWith({data, broken, "logo.png", "/api/uploads/missing.png", "not-an-image",
                            "https://elders.example/x.png", "logo.png"});
    auto images = loadDocumentImages(pages, kBase, fetcher, {});
    ASSERT_EQ(images.size(), 2u);
    ASSERT_TRUE(images.count(data));
    EXPECT_EQ(images.at(data)->width, 3);
    EXPECT_EQ(images.at("logo.png")->height, 2);
    // Never asked: the data addresses and the other host; logo.png once.
    EXPECT_EQ(fetcher.requested, (std::vector<std::string>{kBase + "/api/uploads/logo.png",
                                                           kBase + "/api/uploads/missing.png",
                                                           kBase + "/api/uploads/not-an-image"}));

    // Known references are not loaded again; failed ones are tried again.
    fetcher.requested.clear();
    auto again = loadDocumentImages(pages, kBase, fetcher, images);
    EXPECT_EQ(again.size(), 2u);
    EXPECT_EQ(fetcher.requested, (std::vector<std::string>{kBase + "/api/uploads/missing.png",
                                                           kBase + "/api/uploads/not-an-image"}));
}

TEST(DocumentImages, DecodedImagesAreCapped) {
    ScriptedFetcher fetcher;
    fetcher.replies[kBase + "/api/uploads/big.png"] = pngBytes(200, 200);
    DocumentImageLimits limits;
    limits.decode.maxPixels = 100 * 100;
    EXPECT_TRUE(loadDocumentImages(pagesWith({"big.png"}), kBase, fetcher, {}, limits).empty());
    limits.decode.maxPixels = 200 * 200;
    limits.decode.maxBytes = 10;
    EXPECT_TRUE(loadDocumentImages(pagesWith({"big.png"}), kBase, fetcher, {}, limits).empty());
    limits.decode.maxBytes = 1 << 20;
    EXPECT_EQ(loadDocumentImages(pagesWith({"big.png"}), kBase, fetcher, {}, limits).size(), 1u);
}

}  // namespace
}  // namespace brevanto
