/*
 * Loads a JSON fixture by file name and returns it parsed, throwing when the file cannot be
 * opened.
 */
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Sync/JSONValue.hpp"

namespace brevanto::testing {

// A JSON fixture from tests/Sync/fixtures.
inline JSONValue loadWireFixture(const std::string& name) {
    const std::string path = std::string(BREVANTO_SYNC_FIXTURES_DIR) + "/" + name;
    // Binary mode keeps the bytes as stored, without line-ending translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return JSONValue::parse(text.str());
}

}  // namespace brevanto::testing
