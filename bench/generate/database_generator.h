#pragma once
// Synthetic Jet 4 databases (sort order 2052) that look like ones used for
// years: customers, products, orders and documents with primary keys and
// secondary indexes on Chinese and Latin text, numbers and dates; memo and
// OLE values stored in the row, on one long-value page and over several; and
// a share of rows deleted but still on their pages, part of them in long
// runs so that whole data pages hold nothing live.
#include <cstdint>
#include <string>
#include <vector>

#include "jet/writer/database_writer.h"

namespace jet::bench {

// What the user tables look like; the compaction's cost follows rows times
// indexes and the number of tables more than bytes, so each has its own.
enum class Shape {
    Mix,          // customers, products, orders and documents
    BigTable,     // one forum-posts table of short rows, 5 indexes, no long values
    ManyTables,   // hundreds of small tables (customers and orders alike)
    LongValues,   // documents and products: most bytes in memo and OLE values
};

// "mix", "big-table", "many-tables", "long-values"; nullptr for another name.
const Shape* ShapeNamed(const std::string& name);

struct GeneratorOptions {
    uint64_t targetBytes = 10u << 20;
    double deletedShare = 0.2;  // of every table's rows, 0 <= share < 1
    uint64_t seed = 1;
    Shape shape = Shape::Mix;
};

// The user tables at `scale` (rows grow linearly with it), every row
// included, live or not. The same scale, seed and shape always give the
// same rows.
std::vector<TableModel> MakeUserTables(uint64_t scale, uint64_t seed, Shape shape = Shape::Mix);

// Which rows of a table of `rows` rows are deleted: about `share` of them,
// half in runs of tens to hundreds of neighbours, the rest scattered.
std::vector<bool> ChooseDeletedRows(size_t rows, double share, uint64_t seed);

struct GeneratedTable {
    std::u16string name;
    uint64_t rows = 0;  // written
    uint64_t live = 0;  // not deleted
    std::vector<bool> deleted;  // by row in write order
};

struct GeneratedDatabase {
    uint64_t scale = 0;
    uint64_t bytes = 0;
    std::vector<GeneratedTable> tables;
};

// Writes a new database of about options.targetBytes to `path` (created
// exclusively). Throws Error on bad options and on output failures.
GeneratedDatabase GenerateDatabase(const GeneratorOptions& options, const std::string& path);

}  // namespace jet::bench
