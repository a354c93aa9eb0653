/*
 * Collects what repair reports and turns it into the rows of an error table. A row's place is
 * packed into a four-byte recid, and an uncounted loss carries its estimate inside the description
 * text, from which RowsLostBy reads it back. The wording built by UncountedRowsDescription is
 * therefore a format that both RowsLostBy overloads depend on.
 */
#include "jet/repair/repair_log.h"

#include "jet/format/column_type.h"
#include "jet/format/tdef.h"

namespace jet::repair {

void RepairLog::Add(RepairCode code, std::string description, std::u16string table, Bytes recid) {
    entries.push_back({code, std::move(description), std::move(recid), std::move(table)});
}

Bytes RecidOf(uint32_t page, int row) {
    // A negative row stands for no row; the empty result leaves ErrorRecid unset in
    // CompactErrorTable.
    if (row < 0) return {};
    // The page sits above the row's low byte, stored little-endian: page 0x123, row 5 becomes
    // 0x12305, written 05 23 01 00.
    const uint32_t stored = page << 8 | static_cast<uint32_t>(row & 0xFF);
    return {static_cast<uint8_t>(stored), static_cast<uint8_t>(stored >> 8), static_cast<uint8_t>(stored >> 16),
            static_cast<uint8_t>(stored >> 24)};
}

namespace {
// Both RowsLostBy overloads repeat this lead as a UTF-16 literal. All must change together, or
// estimates read back as 0.
constexpr char kUncountedLead[] = "约 ";
}  // namespace

std::string UncountedRowsDescription(size_t rows, const std::string& what) {
    return kUncountedLead + std::to_string(rows) + " 行" + what;
}

size_t RowsLostBy(int32_t code, std::u16string_view description) {
    if (code == static_cast<int32_t>(RepairCode::RowLost)) return 1;
    if (code != static_cast<int32_t>(RepairCode::RowsLostUncounted)) return 0;
    const std::u16string_view lead = u"约 ";
    if (!description.starts_with(lead)) return 0;
    size_t rows = 0;
    // Reading stops at the first character that is not a digit, so "约 12 行" gives 12 and a lead
    // without digits gives 0.
    for (size_t i = lead.size(); i < description.size() && description[i] >= u'0' && description[i] <= u'9'; ++i)
        rows = rows * 10 + static_cast<size_t>(description[i] - u'0');
    return rows;
}

size_t RowsLostBy(const RepairEntry& entry) {
    // The lead ("约 " and ASCII digits) read from the UTF-8 text as it is.
    const std::string_view text = entry.description;
    const std::string_view lead = kUncountedLead;
    // Only the lead and digits are carried over, which is all the other overload looks at. Without
    // the lead this stays empty: an uncounted loss then gives 0, while RowLost still gives 1.
    std::u16string start;
    if (text.starts_with(lead)) {
        start = u"约 ";
        for (size_t i = lead.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            start += static_cast<char16_t>(text[i]);
    }
    return RowsLostBy(static_cast<int32_t>(entry.code), start);
}

TableModel CompactErrorTable(const RepairLog& log) {
    TableModel table;
    TableDef& def = table.definition;
    def.name = kCompactErrorTableName;
    def.kind = TableKind::User;
    def.tableType = tdef::kTableTypeUser;
    def.autoNumberIncrement = 1;
    const auto column = [&](const char16_t* name, ColumnType type, uint16_t length, bool fixed) {
        ColumnDef c;
        c.name = name;
        c.type = type;
        // Numbers follow the order of the calls below, and the row[0] to row[3] assignments rely
        // on that same order.
        c.number = static_cast<uint16_t>(def.columns.size());
        c.order = c.number;
        c.length = length;
        c.flags = static_cast<uint8_t>(tdef::kColumnUpdatable | (fixed ? tdef::kColumnFixed : 0));
        if (type == ColumnType::Text || type == ColumnType::Memo) c.extFlags = tdef::kColumnExtCompressedUnicode;
        def.columns.push_back(c);
    };
    column(u"ErrorCode", ColumnType::Long, 4, true);
    column(u"ErrorDescription", ColumnType::Memo, 0, false);
    column(u"ErrorRecid", ColumnType::Binary, 255, false);
    column(u"ErrorTable", ColumnType::Text, 510, false);
    for (const RepairEntry& e : log.entries) {
        std::vector<Value> row(4);
        row[0] = static_cast<int32_t>(e.code);
        std::u16string description;
        for (size_t i = 0; i < e.description.size();) {
            // UTF-8 to UTF-16, as the descriptions are built in this engine.
            const auto b = static_cast<unsigned char>(e.description[i]);
            uint32_t cp = b;
            size_t n = 1;
            // The lead byte gives the sequence length and the top bits of the code point; each
            // following byte adds six. E7 BA A6 becomes 0x7EA6.
            if (b >= 0xF0) { cp = b & 0x07; n = 4; }
            else if (b >= 0xE0) { cp = b & 0x0F; n = 3; }
            else if (b >= 0xC0) { cp = b & 0x1F; n = 2; }
            // The size check keeps a sequence cut off at the end of the text from reading past it.
            for (size_t k = 1; k < n && i + k < e.description.size(); ++k)
                cp = cp << 6 | (static_cast<unsigned char>(e.description[i + k]) & 0x3F);
            i += n;
            if (cp >= 0x10000) {
                // Code points beyond 16 bits become a surrogate pair: 0x1F600 leaves 0xF600,
                // giving D83D and DE00.
                cp -= 0x10000;
                description += static_cast<char16_t>(0xD800 + (cp >> 10));
                description += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            } else {
                description += static_cast<char16_t>(cp);
            }
        }
        row[1] = std::move(description);
        if (!e.recid.empty()) row[2] = e.recid;
        // 255 UTF-16 units fill the 510 bytes declared for ErrorTable.
        if (!e.table.empty()) row[3] = e.table.substr(0, 255);
        table.rows.push_back(std::move(row));
    }
    return table;
}

}  // namespace jet::repair
