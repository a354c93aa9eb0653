#include "jet/check/recomputed_key.h"

namespace jet::check {

std::u16string IndexName(const TableDef& def, const RealIndexDef& index) {
    for (const LogicalIndexDef& l : def.logicalIndexes)
        if (l.realIndex == index.number) return l.name;
    return u"#" + std::u16string(1, static_cast<char16_t>(u'0' + index.number % 10));
}

std::optional<std::vector<keys::KeyColumn>> RecomputableKey(const Database& db, const TableDef& def,
                                                            const RealIndexDef& index, std::vector<size_t>& positions) {
    if (db.Version() == JetVersion::Jet3) return std::nullopt;
    std::vector<keys::KeyColumn> columns;
    positions.clear();
    for (const IndexColumn& ic : index.columns) {
        const int at = def.FindColumnByNumber(ic.columnNumber);
        if (at < 0) return std::nullopt;
        const ColumnDef& c = def.columns[static_cast<size_t>(at)];
        if (c.type == ColumnType::Memo || !keys::IsIndexableType(c.type)) return std::nullopt;
        keys::SortOrder sort{c.sortLangId, c.sortVersion};
        if (c.type == ColumnType::Text && sort != keys::kGeneralLegacy && sort != keys::kChinesePrc) return std::nullopt;
        columns.push_back({c.type, ic.ascending, sort});
        positions.push_back(static_cast<size_t>(at));
    }
    return columns;
}

}  // namespace jet::check
