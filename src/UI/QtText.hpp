#pragma once
// The one conversion of the program's UTF-8 strings into Qt text.
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace brevanto {

inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline QString qs(const char* text) { return QString::fromUtf8(text); }
// An absent text is the empty text.
inline QString qs(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }

template <typename Text>
QString q(const Text& text) {
    return qs(text);
}

}  // namespace brevanto
