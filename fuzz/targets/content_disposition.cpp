// The file name of a download: the "filename" parameter read from any
// Content-Disposition text, made into one path component. Whatever the text,
// the component is one safe name: not empty, not "." or "..", without "/",
// "\" or control characters.
#include <string>

#include "APIClient/ConditionalDownload.hpp"
#include "FuzzTarget.hpp"

using namespace brevanto;

BREVANTO_FUZZ_TARGET(content_disposition) {
    const std::string_view text = fuzz::textOf(data, size);
    const auto parameter = NamedFile::fileNameParameter(text);
    if (parameter && parameter->find('"') != std::string::npos) fuzz::fault("a quote inside the read name");
    for (const std::string_view name : {parameter ? std::string_view(*parameter) : std::string_view(), text}) {
        const std::string component = NamedFile::fileNameComponent(name, "download");
        if (component.empty() || component == "." || component == "..") fuzz::fault("no usable file name");
        for (const unsigned char c : component) {
            if (c == '/' || c == '\\') fuzz::fault("a path separator in the file name");
            if (c < 0x20 || c == 0x7f) fuzz::fault("a control character in the file name");
        }
    }
    return 0;
}
