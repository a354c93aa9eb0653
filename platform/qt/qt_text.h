#pragma once
// The tool keeps every text as UTF-16, as QString does, so the conversion
// is a copy of code units with no re-encoding.
#include <QString>

#include <string>
#include <string_view>

namespace platform::qt {

inline QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string ToU16String(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

}  // namespace platform::qt
