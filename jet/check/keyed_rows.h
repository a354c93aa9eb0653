#pragma once
// A table's rows read for what its indexes say of them, holding only the
// rows that need weighing one by one. The rows stream past a page at a
// time; each index is walked once; their key digests (key_digest.h) tell
// the pages every readable index vouches for entry by entry, whose rows are
// only counted. The rows of the other pages (and of the pages the caller
// names) are read again and held: with a sound table, none. Memory follows
// the damage, not the table.
#include <functional>
#include <memory>
#include <vector>

#include "jet/check/long_value_owners.h"
#include "jet/check/rows_elsewhere.h"
#include "jet/check/table_salvage.h"
#include "jet/database/database.h"
#include "jet/table/table_def.h"

namespace jet::check {

struct KeyedRows {
    // Every loss of the whole table, in page order; the rows of the pages
    // not vouched for (all of them when an index could not be read).
    TableSalvage held;
    RowsElsewhere elsewhere;
    std::vector<bool> readable;  // by real index: its whole tree read
    // By real index: the leaf of each entry whose key sorts below the one
    // before it, in the index's order.
    std::vector<std::vector<PageNumber>> outOfOrder;
    // An entry of a readable index names a page the rows were not read from.
    bool entriesElsewhere = false;
    size_t RowsRead() const { return held.rows.size() + elsewhere.rows; }
    // Every row vouched for by every index, each of which read whole and
    // named no row it lacks: nothing to weigh.
    bool Vouched() const;
    // The pages whose rows are held, in the order read (a page read twice,
    // twice).
    std::vector<PageNumber> heldPages;
};

// Where each page's rows and losses go as they are read: `part` numbers the
// parts of the pages read on threads of their own, in page order (part 0
// first), and `on` is the handle that part reads through.
using PageSink = std::function<void(size_t part, Database& on, const TableSalvage& page)>;

// The file opened again, each handle for one thread of the weighing (used
// by nothing else meanwhile): one walks the indexes while the rows are
// read, one reads the second half of the pages.
struct Helpers {
    Database* walks = nullptr;
    Database* rows = nullptr;
};

// The fewest row pages for which a helper thread pays: a smaller table's
// walk is over before a thread would have started. The rows are split in
// two only from twice as many, so each half is worth its thread.
inline constexpr size_t kPagesWorthAThread = 64;

// Reads the live rows of `def` on `pages` (as SalvageTable does, keeping
// `kept`) and weighs them against the table's indexes. `weighAnyway`: pages
// whose rows are held whatever the indexes say. `page` sees every page's
// rows and losses as they are read. Never throws Error(Damaged).
KeyedRows ReadKeyedRows(Database& db, const TableDef& def, const std::vector<PageNumber>& pages,
                        const LongValueOwners* owners, const KeptColumns& kept,
                        const std::vector<PageNumber>& weighAnyway = {}, const PageSink& page = {},
                        const Helpers& helpers = {});

// The weighings an integrity check made of a file's tables, kept with its
// report so that repair, which weighs the same tables of the same file the
// same way, takes them up instead of reading every row again. Only
// weighings holding few rows are kept: a table held whole is weighed again
// rather than held through the whole repair.
struct WeighedTables {
    static constexpr size_t kMostHeldRows = 4096;
    struct Weighing {
        TableDef def;
        std::vector<PageNumber> pages;
        KeptColumns kept;
        KeyedRows rows;
    };
    std::shared_ptr<const LongValueOwners> owners;  // what each weighing set the long values against
    std::vector<Weighing> tables;
    // The weighing of exactly `def` over `pages` keeping `kept` against
    // `owners`, when one was kept; else null.
    const KeyedRows* Find(const TableDef& def, const std::vector<PageNumber>& pages, const KeptColumns& kept,
                          const LongValueOwners* owners) const;
};

}  // namespace jet::check
