#pragma once
// Why a write to the local database failed, as the person reads it after
// "Opslaan is niet gelukt": the disk full, the data read-only or busy, a
// fault of the disk. Screens that save locally name the cause with it.
#include <exception>
#include <optional>
#include <string>

namespace brevanto {

// The cause and what to do, lower case, to follow "… is niet gelukt: "; none
// for a failure that is not the local database's (the caller's own text then).
std::optional<std::string> localWriteFailureCause(const std::exception_ptr& failure);

}  // namespace brevanto
