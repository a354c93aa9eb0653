// A damaged row whose indexed text now holds an ideograph without a built-in
// Chinese PRC code, under the entry its old character left: the entry's code
// is the old character's, so it must neither teach the new character a code
// nor let the check pass the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "jet/check/integrity_check.h"
#include "jet/keys/ideograph_codes.h"
#include "tests/malformed/repair_compaction.h"
#include "tests/repair/fixture.h"

namespace repair_test {
namespace {

constexpr char16_t kNewChar = u'\u9334';  // 錴: no built-in code, never seen in a Jet file's index

struct ChangedRow {
    std::u16string table;
    jet::RowPointer at;
    char16_t was = 0;
    std::vector<uint8_t> bytes;
};

size_t Occurrences(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle, size_t& at) {
    size_t n = 0;
    for (auto it = hay.begin(); (it = std::search(it, hay.end(), needle.begin(), needle.end())) != hay.end(); ++it) {
        at = static_cast<size_t>(it - hay.begin());
        ++n;
    }
    return n;
}

// The first row of a table of the file with a one-column Chinese PRC text
// index whose value holds a run of built-in ideographs written once in the
// whole file (so that its bytes are surely this row's): the run's first
// character is changed to kNewChar in place.
std::optional<ChangedRow> ChangeOneIdeograph(const std::vector<uint8_t>& source) {
    const auto db = jet::Database::OpenMemory(source, "source");
    const jet::Catalog catalog = jet::Catalog::Read(*db);
    for (const jet::CatalogObject* object : catalog.Tables(false)) {
        const jet::TableDef def = db->ReadTableDef(object->TdefPage(), object->name);
        for (const jet::RealIndexDef& index : def.realIndexes) {
            if (index.columns.size() != 1) continue;
            const int at = def.FindColumnByNumber(index.columns[0].columnNumber);
            if (at < 0) continue;
            const jet::ColumnDef& column = def.columns[static_cast<size_t>(at)];
            if (column.type != jet::ColumnType::Text || column.sortLangId != 2052) continue;
            for (jet::RowCursor c = db->Rows(def); c.Next();) {
                const auto* text = std::get_if<std::u16string>(&c.Values()[static_cast<size_t>(at)]);
                if (!text) continue;
                for (size_t i = 0; i + 1 < text->size(); ++i) {
                    if (!jet::keys::BuiltinPrcCode((*text)[i]) || !jet::keys::BuiltinPrcCode((*text)[i + 1])) continue;
                    std::vector<uint8_t> run;
                    for (size_t k = i; k < text->size() && jet::keys::IsPrcDictionaryChar((*text)[k]); ++k) {
                        run.push_back(static_cast<uint8_t>((*text)[k] & 0xFF));
                        run.push_back(static_cast<uint8_t>((*text)[k] >> 8));
                    }
                    size_t offset = 0;
                    if (Occurrences(source, run, offset) != 1) continue;
                    if (offset / jet::kJet4PageSize != c.Pointer().page) continue;
                    ChangedRow changed{def.name, c.Pointer(), (*text)[i], source};
                    changed.bytes[offset] = static_cast<uint8_t>(kNewChar & 0xFF);
                    changed.bytes[offset + 1] = static_cast<uint8_t>(kNewChar >> 8);
                    return changed;
                }
            }
        }
    }
    return std::nullopt;
}

TEST(ChangedIdeograph, TheCheckSeesTheStaleKeyAndTheCompactionNamesTheCharacter) {
    ASSERT_FALSE(jet::keys::BuiltinPrcCode(kNewChar));
    const std::vector<uint8_t> source = ReadFile(kFile);
    ASSERT_FALSE(source.empty());
    const std::optional<ChangedRow> changed = ChangeOneIdeograph(source);
    ASSERT_TRUE(changed) << "no indexed Chinese text to change in " << kFile;
    {
        // The change is where the test means it to be: the row now reads kNewChar.
        const auto db = jet::Database::OpenMemory(changed->bytes, "changed");
        const jet::Catalog catalog = jet::Catalog::Read(*db);
        const jet::TableDef def = db->ReadTableDef(catalog.FindTable(changed->table)->TdefPage(), changed->table);
        jet::RowCursor c = db->Rows(def);
        ASSERT_TRUE(c.MoveTo(changed->at));
        bool holds = false;
        for (const jet::Value& v : c.Values())
            if (const auto* s = std::get_if<std::u16string>(&v)) holds |= s->find(kNewChar) != std::u16string::npos;
        ASSERT_TRUE(holds);

        const jet::check::CheckReport report = jet::check::CheckDatabase(*db);
        const bool keyDiffers = std::any_of(report.findings.begin(), report.findings.end(), [&](const jet::check::Finding& f) {
            return f.kind == jet::check::FindingKind::IndexKeyDiffers && f.table == changed->table &&
                   f.page == changed->at.page && f.row == changed->at.row && f.seen.find("U+9334") != std::string::npos;
        });
        EXPECT_TRUE(keyDiffers) << "the check passes the row whose key is its old character's";
    }
    // The row's character has no code the file can vouch for: the compaction
    // stops naming it (the window then offers the General sort order).
    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(changed->bytes);
    ASSERT_TRUE(out.refusal) << "compacted with a key for 錴 taken from another character's entry";
    EXPECT_EQ(out.refusal->Kind(), jet::ErrorKind::UnknownSortKey) << out.refusal->what();
    EXPECT_NE(std::string(out.refusal->what()).find("U+9334"), std::string::npos) << out.refusal->what();
}

}  // namespace
}  // namespace repair_test
