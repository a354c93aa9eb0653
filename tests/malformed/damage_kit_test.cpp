// The damage kit of the repair measurement: every kind makes damage, and a
// row on a page it changed never counts as recoverable; the edits that
// stand for an older page, a map naming another table's page and a row
// offset outside its page do what they stand for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "bench/generate/database_generator.h"
#include "jet/check/integrity_check.h"
#include "jet/coding/text_codec.h"
#include "jet/table/data_page_rows.h"
#include "tests/malformed/damage/damage_kinds.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace damage = malformed::damage;
using damage::Bytes;
using jet::PageNumber;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A generated database (two tables with long values, several indexes, a
// quarter of the rows deleted) and a corpus file Access wrote, each with its
// ground truth.
struct Original {
    Bytes bytes;
    std::unique_ptr<jet::Database> db;
    malformed::Truth truth;
    explicit Original(Bytes b) : bytes(std::move(b)), db(jet::Database::OpenMemory(bytes, "original")), truth(malformed::TakeTruth(*db)) {}
};

Original& Generated() {
    static Original made = [] {
        test_support::ScratchFolder folder("damage-kit");
        jet::bench::GeneratorOptions options;
        options.targetBytes = 1u << 20;
        options.deletedShare = 0.25;
        options.seed = 7;
        const std::string path = folder.File("aged.mdb").string();
        jet::bench::GenerateDatabase(options, path);
        return Original(ReadFile(path));
    }();
    return made;
}

Original& FromAccess() {
    static Original made(ReadFile(std::string(AC_SHARED_DIR) + "/corpus/cn/oudream+wwwroot/100asp__91__BBS.MDB"));
    return made;
}

// Pages whose bytes differ, or that the variant no longer has.
std::set<PageNumber> ChangedPages(const Original& o, const Bytes& variant, size_t pageSize) {
    std::set<PageNumber> changed;
    for (size_t p = 0; p < o.bytes.size() / pageSize; ++p) {
        const size_t at = p * pageSize;
        if (at + pageSize > variant.size() || !std::equal(o.bytes.begin() + static_cast<ptrdiff_t>(at),
                                                          o.bytes.begin() + static_cast<ptrdiff_t>(at + pageSize),
                                                          variant.begin() + static_cast<ptrdiff_t>(at)))
            changed.insert(static_cast<PageNumber>(p));
    }
    return changed;
}

TEST(DamageKit, EveryKindDamagesAndNeverCountsARowOnAChangedPageAsRecoverable) {
    for (const damage::Kind& kind : damage::kKinds) {
        SCOPED_TRACE(kind.name);
        size_t made = 0;
        for (Original* o : {&Generated(), &FromAccess()}) {
            const damage::Source source(o->bytes, *o->db, o->truth);
            damage::Dice dice(1);
            for (const damage::Variant& v : kind.make(source, dice)) {
                ++made;
                const std::set<PageNumber> changed = ChangedPages(*o, v.bytes, source.pageSize);
                EXPECT_TRUE(!changed.empty() || v.bytes.size() != o->bytes.size()) << "the variant is the original";
                for (const auto& [name, table] : o->truth.tables)
                    for (const malformed::OriginalRow& row : table.live)
                        for (const PageNumber p : row.pages) {
                            if (changed.count(p)) {
                                EXPECT_FALSE(malformed::RowUntouched(row, v.untouched)) << "row on page " << p;
                            }
                        }
            }
        }
        EXPECT_GT(made, 0u) << "no variant made";
    }
}

TEST(DamageKit, AnOlderPageHoldsItsDeletedRowsAgainAndNothingElseNew) {
    Original& o = Generated();
    const damage::Source source(o.bytes, *o.db, o.truth);
    damage::Dice dice(1);
    const damage::Variants older = damage::PageFromOlderCopy(source, dice);
    ASSERT_FALSE(older.empty());
    for (const damage::Variant& v : older) {
        const auto db = jet::Database::OpenMemory(v.bytes, "older");
        size_t back = 0;
        for (const auto& [name, table] : o.truth.tables) {
            std::multiset<std::string> live;
            for (const malformed::OriginalRow& row : table.live) live.insert(row.whole);
            const jet::TableDef def = db->ReadTableDef(table.def.tdefPage, name);
            for (jet::RowCursor c = db->Rows(def); c.Next();) {
                const std::string whole = malformed::KeysOf(c.Values()).Whole();
                if (const auto it = live.find(whole); it != live.end()) {
                    live.erase(it);
                    continue;
                }
                EXPECT_TRUE(table.deletedWhole.count(whole)) << "a row that was never deleted in " << jet::ToUtf8(name);
                ++back;
            }
            EXPECT_TRUE(live.empty()) << "live rows gone from " << jet::ToUtf8(name);
        }
        EXPECT_GT(back, 0u);
    }
}

TEST(DamageKit, AForeignPageInAMapAndAnOffsetPastThePageAreDamageTheEngineSees) {
    Original& o = Generated();
    const damage::Source source(o.bytes, *o.db, o.truth);
    damage::Dice dice(1);
    const damage::Variants mapped = damage::UsageMapNamingAnothersPage(source, dice);
    ASSERT_EQ(mapped.size(), 1u);
    {
        const auto db = jet::Database::OpenMemory(mapped[0].bytes, "mapped");
        EXPECT_FALSE(jet::check::CheckDatabase(*db).Clean());
    }
    const damage::Variants moved = damage::RowOffsetsOutsidePage(source, dice);
    ASSERT_FALSE(moved.empty());
    for (const damage::Variant& v : moved) {
        const std::set<PageNumber> changed = ChangedPages(o, v.bytes, source.pageSize);
        ASSERT_EQ(changed.size(), 1u);
        const PageNumber page = *changed.begin();
        const auto db = jet::Database::OpenMemory(v.bytes, "moved");
        const auto bytes = db->Pages().Page(page);
        const uint16_t slots = jet::RowSlotCount(bytes, db->GetFormat(), "", "", page);
        size_t refused = 0;
        for (uint16_t r = 0; r < slots; ++r) {
            try {
                jet::ReadRowSlotForContent(bytes, db->GetFormat(), r, "", "", page);
            } catch (const jet::Error& e) {
                EXPECT_EQ(e.Kind(), jet::ErrorKind::Damaged);
                ++refused;
            }
        }
        EXPECT_GE(refused, 1u);
    }
}

}  // namespace
