#include "jet/rows/column_limits.h"

#include <algorithm>

namespace jet {
namespace {

constexpr size_t kMaxTextCharacters = 255;

bool IsBinaryType(ColumnType type) {
    const auto code = static_cast<uint8_t>(type);
    return type == ColumnType::Binary || code == 0x0D || code == 0x0E || code == 0x11;
}

}  // namespace

size_t TextCharacterLimit(const ColumnDef& column, JetVersion version) {
    const size_t chars = version == JetVersion::Jet3 ? column.length : column.length / 2u;
    return std::min(chars, kMaxTextCharacters);
}

std::optional<const char*> ValueTooLong(const ColumnDef& column, JetVersion version, const Value& value) {
    if (column.type == ColumnType::Text) {
        const auto* text = std::get_if<std::u16string>(&value);
        if (text && text->size() > TextCharacterLimit(column, version)) return "的文本超过列长度";
    } else if (IsBinaryType(column.type)) {
        const auto* bytes = std::get_if<Bytes>(&value);
        if (bytes && column.length != 0 && bytes->size() > column.length) return "的数据超过列长度";
    }
    return std::nullopt;
}

}  // namespace jet
