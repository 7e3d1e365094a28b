#pragma once
// JSON form of the content part of a layout input document: keys are the field
// names; required fields must be present with their type; optional ones that
// are missing or null are absent and are written only when present.
// InvoiceDocument as a whole has no JSON form.
//
//   decodeJSON<InvoiceContent>(value), encodeJSON(content), and the same for
//   InvoiceLineItem and the three snapshots (Sync/JSONCoding.hpp).
#include "Layout/InvoiceDocument.hpp"
#include "Sync/JSONCoding.hpp"
