#pragma once
// What a kind of damage is made from and what it makes: the undamaged file
// with its pages sorted by what they hold (read once per file), and the
// damaged variants, each with the test of which pages it left as they were
// (a row whose pages all were is recoverable).
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "jet/database/database.h"
#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/index/index_reader.h"
#include "tests/malformed/ground_truth.h"
#include "tests/malformed/row_comparison.h"

namespace malformed::damage {

using Bytes = std::vector<uint8_t>;
using jet::PageNumber;

struct Variant {
    Bytes bytes;
    PageTest untouched;
};
using Variants = std::vector<Variant>;

// A fixed-seed generator: the same file always gets the same damage.
class Dice {
public:
    explicit Dice(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33);
    }
    size_t Below(size_t n) { return n == 0 ? 0 : Next() % n; }
    uint8_t NonZeroByte() { return static_cast<uint8_t>(1 + Below(255)); }

private:
    uint64_t state_;
};

inline bool IsLongValuePage(const uint8_t* p) { return p[0] == jet::data_page::kPageType && std::memcmp(p + 4, "LVAL", 4) == 0; }
inline uint32_t OwnerOf(const uint8_t* p) { return p[4] | (p[5] << 8) | (p[6] << 16) | (uint32_t{p[7]} << 24); }
inline constexpr PageNumber kCatalogDefinition = 2;  // MSysObjects' definition page

// One leaf page of a real index, named by its table.
struct IndexLeaves {
    std::u16string table;
    std::vector<PageNumber> leaves;
};

struct Source {
    const Bytes& original;
    jet::Database& db;
    const Truth& truth;
    size_t pageSize = 0;
    size_t pages = 0;
    std::map<PageNumber, std::u16string> userDataPages;  // data page -> user table
    std::vector<PageNumber> otherDataPages;             // data pages of tables that are not the user's
    std::vector<PageNumber> catalogDataPages;           // MSysObjects' rows
    std::map<PageNumber, std::u16string> longValuePages;  // LVAL page -> user table whose rows use it
    std::vector<PageNumber> allLongValuePages;
    std::vector<PageNumber> indexPages, definitionPages;
    std::vector<IndexLeaves> indexes;  // real indexes of user tables with their leaves

    Source(const Bytes& bytes, jet::Database& database, const Truth& t)
        : original(bytes), db(database), truth(t), pageSize(database.GetFormat().pageSize),
          pages(bytes.size() / pageSize) {
        for (size_t n = 1; n < pages; ++n) {
            const uint8_t* p = Page(static_cast<PageNumber>(n));
            const auto page = static_cast<PageNumber>(n);
            if (IsLongValuePage(p)) {
                allLongValuePages.push_back(page);
            } else if (p[0] == jet::data_page::kPageType) {
                const auto owner = truth.byDefinition.find(OwnerOf(p));
                if (owner != truth.byDefinition.end()) userDataPages[page] = owner->second;
                else if (OwnerOf(p) != 0 && OwnerOf(p) != 1) otherDataPages.push_back(page);
                if (OwnerOf(p) == kCatalogDefinition) catalogDataPages.push_back(page);
            } else if (p[0] == 0x02) {
                definitionPages.push_back(page);
            } else if (p[0] == 0x03 || p[0] == 0x04) {
                indexPages.push_back(page);
            }
        }
        // A long-value page belongs to the table whose rows point into it
        // (the page itself says only 'LVAL').
        for (const auto& [name, table] : truth.tables)
            for (const OriginalRow& row : table.live)
                for (size_t k = 1; k < row.pages.size(); ++k)
                    if (row.pages[k] < pages && IsLongValuePage(Page(row.pages[k]))) longValuePages.emplace(row.pages[k], name);
        for (const std::u16string& name : truth.order) {
            const jet::TableDef& def = truth.tables.at(name).def;
            for (const jet::RealIndexDef& index : def.realIndexes) {
                IndexLeaves found{name, {}};
                try {
                    const jet::IndexTree tree =
                        jet::ReadIndexTree(db.Pages(), db.GetFormat(), index.firstPage, jet::LocateIndex("", def, index));
                    if (!tree.levels.empty())
                        for (const jet::IndexTreePage& leaf : tree.levels.back()) found.leaves.push_back(leaf.number);
                } catch (const jet::Error&) {
                    continue;
                }
                if (!found.leaves.empty()) indexes.push_back(std::move(found));
            }
        }
    }

    const uint8_t* Page(PageNumber n) const { return original.data() + size_t{n} * pageSize; }
    Variant Copy(PageTest untouched) const { return {original, std::move(untouched)}; }
    template <class Map>
    static std::vector<PageNumber> Keys(const Map& m) {
        std::vector<PageNumber> keys;
        for (const auto& [k, v] : m) keys.push_back(k);
        return keys;
    }
};

// The first and the middle of a list of pages: damage at both ends of a
// table's life without measuring every page.
inline std::vector<PageNumber> Spread(const std::vector<PageNumber>& v) {
    std::vector<PageNumber> chosen;
    if (v.empty()) return chosen;
    chosen = {v.front(), v[v.size() / 2]};
    if (chosen[0] == chosen[1]) chosen.pop_back();
    return chosen;
}

inline PageTest Everything() {
    return [](PageNumber) { return true; };
}
inline PageTest AllBut(std::set<PageNumber> damaged) {
    return [damaged = std::move(damaged)](PageNumber p) { return !damaged.count(p); };
}
inline PageTest Below(size_t pages) {
    return [pages](PageNumber p) { return p < pages; };
}

}  // namespace malformed::damage
