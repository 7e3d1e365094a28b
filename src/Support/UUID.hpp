#pragma once
#include <string>
#include <string_view>

namespace brevanto {

// A random (version 4) UUID in lower case: "3f2b6c1e-8d4a-4f0b-9c1d-2e7a5b6c8d90".
std::string makeUUID();

// True for the 8-4-4-4-12 hexadecimal form, either case.
bool isUUID(std::string_view text);

}  // namespace brevanto
