// Texts between the toolkit-free rules and Qt: the rules hold captions as UTF-16, object
// names as ASCII and report texts as UTF-8.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace qvr::qt_common {

inline QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// An object name (ASCII).
inline QString NameOf(std::string_view name) {
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

}  // namespace qvr::qt_common
