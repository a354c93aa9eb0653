#pragma once
// What a database holds, table by table (rows, long values, index entries),
// and on which page each of them lives: the measure of what a damaged page
// can take away, so that a compaction reported as a success can be held to
// everything the undamaged pages still hold.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "jet/database/database.h"
#include "jet/format/byte_order.h"
#include "jet/format/long_value_page.h"
#include "jet/index/index_reader.h"
#include "jet/rows/long_value_reader.h"
#include "jet/rows/row_decoder.h"
#include "jet/coding/text_codec.h"
#include "tests/jet_read/corpus_support.h"

namespace malformed {

struct TableHoldings {
    size_t rows = 0;
    size_t longValues = 0;
    size_t indexEntries = 0;
};
using Holdings = std::map<std::u16string, TableHoldings>;

struct PageHoldings {
    Holdings total;
    // For each page, what would be gone with it: the rows whose slot it
    // holds (with their long values and the index entries naming them), the
    // long values stored there, and the index entries of its leaf.
    std::map<jet::PageNumber, Holdings> byPage;
};

// Counts every table MSysObjects lists, system tables included. Throws
// jet::Error when the file cannot be read whole.
inline PageHoldings CountHoldings(jet::Database& db) {
    PageHoldings h;
    for (const jet::testing::CatalogTable& listed : jet::testing::ListTables(db)) {
        const jet::TableDef table = db.ReadTableDef(listed.tdefPage, listed.name);
        TableHoldings& total = h.total[table.name];
        for (jet::RowCursor rows = db.Rows(table); rows.Next();) {
            const jet::PageNumber page = rows.Pointer().page;
            TableHoldings& onPage = h.byPage[page][table.name];
            ++total.rows;
            ++onPage.rows;
            const auto raw = rows.RawRow();
            const auto spans = jet::SplitRow(table, db.GetFormat(), raw, page);
            for (size_t i = 0; i < table.columns.size(); ++i) {
                if (!table.columns[i].IsLongValue() || !spans[i].present || spans[i].length < 12) continue;
                const auto field = raw.subspan(spans[i].start, spans[i].length);
                ++total.longValues;
                ++onPage.longValues;
                if (jet::LongValueFormOf(field) == jet::LongValueForm::Inline) continue;
                const auto stored = jet::RowPointer::FromStored(jet::Le32(field, jet::long_value::kPointer));
                if (stored.page != page) ++h.byPage[stored.page][table.name].longValues;
            }
        }
        for (const jet::RealIndexDef& index : table.realIndexes) {
            for (jet::IndexReader entries = jet::OpenIndex(db.Pages(), db.GetFormat(), db.FileName(), table, index);
                 entries.Next();) {
                ++total.indexEntries;
                ++h.byPage[entries.LeafPage()][table.name].indexEntries;
                if (entries.Row().page != entries.LeafPage())
                    ++h.byPage[entries.Row().page][table.name].indexEntries;
            }
        }
    }
    return h;
}

// What the source still holds once `damaged` is gone, table by table.
inline Holdings HeldOutside(const PageHoldings& source, jet::PageNumber damaged) {
    Holdings left = source.total;
    const auto gone = source.byPage.find(damaged);
    if (gone == source.byPage.end()) return left;
    for (const auto& [name, lost] : gone->second) {
        TableHoldings& t = left[name];
        t.rows -= std::min(t.rows, lost.rows);
        t.longValues -= std::min(t.longValues, lost.longValues);
        t.indexEntries -= std::min(t.indexEntries, lost.indexEntries);
    }
    return left;
}

// Where `copy` holds less than `atLeast` asks, one line per shortfall.
inline std::vector<std::string> Shortfalls(const Holdings& atLeast, const Holdings& copy) {
    std::vector<std::string> out;
    for (const auto& [name, want] : atLeast) {
        const auto found = copy.find(name);
        const TableHoldings got = found == copy.end() ? TableHoldings{} : found->second;
        const auto say = [&](const char* what, size_t w, size_t g) {
            if (g < w)
                out.push_back("table " + jet::ToUtf8(name) + ": " + std::to_string(g) + " " + what + " of at least " +
                              std::to_string(w));
        };
        say("rows", want.rows, got.rows);
        say("long values", want.longValues, got.longValues);
        say("index entries", want.indexEntries, got.indexEntries);
    }
    return out;
}

}  // namespace malformed
