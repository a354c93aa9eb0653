#include "jet/check/index_witness.h"

#include <algorithm>
#include <optional>

#include "jet/check/recomputed_key.h"
#include "jet/core/error.h"
#include "jet/index/index_reader.h"

namespace jet::check {
namespace {

// An entry that lost its row: it names a slot of a read page that holds no
// row, or a row whose values do not give its key.
struct Stray {
    uint32_t stored = 0;
    PageNumber leaf = 0;
    Bytes key;
    std::optional<size_t> row;
};

struct LeafTally {
    size_t agree = 0, differ = 0;
    bool disordered = false;
};

// The key an index's columns make of a row, when this engine computes it
// exactly; nullopt otherwise (a character whose key only the file knows).
class KeyMaker {
public:
    KeyMaker(const Database& db, const TableDef& def, const RealIndexDef& index, const TableSalvage& salvage)
        : salvage_(salvage), columns_(RecomputableKey(db, def, index, positions_)) {}
    bool Exact() const { return columns_.has_value(); }
    const Bytes* Make(const SalvagedRow& row) {
        if (!columns_) return nullptr;
        values_.clear();
        for (size_t p : positions_) values_.push_back(salvage_.Cell(row, p));
        try {
            keys::EncodeIndexKey(*columns_, values_, key_);
        } catch (const Error&) {
            return nullptr;
        }
        return &key_;
    }

private:
    const TableSalvage& salvage_;
    std::vector<size_t> positions_;
    std::optional<std::vector<keys::KeyColumn>> columns_;
    std::vector<Value> values_;
    Bytes key_;
};

// A leaf most of whose differing entries give the keys another index of
// the table makes of their rows is that index's leaf.
bool AnotherIndexsLeaf(const Database& db, const TableDef& def, const RealIndexDef& index,
                       const TableSalvage& salvage, const std::vector<const Stray*>& differing) {
    for (const RealIndexDef& other : def.realIndexes) {
        if (other.number == index.number) continue;
        KeyMaker maker(db, def, other, salvage);
        if (!maker.Exact()) continue;
        size_t agree = 0;
        for (const Stray* s : differing) {
            const Bytes* key = maker.Make(salvage.rows[*s->row]);
            if (key && *key == s->key) ++agree;
        }
        if (2 * agree > differing.size()) return true;
    }
    return false;
}

}  // namespace

SalvagedRowsAt::SalvagedRowsAt(const TableSalvage& salvage) : rows(salvage) {
    for (const SalvageLoss& loss : salvage.losses)
        if (loss.kind == SalvageLossKind::RowUnreadable && loss.row >= 0)
            unreadable.insert(RowPointer{loss.page, static_cast<uint8_t>(loss.row)}.Stored());
}

IndexWitness HearIndex(Database& db, const TableDef& def, const RealIndexDef& index, const TableSalvage& salvage,
                       const SalvagedRowsAt& at, const RowsElsewhere* elsewhere) {
    IndexWitness w;
    w.says.assign(salvage.rows.size(), IndexSays::Silent);
    KeyMaker maker(db, def, index, salvage);
    std::vector<Stray> strays;
    std::map<PageNumber, LeafTally> leaves;
    bool namedTwice = false;
    try {
        Bytes previous;
        PageNumber previousLeaf = 0;
        bool first = true;
        for (IndexReader reader = OpenIndex(db.Pages(), db.GetFormat(), db.FileName(), def, index); reader.Next();) {
            const RowPointer pointer = reader.Row();
            const PageNumber leaf = reader.LeafPage();
            const Bytes& key = reader.Key();
            if (!first && std::lexicographical_compare(key.begin(), key.end(), previous.begin(), previous.end()))
                leaves[leaf].disordered = leaves[previousLeaf].disordered = true;
            first = false;
            previous = key;
            previousLeaf = leaf;
            if (elsewhere && elsewhere->Vouched(pointer.page)) {
                if (maker.Exact()) ++leaves[leaf].agree;
                continue;
            }
            const std::optional<size_t> found = at.rows.Find(pointer);
            if (!found) {
                if (at.unreadable.count(pointer.Stored()))
                    w.namedUnreadable.insert(pointer.Stored());
                else if (at.rows.ReadFrom(pointer.page))
                    strays.push_back({pointer.Stored(), leaf, key, std::nullopt});
                continue;
            }
            const Bytes* made = maker.Make(salvage.rows[*found]);
            if (!made || *made == key) {
                namedTwice = namedTwice || w.says[*found] == IndexSays::Vouches;
                w.says[*found] = IndexSays::Vouches;
                if (made) ++leaves[leaf].agree;
                continue;
            }
            ++leaves[leaf].differ;
            strays.push_back({pointer.Stored(), leaf, key, *found});
        }
    } catch (const Error& e) {
        if (!IsDamage(e)) throw;
        return IndexWitness{};
    }
    w.readable = true;

    std::map<PageNumber, std::vector<const Stray*>> differingOn;
    for (const Stray& s : strays)
        if (s.row) differingOn[s.leaf].push_back(&s);
    std::set<PageNumber> damagedLeaves;
    for (const auto& [leaf, tally] : leaves) {
        if (tally.disordered) {
            damagedLeaves.insert(leaf);
            continue;
        }
        if (tally.differ <= tally.agree) continue;
        if (AnotherIndexsLeaf(db, def, index, salvage, differingOn[leaf])) damagedLeaves.insert(leaf);
    }

    // Entries whose pointer lost its row, given back to the one row the
    // index names nowhere else whose key they hold.
    bool pointerMended = false;
    std::vector<bool> mended(strays.size(), false);
    if (maker.Exact() && !strays.empty()) {
        std::multimap<Bytes, size_t> silent;
        for (size_t i = 0; i < salvage.rows.size(); ++i)
            if (w.says[i] == IndexSays::Silent && IndexCovers(def, index, salvage, salvage.rows[i]))
                if (const Bytes* key = maker.Make(salvage.rows[i])) silent.emplace(*key, i);
        for (size_t s = 0; s < strays.size(); ++s) {
            if (damagedLeaves.count(strays[s].leaf) && !leaves[strays[s].leaf].disordered) continue;  // another index's keys
            if (silent.count(strays[s].key) != 1) continue;
            const auto owner = silent.find(strays[s].key);
            w.says[owner->second] = IndexSays::Vouches;
            silent.erase(owner);
            mended[s] = pointerMended = true;
        }
    }
    for (size_t s = 0; s < strays.size(); ++s) {
        const Stray& stray = strays[s];
        if (mended[s] || damagedLeaves.count(stray.leaf)) continue;
        if (!stray.row) {
            ++w.entriesWithoutRow[RowPointer::FromStored(stray.stored).page];
            continue;
        }
        if (w.says[*stray.row] == IndexSays::Vouches)
            namedTwice = true;  // a second entry with another key: its pointer is what changed
        else
            w.says[*stray.row] = IndexSays::Contradicts;
    }
    w.damaged = !damagedLeaves.empty() || pointerMended || namedTwice;
    return w;
}

bool IndexCovers(const TableDef& def, const RealIndexDef& index, const TableSalvage& salvage, const SalvagedRow& row) {
    if (!index.IgnoresNulls()) return true;
    for (const IndexColumn& ic : index.columns) {
        const int at = def.FindColumnByNumber(ic.columnNumber);
        if (at >= 0 && !IsNull(salvage.Cell(row, static_cast<size_t>(at)))) return true;
    }
    return false;
}

}  // namespace jet::check
