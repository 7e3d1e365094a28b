// Characters that printed amounts are made of, as UTF-8.
#pragma once

#include <string>

namespace brevanto::printed {

inline const std::string kEuro = "\xE2\x82\xAC";
inline const std::string kNbsp = "\xC2\xA0";

}  // namespace brevanto::printed
