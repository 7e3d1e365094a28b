/*
 * Turns HTTP replies into conditional-download results and cleans the file names offered for
 * saving. A caller passes the same tag to setEntityTag before sending and to result afterwards, so
 * a 304 can hand it back. For names, fromReply and invoicePDFName both end in fileNameComponent,
 * which uses bidiControlLength to drop direction marks. No state is kept between calls.
 */
#include "APIClient/ConditionalDownload.hpp"

#include "APIClient/FeatureCallStatus.hpp"

namespace brevanto {

namespace ConditionalDownload {

void setEntityTag(HTTPRequest& request, const std::optional<std::string>& entityTag) {
    if (!entityTag) {
        request.headers.remove("If-None-Match");
        return;
    }
    std::string value;
    for (const char c : *entityTag) {
        if (c != '\r' && c != '\n' && c != '\0') value += c;
    }
    request.headers.set("If-None-Match", value);
}

ConditionalData result(const HTTPResponse& response, const std::optional<std::string>& sentTag) {
    // Tested before throwForDownload, which accepts only a 2xx reply and would turn a 304 into an
    // error.
    if (response.status == 304) return {std::nullopt, sentTag};
    FeatureCallStatus::throwForDownload(response);
    return {response.body, response.headers.value("ETag")};
}

}  // namespace ConditionalDownload

namespace NamedFile {

std::optional<std::string> fileNameParameter(std::string_view contentDisposition) {
    static constexpr std::string_view marker = "filename=\"";
    const std::size_t found = contentDisposition.find(marker);
    if (found == std::string_view::npos) return std::nullopt;
    const std::string_view rest = contentDisposition.substr(found + marker.size());
    // With no closing quote, find gives npos and substr keeps the whole rest.
    return std::string(rest.substr(0, rest.find('"')));
}

// The length of the UTF-8 direction mark, embedding, override or isolate at
// the start of `text` (U+061C, U+200E, U+200F, U+202A..U+202E,
// U+2066..U+2069), else 0: these turn "fdp.exe" into what reads as "exe.pdf".
namespace {
std::size_t bidiControlLength(std::string_view text) {
    // Plain char may be signed, and 0xD8 would then never compare equal.
    const auto at = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.size() >= 2 && at(0) == 0xD8 && at(1) == 0x9C) return 2;
    if (text.size() < 3 || at(0) != 0xE2) return 0;
    if (at(1) == 0x80 && (at(2) == 0x8E || at(2) == 0x8F || (at(2) >= 0xAA && at(2) <= 0xAE))) return 3;
    if (at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9) return 3;
    return 0;
}
}  // namespace

std::string fileNameComponent(std::string_view name, std::string_view fallback) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const auto byte = static_cast<unsigned char>(c);
        if (const std::size_t bidi = bidiControlLength(name.substr(i))) {
            // The loop's own ++i skips the last byte: a three-byte mark at 4 sets i to 6, and
            // reading goes on at 7.
            i += bidi - 1;
        } else if (c == '/' || c == '\\') {
            out += '-';
        } else if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        }
    }
    // The fallback is returned unfiltered, so it must already be a valid component.
    if (out.empty() || out == "." || out == "..") return std::string(fallback);
    return out;
}

std::string fromReply(const HTTPResponse& response, std::string_view defaultName) {
    const auto name = fileNameParameter(response.headers.value("Content-Disposition").value_or(""));
    return fileNameComponent(name.value_or(std::string(defaultName)), defaultName);
}

std::string invoicePDFName(const std::optional<std::string>& invoiceNumber) {
    const std::string number = invoiceNumber && !invoiceNumber->empty() ? *invoiceNumber : "concept";
    // Number "2024/17" gives "factuur-2024-17.pdf".
    return fileNameComponent("factuur-" + number + ".pdf", "factuur-concept.pdf");
}

}  // namespace NamedFile
}  // namespace brevanto
