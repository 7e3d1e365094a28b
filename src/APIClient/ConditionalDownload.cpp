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
    return std::string(rest.substr(0, rest.find('"')));
}

std::string fileNameComponent(std::string_view name, std::string_view fallback) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\') {
            out += '-';
        } else if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        }
    }
    if (out.empty() || out == "." || out == "..") return std::string(fallback);
    return out;
}

std::string fromReply(const HTTPResponse& response, std::string_view defaultName) {
    const auto name = fileNameParameter(response.headers.value("Content-Disposition").value_or(""));
    return fileNameComponent(name.value_or(std::string(defaultName)), defaultName);
}

std::string invoicePDFName(const std::optional<std::string>& invoiceNumber) {
    const std::string number = invoiceNumber && !invoiceNumber->empty() ? *invoiceNumber : "concept";
    return fileNameComponent("factuur-" + number + ".pdf", "factuur-concept.pdf");
}

}  // namespace NamedFile
}  // namespace brevanto
