#include "jet/repair/loss_entries.h"

#include "jet/repair/repair_words.h"

namespace jet::repair {

// The rows a table's stored count holds beyond the `accounted` ones
// (read, or listed one by one), as one estimated loss.
void ListUncountedRows(const TableDef& def, size_t accounted, const std::string& how, RepairLog& log) {
    if (def.rowCount <= accounted) return;
    const size_t more = def.rowCount - accounted;
    log.rowsLost += more;
    log.rowsEstimated += more;
    log.Add(RepairCode::RowsLostUncounted,
            UncountedRowsDescription(more, how + "（按表中保存的行数估计，无法确定是哪些行）"), def.name);
}

void ListLoss(const std::u16string& table, const check::SalvageLoss& loss, RepairLog& log) {
    const std::string where = Quoted(table) + At(loss.page, loss.row);
    switch (loss.kind) {
        case check::SalvageLossKind::PageNotData:
        case check::SalvageLossKind::RowTable:
            ++log.pagesLost;
            log.Add(RepairCode::PageLost, where + "无法读取，这一页上的行已丢失：" + loss.detail, table);
            break;
        case check::SalvageLossKind::RowUnreadable:
            ++log.rowsLost;
            log.Add(RepairCode::RowLost, where + "无法解码，已删除：" + loss.detail, table,
                    RecidOf(loss.page, loss.row));
            break;
        case check::SalvageLossKind::MemoTruncated:
            ++log.valuesLost;
            log.Add(RepairCode::MemoTruncated,
                    where + "列“" + ToUtf8(loss.column) + "”的备注已损坏，只保留了可读的开头部分：" + loss.detail,
                    table, RecidOf(loss.page, loss.row));
            break;
        case check::SalvageLossKind::ValueTooLong:
            ++log.valuesLost;
            log.Add(RepairCode::ValueTooLong, where + loss.detail + "，已设为空值", table,
                    RecidOf(loss.page, loss.row));
            break;
        case check::SalvageLossKind::LongValueForeign:
            ++log.valuesLost;
            log.Add(RepairCode::LongValueLost,
                    where + "列“" + ToUtf8(loss.column) + "”的值是另一表的数据，已设为空值：" + loss.detail, table,
                    RecidOf(loss.page, loss.row));
            break;
        case check::SalvageLossKind::LongValueLost:
            ++log.valuesLost;
            log.Add(RepairCode::LongValueLost,
                    where + "列“" + ToUtf8(loss.column) + "”的值无法读取，已设为空值：" + loss.detail, table,
                    RecidOf(loss.page, loss.row));
            break;
    }
}

}  // namespace jet::repair
