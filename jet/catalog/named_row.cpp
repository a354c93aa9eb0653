/*
 * Finds a cell of a catalog row by column name through Get, on which the typed readers build, so
 * that a missing column, a short row or another type reads like a null; the table and values are
 * held by reference and must outlive the NamedRow.
 */
#include "jet/catalog/named_row.h"

namespace jet {

const Value& NamedRow::Get(const char16_t* column) const {
    // Static, because the caller receives a reference that must stay valid after the return.
    static const Value kNull = Null{};
    const int at = table_.FindColumn(column);
    if (at < 0 || static_cast<size_t>(at) >= values_.size()) return kNull;
    return values_[static_cast<size_t>(at)];
}

std::optional<int64_t> NamedRow::Integer(const char16_t* column) const {
    return std::visit(
        [](const auto& v) -> std::optional<int64_t> {
            using T = std::decay_t<decltype(v)>;
            // Must precede the integer test, since bool is a separate alternative and yields 1 or
            // 0.
            if constexpr (std::is_same_v<T, bool>) return v ? 1 : 0;
            if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t>)
                return int64_t{v};
            return std::nullopt;
        },
        Get(column));
}

std::optional<std::u16string> NamedRow::Text(const char16_t* column) const {
    const Value& v = Get(column);
    if (const auto* text = std::get_if<std::u16string>(&v)) return *text;
    return std::nullopt;
}

Bytes NamedRow::Binary(const char16_t* column) const {
    const Value& v = Get(column);
    if (const auto* bytes = std::get_if<Bytes>(&v)) return *bytes;
    return {};
}

std::optional<DateTime> NamedRow::Date(const char16_t* column) const {
    const Value& v = Get(column);
    if (const auto* date = std::get_if<DateTime>(&v)) return *date;
    return std::nullopt;
}

}  // namespace jet
