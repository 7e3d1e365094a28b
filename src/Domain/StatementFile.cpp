/*
 * Picks the content type of an upload from the file name alone: contentType asks lowerExtension
 * and falls back to the caller's choice when there is none.
 */
#include "Domain/StatementFile.hpp"

namespace brevanto::StatementFile {

std::optional<std::string> lowerExtension(std::string_view fileName) {
    const std::size_t slash = fileName.rfind('/');
    // Cutting the folders off first keeps a dot in a folder name from counting: "a.b/c" has no
    // extension.
    const std::string_view last = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == last.size()) return std::nullopt;
    std::string extension(last.substr(dot + 1));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

std::string_view contentType(std::string_view fileName, std::string_view withoutExtension) {
    const auto extension = lowerExtension(fileName);
    if (!extension) return withoutExtension;
    if (*extension == "pdf") return "application/pdf";
    if (*extension == "csv") return "text/csv";
    return "text/plain";
}

}  // namespace brevanto::StatementFile
