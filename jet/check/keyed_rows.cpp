#include "jet/check/keyed_rows.h"

#include <algorithm>
#include <future>
#include <optional>

#include "jet/check/index_witness.h"
#include "jet/check/key_digest.h"
#include "jet/check/recomputed_key.h"
#include "jet/core/error.h"
#include "jet/core/helper_wait.h"
#include "jet/index/index_reader.h"
#include "jet/keys/index_key.h"

namespace jet::check {

bool KeyedRows::Vouched() const {
    return heldPages.empty() && !entriesElsewhere && std::all_of(readable.begin(), readable.end(), [](bool r) { return r; });
}

const KeyedRows* WeighedTables::Find(const TableDef& def, const std::vector<PageNumber>& pages, const KeptColumns& kept,
                                     const LongValueOwners* with) const {
    if ((owners == nullptr) != (with == nullptr) || (owners && !(*owners == *with))) return nullptr;
    for (const Weighing& w : tables)
        if (w.def.tdefPage == def.tdefPage && w.pages == pages && w.kept == kept && w.def == def) return &w.rows;
    return nullptr;
}

KeyedRows ReadKeyedRows(Database& db, const TableDef& def, const std::vector<PageNumber>& pages,
                        const LongValueOwners* owners, const KeptColumns& kept,
                        const std::vector<PageNumber>& weighAnyway,
                        const PageSink& page, const Helpers& helpers) {
    const size_t indexCount = def.realIndexes.size();
    struct IndexKeys {
        std::vector<size_t> positions;
        std::optional<std::vector<keys::KeyColumn>> columns;
    };
    std::vector<IndexKeys> keyed(indexCount);
    for (size_t i = 0; i < indexCount; ++i)
        keyed[i].columns = RecomputableKey(db, def, def.realIndexes[i], keyed[i].positions);

    KeyedRows out;
    PageKeyDigests digests(pages, indexCount, db.Pages().PageCount());
    for (PageNumber p : weighAnyway) digests.Doubt(p);
    // The entries' side, each index walked once: through `helpers.walks`
    // while the rows stream past, when the caller has one to give.
    out.readable.assign(indexCount, false);
    out.outOfOrder.resize(indexCount);
    const auto walkIndexes = [&](Database& on) {
        Bytes previous;
        for (size_t i = 0; i < indexCount; ++i) {
            const bool exact = keyed[i].columns.has_value();
            try {
                bool first = true;
                for (IndexReader reader = OpenIndex(on.Pages(), on.GetFormat(), on.FileName(), def, def.realIndexes[i]);
                     reader.Next();) {
                    const Bytes& entryKey = reader.Key();
                    if (!first &&
                        std::lexicographical_compare(entryKey.begin(), entryKey.end(), previous.begin(), previous.end()))
                        out.outOfOrder[i].push_back(reader.LeafPage());
                    previous = entryKey;
                    first = false;
                    const RowPointer at = reader.Row();
                    if (!digests.Read(at.page)) out.entriesElsewhere = true;
                    digests.AddEntry(i, at, exact ? std::span<const uint8_t>(entryKey) : std::span<const uint8_t>{});
                }
                out.readable[i] = true;
            } catch (const Error& e) {
                if (!IsDamage(e)) throw;
            }
        }
    };
    std::future<void> walking;
    if (helpers.walks && indexCount != 0) walking = std::async(std::launch::async, [&] { walkIndexes(*helpers.walks); });
    const WaitForHelper waitWalking(walking);

    // The rows' side: each part of the pages read on a thread of its own
    // (the first here, the second through `helpers.rows` when the table is
    // large enough), each adding its rows to the sums of its own pages. A
    // page listed twice keeps the read on one thread.
    struct Part {
        std::vector<PageNumber> pages;
        std::vector<SalvageLoss> losses;
        std::vector<int> slots;
        size_t rowsRead = 0;
        std::vector<size_t> covered;  // per index: rows it is meant to name
    };
    const auto readPart = [&](Database& on, size_t number, Part& part) {
        part.covered.assign(indexCount, 0);
        std::vector<Value> values;
        Bytes key;
        SalvagePages(on, def, part.pages, owners, kept, [&](TableSalvage& one) {
            if (page) page(number, on, one);
            part.losses.insert(part.losses.end(), std::make_move_iterator(one.losses.begin()),
                               std::make_move_iterator(one.losses.end()));
            if (part.slots.empty()) part.slots = one.slots;
            part.rowsRead += one.rows.size();
            for (const SalvagedRow& row : one.rows) {
                for (size_t i = 0; i < indexCount; ++i) {
                    if (!IndexCovers(def, def.realIndexes[i], one, row)) continue;
                    ++part.covered[i];
                    const IndexKeys& k = keyed[i];
                    if (!k.columns) {
                        digests.AddRow(i, row.at, {});
                        continue;
                    }
                    values.clear();
                    for (size_t p : k.positions) values.push_back(one.Cell(row, p));
                    try {
                        keys::EncodeIndexKey(*k.columns, values, key);
                    } catch (const Error&) {
                        // A key only the file knows (or none at all): weighed
                        // with the row in hand.
                        digests.Doubt(row.at.page);
                        continue;
                    }
                    digests.AddRow(i, row.at, key);
                }
            }
        });
    };
    std::vector<Part> parts(1);
    if (helpers.rows && pages.size() >= 2 * kPagesWorthAThread && !digests.AnyReadTwice()) {
        parts.resize(2);
        const auto middle = pages.begin() + static_cast<std::ptrdiff_t>(pages.size() / 2);
        parts[0].pages.assign(pages.begin(), middle);
        parts[1].pages.assign(middle, pages.end());
    } else {
        parts[0].pages = pages;
    }
    std::future<void> reading;
    if (parts.size() == 2) reading = std::async(std::launch::async, [&] { readPart(*helpers.rows, 1, parts[1]); });
    {
        const WaitForHelper wait(reading);
        readPart(db, 0, parts[0]);
        if (reading.valid()) reading.get();
    }
    size_t rowsRead = 0;
    std::vector<size_t> covered(indexCount, 0);
    for (Part& part : parts) {
        out.held.losses.insert(out.held.losses.end(), std::make_move_iterator(part.losses.begin()),
                               std::make_move_iterator(part.losses.end()));
        if (out.held.slots.empty()) out.held.slots = std::move(part.slots);
        rowsRead += part.rowsRead;
        for (size_t i = 0; i < indexCount; ++i) covered[i] += part.covered[i];
    }

    if (walking.valid())
        walking.get();
    else
        walkIndexes(db);
    const bool allReadable = std::all_of(out.readable.begin(), out.readable.end(), [](bool r) { return r; });

    // Without every index whole, an entry of the broken one may say
    // anything of any row: every row is held.
    for (PageNumber p : pages) {
        if (allReadable && digests.Agrees(p, out.readable)) {
            if (out.elsewhere.pages.size() <= p) out.elsewhere.pages.resize(size_t{p} + 1, false);
            out.elsewhere.pages[p] = true;
        } else {
            out.heldPages.push_back(p);  // each time it is read, as the rows were
        }
    }
    if (!out.heldPages.empty()) {
        // Read again, holding the rows this time; their losses are listed already.
        TableSalvage again = SalvageTable(db, def, out.heldPages, owners, kept);
        out.held.rows = std::move(again.rows);
        if (out.held.slots.empty()) out.held.slots = std::move(again.slots);
        for (const SalvagedRow& row : out.held.rows)
            for (size_t i = 0; i < indexCount; ++i)
                if (IndexCovers(def, def.realIndexes[i], out.held, row)) --covered[i];
    }
    out.elsewhere.rows = rowsRead - out.held.rows.size();
    out.elsewhere.covered = std::move(covered);
    return out;
}

}  // namespace jet::check
