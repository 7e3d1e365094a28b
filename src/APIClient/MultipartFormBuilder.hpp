#pragma once
// The multipart form ("multipart/form-data") of the uploads, built in memory:
//
//     --<boundary>CRLF
//     Content-Disposition: form-data; name="file"; filename="a.pdf"CRLF
//     Content-Type: application/pdfCRLF
//     CRLF
//     <bytes>CRLF
//     --<boundary>--CRLF
//
// A field part has no filename and no Content-Type line. The boundary is a
// prefix and a new upper-case UUID, made once per form; a resend after a
// token renewal carries the same bytes.
//
// Names, file names and content types stand inside one header line: carriage
// returns and line feeds are removed and a double quote is written as "%22",
// so no text of the caller can end the line or the quoted name and forge a
// header or a part of its own.
#include <string>
#include <string_view>

namespace brevanto {

// One file handed to an upload: its bytes, its name and its content type.
struct AttachmentFile {
    std::string data;
    std::string fileName;
    std::string contentType;
    bool operator==(const AttachmentFile&) const = default;
};

class MultipartFormBuilder {
public:
    // The prefixes the server's upload routes are used to.
    static constexpr std::string_view brevantoPrefix = "brevanto-";                  // attachments, logo, fonts
    static constexpr std::string_view brevantoBoundaryPrefix = "BrevantoBoundary-";  // statement, photo, inbox, avatar
    static constexpr std::string_view bundlePrefix = "Boundary-";                    // backup bundle import

    // A form whose boundary is the prefix followed by a new upper-case UUID.
    explicit MultipartFormBuilder(std::string_view boundaryPrefix);
    // A form with exactly this boundary.
    static MultipartFormBuilder withBoundary(std::string boundary);

    const std::string& boundary() const { return boundary_; }
    // "multipart/form-data; boundary=<boundary>"
    std::string contentType() const;

    MultipartFormBuilder& addField(std::string_view name, std::string_view value);
    MultipartFormBuilder& addFile(std::string_view name, std::string_view fileName, std::string_view contentType,
                                  std::string_view bytes);
    // The parts so far and the closing line.
    std::string body() const;
    // The parts so far and a last file part whose bytes are left out: the
    // form is `head`, the file's bytes, then `tail`, so the file can be sent
    // from disk.
    struct AroundFile {
        std::string head;
        std::string tail;
    };
    AroundFile bodyAroundFile(std::string_view name, std::string_view fileName, std::string_view contentType) const;

    // The file-name extension of an uploaded image: "png" for "image/png",
    // "webp" for "image/webp", "jpg" for any other type.
    static std::string_view imageExtension(std::string_view contentType);

    // A text as it may stand in a part's header line (see above).
    static std::string headerText(std::string_view text);

private:
    struct ExactBoundary {};
    MultipartFormBuilder(ExactBoundary, std::string boundary);
    void openPart(std::string_view name);

    std::string boundary_;
    std::string parts_;
};

}  // namespace brevanto
