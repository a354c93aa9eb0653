#pragma once
// Who owns each page of a file: the tables' usage maps, the global free map
// and the owner field every data page carries, set against each other. The
// integrity check reports where they disagree; repair takes from it the data
// pages a table's map forgot.
#include <map>
#include <string>
#include <vector>

#include "jet/database/database.h"
#include "jet/table/table_def.h"

namespace jet::check {

struct TablePages {
    PageNumber tdef = 0;
    bool mapReadable = false;
    std::string mapError;                  // why the map could not be read
    std::vector<PageNumber> mapped;        // pages the table's map claims, ascending
    // Data pages naming the table as owner that its map left out, that the
    // global map does not call free and that no other table claims: their
    // rows are the table's.
    std::vector<PageNumber> forgotten;
    // Every page to read the table's rows from, ascending.
    std::vector<PageNumber> RowPages() const;
};

struct PageCensus {
    bool freeMapReadable = false;
    std::vector<PageNumber> freePages;                       // ascending
    std::map<PageNumber, TablePages> tables;                 // by definition page
    std::map<PageNumber, std::vector<PageNumber>> claimedTwice;  // page -> the definitions whose maps claim it
    // Data pages naming an owner that is no known table, by owner.
    std::map<PageNumber, std::vector<PageNumber>> strayOwners;
    // Definition pages (first pages of a chain) that no known table uses.
    std::vector<PageNumber> unnamedDefinitions;
    bool IsFree(PageNumber p) const;
};

// Reads every page's type and owner once, in file order. `tables` are the
// definitions the catalog led to. Never throws Error(Damaged).
PageCensus TakePageCensus(Database& db, const std::vector<const TableDef*>& tables);

}  // namespace jet::check
