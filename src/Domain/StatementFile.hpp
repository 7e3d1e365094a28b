#pragma once
// What a bank statement upload is sent as. The server reads the statement
// formats itself; the client only looks at the file name's extension.
#include <optional>
#include <string>
#include <string_view>

namespace brevanto::StatementFile {

// The extension of a file name (its last path component), lower-cased
// (ASCII), without the dot; none when the name has no dot after its last
// "/", or ends in one.
std::optional<std::string> lowerExtension(std::string_view fileName);

// The content type of an upload, by the lower-cased extension:
// "application/pdf" for "pdf", "text/csv" for "csv", "text/plain" for any
// other extension; `withoutExtension` for a name that has none.
std::string_view contentType(std::string_view fileName, std::string_view withoutExtension = "text/plain");

}  // namespace brevanto::StatementFile
