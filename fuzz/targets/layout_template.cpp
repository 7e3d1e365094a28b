// decodeInvoiceLayoutConfig on any text: a template or DecodingError; a
// decoded template encodes, and decodes again to one that encodes the same.
#include "FuzzTarget.hpp"
#include "Layout/LayoutTemplateCoding.hpp"

using namespace brevanto;

BREVANTO_FUZZ_TARGET(layout_template) {
    InvoiceLayoutConfig config;
    try {
        config = decodeInvoiceLayoutConfig(fuzz::textOf(data, size));
    } catch (const DecodingError&) {
        return 0;
    }
    const JSONValue encoded = encodeInvoiceLayoutConfig(config);
    InvoiceLayoutConfig again;
    try {
        again = decodeInvoiceLayoutConfig(encoded.serialize());
    } catch (const DecodingError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        fuzz::fault("an encoded template does not decode");
    }
    if (!(encodeInvoiceLayoutConfig(again) == encoded)) fuzz::fault("a template does not survive a round trip");
    return 0;
}
