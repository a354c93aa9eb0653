// The integrity check names each kind of damage with its table, page and
// row, finds nothing in sound files, and never throws for damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "jet/check/integrity_check.h"
#include "jet/core/error.h"
#include "jet/coding/text_codec.h"
#include "tests/repair/fixture.h"

namespace repair_test {
namespace {

using jet::check::FindingKind;

bool Has(const jet::check::CheckReport& report, FindingKind kind, const std::u16string& table, jet::PageNumber page) {
    return std::any_of(report.findings.begin(), report.findings.end(), [&](const jet::check::Finding& f) {
        return f.kind == kind && f.table == table && (page == 0 || f.page == page);
    });
}

std::string Listing(const jet::check::CheckReport& report) {
    std::string text;
    for (const auto& f : report.findings) text += std::string(jet::check::KindName(f.kind)) + ": " + jet::check::Describe(f) + "\n";
    return text;
}

jet::check::CheckReport CheckBytes(std::vector<uint8_t> bytes) {
    try {
        const auto db = jet::Database::OpenMemory(std::move(bytes), "damaged");
        return jet::check::CheckDatabase(*db);
    } catch (const jet::Error& e) {
        jet::check::CheckReport report;
        report.findings.push_back({FindingKind::FileUnreadable, {}, {}, 0, -1, {}, e.what()});
        return report;
    }
}

TEST(IntegrityCheck, SoundCorpusFilesAreClean) {
    for (const char* name : {"cn/1eez+clothingSale/data__shopdata.asp", "cn/oudream+wwwroot/100asp__91__BBS.MDB",
                             "cn/chenchungqi+city_news_system/eWebEditor__db__2ewebeditor.mdb",
                             "jackcess/V1997/testV1997.mdb"}) {
        SCOPED_TRACE(name);
        const auto bytes = ReadFile(std::string(AC_SHARED_DIR) + "/corpus/" + name);
        ASSERT_FALSE(bytes.empty());
        const jet::check::CheckReport report = CheckBytes(bytes);
        EXPECT_TRUE(report.Clean()) << Listing(report);
    }
}

struct DamageCase {
    const char* what;
    FindingKind kind;
    // Damages the source's bytes; returns the page the finding must name (0: any).
    std::function<jet::PageNumber(Source&, std::vector<uint8_t>&)> damage;
};

const DamageCase kCases[] = {
    {"a data page zeroed", FindingKind::PageNotData,
     [](Source& s, std::vector<uint8_t>& b) {
         const jet::PageNumber p = s.MiddlePage();
         malformed::ZeroPage(b, s.db->GetFormat().pageSize, p);
         return p;
     }},
    {"a data page zeroed leaves its index entries without rows", FindingKind::IndexEntryWithoutRow,
     [](Source& s, std::vector<uint8_t>& b) {
         malformed::ZeroPage(b, s.db->GetFormat().pageSize, s.MiddlePage());
         return jet::PageNumber{0};
     }},
    {"a usage-map bit cleared", FindingKind::PageForgotten,
     [](Source& s, std::vector<uint8_t>& b) {
         const jet::PageNumber p = s.MiddlePage();
         EXPECT_TRUE(malformed::ClearOwnedBit(b, *s.db, s.table, p));
         return p;
     }},
    {"a stale row count", FindingKind::RowCountStale,
     [](Source& s, std::vector<uint8_t>& b) {
         malformed::SetStoredRowCount(b, *s.db, s.table, static_cast<uint32_t>(s.rows + 7));
         return s.table.tdefPage;
     }},
    {"a row deleted behind the indexes' back", FindingKind::IndexEntryWithoutRow,
     [](Source& s, std::vector<uint8_t>& b) {
         malformed::MarkRowDeleted(b, *s.db, s.RowsOn(s.MiddlePage()).front());
         return jet::PageNumber{0};
     }},
    {"a torn write", FindingKind::RowUnreadable,
     [](Source& s, std::vector<uint8_t>& b) {
         const jet::PageNumber p = s.MiddlePage();
         malformed::TearPage(b, s.db->GetFormat().pageSize, p, s.dataPages.front());
         return p;
     }},
    {"the file cut inside the table's last data page", FindingKind::PageNotData,
     [](Source& s, std::vector<uint8_t>& b) {
         const jet::PageNumber last = s.dataPages.back();
         b.resize(size_t{last} * s.db->GetFormat().pageSize + 100);
         return last;
     }},
};

TEST(IntegrityCheck, NamesEachKindOfDamageWithItsTableAndPage) {
    for (const DamageCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Source s = LoadSource();
        std::vector<uint8_t> bytes = s.bytes;
        const jet::PageNumber page = c.damage(s, bytes);
        const jet::check::CheckReport report = CheckBytes(bytes);
        EXPECT_TRUE(Has(report, c.kind, kTable, page)) << Listing(report);
        EXPECT_TRUE(report.Usable());
    }
}

TEST(IntegrityCheck, FilesWithNothingUsableSaySo) {
    Source s = LoadSource();
    std::vector<uint8_t> notJet = s.bytes;
    std::fill(notJet.begin(), notJet.begin() + 64, uint8_t{0x5A});
    EXPECT_FALSE(CheckBytes(notJet).Usable());
    // Every page of MSysObjects' rows zeroed.
    std::vector<uint8_t> noCatalog = s.bytes;
    const size_t pageSize = s.db->GetFormat().pageSize;
    for (size_t p = 1; p < noCatalog.size() / pageSize; ++p) {
        const uint8_t* page = noCatalog.data() + p * pageSize;
        if (page[0] == 0x01 && page[4] == 2 && page[5] == 0 && page[6] == 0 && page[7] == 0)
            malformed::ZeroPage(noCatalog, pageSize, static_cast<jet::PageNumber>(p));
    }
    const jet::check::CheckReport report = CheckBytes(noCatalog);
    EXPECT_FALSE(report.Usable()) << Listing(report);
    EXPECT_FALSE(report.findings.front().seen.empty()) << "the reason is the reader's";
}

}  // namespace
}  // namespace repair_test
