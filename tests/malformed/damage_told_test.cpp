// Damage the integrity check finds is never compacted as sound: every such
// variant of the damage kit comes out as a repair (or a refusal) whose
// MSysCompactError says what was found, the entries the user's summary is
// made from. A repair with nothing to list would read to the user as
// "压缩成功!". The variants are the repair measurement's own (same kinds,
// same seeds) on corpus files where a damaged long-value chain or index once
// lost nothing the salvage noticed, so nothing was listed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "jet/check/integrity_check.h"
#include "tests/malformed/damage/damage_kinds.h"
#include "tests/malformed/repair_compaction.h"

namespace {

namespace damage = malformed::damage;

damage::Bytes ReadCorpusFile(const std::string& name) {
    std::ifstream in(std::string(AC_SHARED_DIR) + "/corpus/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool CheckCallsDamaged(const damage::Bytes& bytes) {
    try {
        const auto db = jet::Database::OpenMemory(bytes, "damaged");
        return !jet::check::CheckDatabase(*db).Clean();
    } catch (const std::exception&) {
        return true;
    }
}

TEST(DamageIsTold, EveryVariantTheCheckCallsDamagedIsARepairThatListsIt) {
    const char* const kFiles[] = {"cn/ruanjianlxm+blueberry/data__data.asp",
                                  "cn/butlerwang+asp_sites/简单简洁纯中文企业网站源码__Data21293__复件 NYIKUGY5434231.mdb"};
    const char* const kKindNames[] = {"long value of another table", "bytes: long-value page"};
    size_t damaged = 0;
    for (const char* file : kFiles) {
        const damage::Bytes original = ReadCorpusFile(file);
        ASSERT_FALSE(original.empty()) << file;
        const auto db = jet::Database::OpenMemory(original, "original");
        const malformed::Truth truth = malformed::TakeTruth(*db);
        const damage::Source source(original, *db, truth);
        for (size_t k = 0; k < damage::kKinds.size(); ++k) {
            const damage::Kind& kind = damage::kKinds[k];
            if (std::find_if(std::begin(kKindNames), std::end(kKindNames),
                             [&](const char* n) { return std::string(n) == kind.name; }) == std::end(kKindNames))
                continue;
            // The measurement's seed for this file and kind.
            damage::Dice dice(original.size() * 131 + k);
            const damage::Variants variants = kind.make(source, dice);
            for (size_t v = 0; v < variants.size(); ++v) {
                SCOPED_TRACE(std::string(file) + ", " + kind.name + " #" + std::to_string(v + 1));
                if (!CheckCallsDamaged(variants[v].bytes)) continue;
                ++damaged;
                const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(variants[v].bytes);
                if (out.refusal) continue;  // refused: the database stays as it was, and the user is told
                EXPECT_TRUE(out.repaired) << "compacted as sound";
                EXPECT_FALSE(out.log.entries.empty()) << "repaired with nothing listed";
            }
        }
    }
    EXPECT_GT(damaged, 0u) << "no variant the check calls damaged";
}

}  // namespace
