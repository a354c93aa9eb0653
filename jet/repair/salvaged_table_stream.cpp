#include "jet/repair/salvaged_table_stream.h"

#include <map>

#include "jet/check/table_salvage.h"
#include "jet/coding/text_codec.h"
#include "jet/core/error.h"
#include "jet/rebuild/row_prefetch.h"
#include "jet/sort/entry_sorter.h"

namespace jet::repair {

SalvagedTableStream::SalvagedTableStream(Database& db, TableDef source, std::vector<PageNumber> pages,
                                         std::shared_ptr<const check::LongValueOwners> owners,
                                         std::set<RowPointer> leftOut, size_t rows, SortSpace space)
    : db_(db),
      source_(std::move(source)),
      pages_(std::move(pages)),
      owners_(std::move(owners)),
      leftOut_(std::move(leftOut)),
      rows_(rows),
      space_(std::move(space)) {}

void SalvagedTableStream::ReadPage(PageNumber page, const std::function<void(RowPointer, std::vector<Value>&&)>& visit) {
    check::SalvagePages(db_, source_, {page}, owners_.get(), {}, [&](check::TableSalvage& read) {
        for (check::SalvagedRow& r : read.rows)
            if (!leftOut_.count(r.at)) visit(r.at, std::move(r.values));
    });
}

void SalvagedTableStream::ForEachSourceRow(const std::function<void(RowPointer, const std::vector<Value>&)>& visit) {
    for (PageNumber p : pages_) ReadPage(p, [&](RowPointer at, std::vector<Value>&& values) { visit(at, values); });
}

void SalvagedTableStream::LeaveOut(RowPointer at) {
    if (leftOut_.insert(at).second) --rows_;
}

void SalvagedTableStream::OrderBy(std::optional<RowOrder> order, const keys::IdeographCodes& codes, bool inOrder) {
    order_ = std::move(order);
    codes_ = &codes;
    inOrder_ = inOrder;
}

void SalvagedTableStream::ForEachRow(const std::function<void(const std::vector<Value>&)>& visit) {
    // From here on only the worker reads the source: the writer on this
    // thread touches nothing of it.
    if (!order_ || inOrder_) {
        PrefetchRows(
            [&](const std::function<bool(Row&&)>& emit) {
                bool more = true;
                for (size_t i = 0; i < pages_.size() && more; ++i)
                    ReadPage(pages_[i], [&](RowPointer, std::vector<Value>&& values) {
                        if (more) more = emit(std::move(values));
                    });
            },
            visit);
        return;
    }
    // Equal keys keep source order: the sorter breaks ties by row pointer,
    // which is the order the pages are read in.
    IndexEntrySorter sorter(space_.memoryBudget, SpillFolder(space_));
    {
        Bytes key;
        ForEachSourceRow([&](RowPointer at, const std::vector<Value>& values) {
            order_->keyer.RowKey(values, *codes_, key);
            sorter.Add(key, at);
        });
    }
    sorter.Finish();
    PrefetchRows(
        [&](const std::function<bool(Row&&)>& emit) {
            // The rows of the page last read, by slot: rows of one page
            // usually come together.
            PageNumber cached = 0;
            std::map<uint8_t, std::vector<Value>> onPage;
            SortedEntry e;
            while (sorter.Next(e)) {
                if (onPage.empty() || cached != e.row.page) {
                    onPage.clear();
                    cached = e.row.page;
                    ReadPage(cached, [&](RowPointer at, std::vector<Value>&& values) { onPage[at.row] = std::move(values); });
                }
                const auto row = onPage.find(e.row.row);
                // The file is held open exclusively: a row read once is still there.
                if (row == onPage.end())
                    throw Error(ErrorKind::Damaged, "表“" + ToUtf8(source_.name) + "”的行在读取过程中消失");
                if (!emit(std::move(row->second))) return;
            }
        },
        visit);
}

}  // namespace jet::repair
