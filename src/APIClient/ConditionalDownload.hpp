#pragma once
// Downloads whose reply body is taken as bytes rather than decoded:
//   conditional   the caller's entity tag goes out in "If-None-Match"; a 304
//                 means its copy is still current;
//   named file    the file name comes from the reply's "Content-Disposition";
//   plain bytes   the body as it is.
// The calls cache nothing: the caller keeps bytes and tag if it wants to.
#include <optional>
#include <string>
#include <string_view>

#include "APIClient/HTTPTransport.hpp"

namespace brevanto {

// Data present: a new copy and its tag (none when the reply had no "ETag").
// Data absent: the caller's copy is current, and the tag is the one it sent.
struct ConditionalData {
    std::optional<std::string> data;
    std::optional<std::string> entityTag;
    bool operator==(const ConditionalData&) const = default;
};

// The bytes of an export and the name to offer when saving them. The name is
// always a single file-name component (see NamedFile::fileNameComponent).
struct NamedFileData {
    std::string data;
    std::string fileName;
    bool operator==(const NamedFileData&) const = default;
};

namespace ConditionalDownload {

// Sets "If-None-Match" to the tag (line breaks removed); no tag, no header.
void setEntityTag(HTTPRequest& request, const std::optional<std::string>& entityTag);

// 304: no data and the tag that was sent; 200-299: the body and the reply's
// "ETag"; 401 unauthorized; 429 rateLimited; anything else httpError.
ConditionalData result(const HTTPResponse& response, const std::optional<std::string>& sentTag);

}  // namespace ConditionalDownload

namespace NamedFile {

// The text after the first `filename="` (exact case, no spaces) up to the next
// double quote, or to the end when none follows; nothing when the parameter is
// not there in that form (unquoted, "filename*=", other letter case).
std::optional<std::string> fileNameParameter(std::string_view contentDisposition);

// A name as one component of a path that something may write to disk: "/"
// and "\" become "-", control characters and bidirectional controls are
// dropped, and a name that is then empty, "." or ".." gives `fallback`.
std::string fileNameComponent(std::string_view name, std::string_view fallback);

// The file name of a 2xx reply: from "Content-Disposition", else `defaultName`,
// as one file-name component.
std::string fromReply(const HTTPResponse& response, std::string_view defaultName);

// "factuur-" + the invoice number ("concept" when there is none) + ".pdf", as
// one file-name component.
std::string invoicePDFName(const std::optional<std::string>& invoiceNumber);

}  // namespace NamedFile
}  // namespace brevanto
