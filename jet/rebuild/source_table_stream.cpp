#include "jet/rebuild/source_table_stream.h"

#include <algorithm>

#include "jet/core/error.h"
#include "jet/core/phase_timing.h"
#include "jet/sort/entry_sorter.h"
#include "jet/keys/key_order.h"
#include "jet/rebuild/row_prefetch.h"
#include "jet/coding/text_codec.h"

namespace jet {

std::optional<RowOrder> PrimaryKeyOrder(const TableDef& def, keys::SortOrder sort) {
    const auto pk = std::find_if(def.logicalIndexes.begin(), def.logicalIndexes.end(),
                                 [](const LogicalIndexDef& l) { return l.Kind() == LogicalIndexKind::PrimaryKey; });
    if (pk == def.logicalIndexes.end() || pk->realIndex >= def.realIndexes.size()) return std::nullopt;
    return RowOrder{keys::IndexKeyer(def, def.realIndexes[pk->realIndex], sort, ErrorKind::Damaged), ToUtf8(pk->name)};
}

SourceTableStream::SourceTableStream(Database& db, TableDef source, std::optional<RowOrder> order,
                                     const keys::IdeographCodes& codes, SortSpace space)
    : db_(db), source_(std::move(source)), order_(std::move(order)), codes_(codes), space_(std::move(space)) {}

size_t SourceTableStream::RowCount() {
    if (!rowCount_) {
        size_t count = 0;
        for (RowCursor c = db_.Rows(source_); c.Next();) ++count;
        rowCount_ = count;
    }
    return *rowCount_;
}

void SourceTableStream::Key(RowCursor& cursor, std::vector<Value>& values, Bytes& key) const {
    cursor.ValuesAt(order_->keyer.Positions(), values);
    try {
        order_->keyer.PartsKey(values, codes_, key);
    } catch (const Error& e) {
        throw Error(e.Kind(), "表“" + ToUtf8(source_.name) + "”的索引“" + order_->name + "”：" + e.what(),
                    SortKeyFacts{e.SortKey().character, ToUtf8(source_.name), order_->name});
    }
}

bool SourceTableStream::InKeyOrder() {
    std::vector<Value> values;
    Bytes key, previous;
    size_t count = 0;
    bool ordered = true;
    for (RowCursor c = db_.Rows(source_); c.Next(); ++count) {
        if (!ordered) continue;  // still counted
        Key(c, values, key);
        if (count > 0 && keys::KeyLess(key, previous)) ordered = false;
        previous.swap(key);
    }
    rowCount_ = count;
    return ordered;
}

void SourceTableStream::ForEachRow(const std::function<void(const std::vector<Value>&)>& visit) {
    // From here on only the worker reads the source: the writer on this
    // thread touches nothing of it.
    std::optional<timing::PhaseScope> ordering(timing::Phase::Ordering);
    if (!order_ || InKeyOrder()) {
        ordering.reset();
        PrefetchRows(
            [&](const std::function<bool(Row&&)>& emit) {
                for (RowCursor c = db_.Rows(source_); c.Next();)
                    if (!emit(c.TakeValues())) return;
            },
            visit);
        return;
    }
    // Equal keys keep source order: the sorter breaks ties by row pointer,
    // which is the scan's order.
    IndexEntrySorter sorter(space_.memoryBudget, SpillFolder(space_));
    {
        std::vector<Value> values;
        Bytes key;
        for (RowCursor c = db_.Rows(source_); c.Next();) {
            Key(c, values, key);
            sorter.Add(key, c.Pointer());
        }
    }
    sorter.Finish();
    ordering.reset();
    PrefetchRows(
        [&](const std::function<bool(Row&&)>& emit) {
            RowCursor seek = db_.Rows(source_);
            SortedEntry e;
            while (sorter.Next(e)) {
                // The file is held open exclusively: a row seen by the scan is still there.
                if (!seek.MoveTo(e.row))
                    throw Error(ErrorKind::Damaged, "表“" + ToUtf8(source_.name) + "”的行在读取过程中消失");
                if (!emit(seek.TakeValues())) return;
            }
        },
        visit);
}

}  // namespace jet
