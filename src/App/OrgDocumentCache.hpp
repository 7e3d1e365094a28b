#pragma once
// The organisation's business documents this device keeps outside the
// database, and their removal when the organisation leaves the device (a
// sign-out, a switch to another organisation), as the database goes then:
//
//   applicationSupport/Fonts/<organisation>/     uploaded fonts and "variants.json"
//   applicationSupport/proposal-pdf-cache/<quote>.pdf
//                                                quote PDFs, each with its entity
//                                                tag under proposalPdfETagKey()
#include <filesystem>
#include <string>

namespace brevanto {

class Preferences;

namespace OrgDocumentCache {

std::filesystem::path fontsFolder(const std::filesystem::path& applicationSupport);
std::filesystem::path proposalPdfFolder(const std::filesystem::path& applicationSupport);
std::string proposalPdfETagKey(const std::string& proposalId);

// Removes every organisation's cached fonts and quote PDFs, and the PDFs'
// entity tags. Stops running font passes first; for a worker, never the main
// thread. Never throws: what cannot be removed is logged.
void wipeAll(const std::filesystem::path& applicationSupport, Preferences& preferences);

}  // namespace OrgDocumentCache
}  // namespace brevanto
