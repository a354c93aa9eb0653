// The integrity check names each kind of damage with its table, page and
// row, finds nothing in sound files, and never throws for damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <filesystem>
#include <fstream>
#include <set>

#include "jet/check/integrity_check.h"
#include "jet/core/error.h"
#include "jet/coding/text_codec.h"
#include "jet/format/index_page.h"
#include "jet/format/long_value_page.h"
#include "jet/index/index_reader.h"
#include "jet/rows/long_value_reader.h"
#include "jet/rows/row_decoder.h"
#include "jet/table/usage_map.h"
#include "tests/malformed/whole_compaction.h"
#include "tests/repair/fixture.h"
#include "tests/support/scratch_folder.h"

namespace repair_test {
namespace {

using jet::check::FindingKind;

// The table name must match exactly, so a finding that belongs to no table is looked up with u"".
// Page 0 matches a finding on whatever page, and a null `seen` leaves the wording unchecked;
// otherwise it need only occur somewhere in the finding's text.
bool Has(const std::vector<jet::check::Finding>& findings, FindingKind kind, const std::u16string& table,
         jet::PageNumber page, const char* seen = nullptr) {
    return std::any_of(findings.begin(), findings.end(), [&](const jet::check::Finding& f) {
        return f.kind == kind && f.table == table && (page == 0 || f.page == page) &&
               (!seen || f.seen.find(seen) != std::string::npos);
    });
}

// Used as the failure message of the assertions below. Notices get a prefix of their own because
// Clean() ignores them, and a reader of a failed run must be able to tell which lines made the
// report unclean.
std::string Listing(const jet::check::CheckReport& report) {
    std::string text;
    for (const auto& f : report.findings) text += std::string(jet::check::KindName(f.kind)) + ": " + jet::check::Describe(f) + "\n";
    for (const auto& f : report.notices)
        text += "notice " + std::string(jet::check::KindName(f.kind)) + ": " + jet::check::Describe(f) + "\n";
    return text;
}

// The try covers opening and checking alike: a jet::Error from either becomes a report whose
// single finding is FileUnreadable. A damage case expecting another kind then fails with the error
// text in its listing instead of ending the loop over the cases. Other exception types pass
// through and fail the test.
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
        // An unread file must stop the test here; otherwise the failure would look like a verdict
        // of the check on an empty file.
        ASSERT_FALSE(bytes.empty());
        const jet::check::CheckReport report = CheckBytes(bytes);
        EXPECT_TRUE(report.Clean()) << Listing(report);
    }
}

void SetMapBit(std::vector<uint8_t>& bytes, jet::Database& db, jet::RowPointer where, jet::PageNumber page, bool on) {
    uint8_t mask = 0;
    uint8_t* bit = malformed::MapBit(bytes, db, where, page, mask);
    ASSERT_NE(bit, nullptr) << "the map does not cover page " << page;
    ASSERT_NE((*bit & mask) != 0, on) << "page " << page << "'s bit is already " << on;
    *bit = static_cast<uint8_t>(on ? *bit | mask : *bit & ~mask);
}

size_t PageOffset(Source& s, jet::PageNumber p) { return size_t{p} * s.db->GetFormat().pageSize; }

// Writes little-endian, lowest byte first: 0x00ABCDEF is stored as EF CD AB 00. Neither this nor
// Put16 grows the buffer, so all bytes written must already lie inside it.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Where slot `row` of data page `page` keeps its offset.
size_t SlotAt(Source& s, jet::PageNumber page, int row) {
    // Slots are two bytes each and follow one another from the row table's start, which depends on
    // the file version: slot 3 is 6 bytes into the table.
    return PageOffset(s, page) + jet::data_page::RowTableOffset(s.db->Version()) + 2 * static_cast<size_t>(row);
}

// One index of the fixture's user tables with its tree, the first whose
// tree has node pages when `nodes`, else the fixture table's first index.
struct IndexAt {
    jet::TableDef table;
    jet::RealIndexDef index;
    // The levels run from the root to the leaves: levels.front() holds the root and levels.back()
    // the leaves. A tree of one level is a single leaf that is also the root.
    jet::IndexTree tree;
    jet::IndexLocation where;
};

// With `nodes` the search runs over all the user tables, so the index may belong to a table other
// than kTable; such cases must name at.table.name in what they expect. Without it, only kTable's
// indexes are considered.
IndexAt FindIndex(Source& s, bool nodes) {
    const jet::Catalog catalog = jet::Catalog::Read(*s.db);
    for (const jet::CatalogObject* object : catalog.Tables(false)) {
        if (!nodes && object->name != kTable) continue;
        const jet::TableDef def = s.db->ReadTableDef(object->TdefPage(), object->name);
        for (const jet::RealIndexDef& index : def.realIndexes) {
            const jet::IndexLocation where = jet::LocateIndex("", def, index);
            jet::IndexTree tree = jet::ReadIndexTree(s.db->Pages(), s.db->GetFormat(), index.firstPage, where, def.tdefPage);
            // Fewer than two levels means the root is itself a leaf, so there is no node page to
            // damage.
            if (nodes && tree.levels.size() < 2) continue;
            return {def, index, std::move(tree), where};
        }
    }
    // The damage lambdas return values, so ASSERT macros cannot be used on their way; an exception
    // is what stops a case whose precondition the fixture does not meet.
    throw std::runtime_error("the fixture has no such index");
}

// A leaf of the index holding at least `entries` entries.
jet::PageNumber LeafWith(const IndexAt& at, size_t entries) {
    for (const jet::IndexTreePage& leaf : at.tree.levels.back())
        if (leaf.entryCount >= entries) return leaf.number;
    throw std::runtime_error("no leaf with enough entries");
}

struct LeafEntries {
    jet::IndexPage page;                          // with keys
    std::vector<jet::IndexEntryLayout> layout;    // stored extents
    size_t area = 0;                              // file offset of the entry area
};

// The page is decoded twice because the two results differ in use: `page` has each entry's key and
// row pointer, `layout` says where the entry's stored bytes lie. Both use the same entry numbers.
// Extents count from the entry area and the end is exclusive, so the last byte of entry i is at
// area + layout[i].end - 1 in the file.
LeafEntries Decode(Source& s, const IndexAt& at, jet::PageNumber leaf) {
    LeafEntries out;
    const auto bytes = s.db->Pages().Page(leaf);
    out.page = jet::DecodeIndexPage(bytes, s.db->GetFormat(), leaf, at.where);
    jet::IndexPage header;
    jet::DecodeIndexPageLayout(s.db->Pages().Page(leaf), s.db->GetFormat(), leaf, at.where, header, out.layout);
    out.area = PageOffset(s, leaf) + jet::index_page::LayoutFor(s.db->Version()).entries;
    return out;
}

// A memo or OLE value of the fixture stored as a chain of long-value rows.
struct ChainValue {
    std::u16string table;
    jet::RowPointer row;
    size_t descriptor = 0;  // file offset of the value's 12-byte descriptor
    // The first row of the chain, taken from bytes 4 to 7 of the descriptor. The first four bytes
    // of the descriptor carry the length, which the long-value cases change.
    jet::RowPointer first;
};

// Takes the first chained value met, in whichever of the listed tables it lies, so cases must
// expect v.table and v.row.page and not the fixture's own table.
ChainValue FindChainValue(Source& s) {
    const jet::Catalog catalog = jet::Catalog::Read(*s.db);
    const jet::Format& format = s.db->GetFormat();
    for (const jet::CatalogObject* object : catalog.Tables(true)) {
        const jet::TableDef def = s.db->ReadTableDef(object->TdefPage(), object->name);
        for (jet::RowCursor c = s.db->Rows(def); c.Next();) {
            const jet::RowPointer at = c.Pointer();
            const auto page = s.db->Pages().Page(at.page);
            const jet::RowSlot slot = jet::ReadRowSlot(page, format, at.row, "", "", at.page);
            // The bytes in an overflow slot are not the row's own columns, so the file offset
            // computed below would point at something else.
            if (slot.overflow) continue;
            const std::vector<uint8_t> row(page.begin() + slot.start, page.begin() + slot.end);
            const auto spans = jet::SplitRow(def, format, row, at.page);
            for (size_t k = 0; k < def.columns.size(); ++k) {
                // A chained value needs its full 12-byte descriptor; a shorter field could not
                // hold the pointer that is read at byte 4.
                if (!def.columns[k].IsLongValue() || !spans[k].present || spans[k].length < 12) continue;
                const auto field = std::span<const uint8_t>(row).subspan(spans[k].start, spans[k].length);
                if (jet::LongValueFormOf(field) != jet::LongValueForm::Chain) continue;
                // The three parts add up to a file offset: the start of the page, the row's start
                // on that page, and the column's start within the row.
                return {object->name, at, PageOffset(s, at.page) + slot.start + spans[k].start,
                        jet::RowPointer::FromStored(jet::Le32(field, 4))};
            }
        }
    }
    throw std::runtime_error("no chained long value in the fixture");
}

// File offset of the last chunk row of a chain.
size_t LastChunk(Source& s, jet::RowPointer at) {
    // The limit turns a chain that never ends into an error instead of a hang; a chain of more
    // than 1000 rows would end in the same error.
    for (int hops = 0; hops < 1000; ++hops) {
        const auto page = s.db->Pages().Page(at.page);
        const jet::RowSlot slot = jet::ReadRowSlotForContent(page, s.db->GetFormat(), at.row, "", "", at.page);
        const jet::RowPointer next = jet::RowPointer::FromStored(jet::Le32(page, slot.start));
        if (next.IsZero()) return PageOffset(s, at.page) + slot.start;
        at = next;
    }
    throw std::runtime_error("chain without end");
}

// The table and page a finding must name (page 0: any page).
struct Expected {
    // Left implicit so that a lambda returning a bare page number can be stored as a function
    // returning Expected. A lambda with several returns must use one type throughout, which is why
    // some cases spell out Expected(p) even for the fixture's table.
    Expected(jet::PageNumber p) : page(p) {}  // NOLINT: most cases are about the fixture's table
    Expected(std::u16string t, jet::PageNumber p) : table(std::move(t)), page(p) {}
    std::u16string table = kTable;
    jet::PageNumber page = 0;
};

struct DamageCase {
    const char* what;
    FindingKind kind;
    // Damages the source's bytes; says where the finding must be.
    std::function<Expected(Source&, std::vector<uint8_t>&)> damage;
    const char* seen = nullptr;  // words the finding's "seen" must hold, where one kind has several causes
    // What Access leaves in files it treats as sound: a notice, not damage.
    bool notice = false;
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
         // The entries that pointed into the zeroed page may lie on several leaves, so no page is
         // named. The damage is the same as in the case before; only the consequence looked for
         // differs.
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
         // Counting up from the rows really present makes the stored number wrong whatever it was
         // before.
         malformed::SetStoredRowCount(b, *s.db, s.table, static_cast<uint32_t>(s.rows + 7));
         return s.table.tdefPage;
     },
     nullptr, true},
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
         // Leaves 100 bytes of the last data page. If that is page 50 of 2048 bytes each, the file
         // becomes 102400 + 100 = 102500 bytes long, which is no whole number of pages.
         b.resize(size_t{last} * s.db->GetFormat().pageSize + 100);
         return last;
     }},
    // Page owners.
    {"a data page also marked free in the global map", FindingKind::PageClaimedTwice,
     [](Source& s, std::vector<uint8_t>& b) {
         const jet::PageNumber p = s.MiddlePage();
         // Row 0 of page 1 is the record of the global map of free pages. The table's own map
         // still claims the page, so the two now contradict each other.
         SetMapBit(b, *s.db, {1, 0}, p, true);
         return p;
     }},
    {"an index page also claimed by the table's map of data pages", FindingKind::PageClaimedTwice,
     [](Source& s, std::vector<uint8_t>& b) {
         const jet::PageNumber leaf = LeafWith(FindIndex(s, false), 1);
         SetMapBit(b, *s.db, s.table.ownedPagesMap, leaf, true);
         return leaf;
     }},
    {"a data page claimed by a second table's map", FindingKind::PageClaimedTwice,
     [](Source& s, std::vector<uint8_t>& b) {
         const jet::PageNumber p = s.MiddlePage();
         const jet::Catalog catalog = jet::Catalog::Read(*s.db);
         for (const jet::CatalogObject* o : catalog.Tables(false)) {
             if (o->name == kTable) continue;
             const jet::TableDef other = s.db->ReadTableDef(o->TdefPage(), o->name);
             uint8_t mask = 0;
             if (!malformed::MapBit(b, *s.db, other.ownedPagesMap, p, mask)) continue;
             SetMapBit(b, *s.db, other.ownedPagesMap, p, true);
             return Expected(o->name, p);
         }
         ADD_FAILURE() << "no other table's map covers page " << p;
         return Expected(p);
     }},
    {"a data page naming an owner that is no table", FindingKind::PageOwnerNotTable,
     [](Source& s, std::vector<uint8_t>& b) {
         const jet::PageNumber p = s.MiddlePage();
         // Read as a page number this is 11,259,375, some 23 GB into a file of 2048-byte pages, so
         // no definition can be there. With no owner to be found, the finding carries an empty
         // table name.
         Put32(b, PageOffset(s, p) + jet::data_page::kOwner, 0x00ABCDEF);
         return Expected(u"", p);
     },
     nullptr, true},
    // Rows on their page.
    {"two live rows sharing bytes", FindingKind::RowsOverlap,
     [](Source& s, std::vector<uint8_t>& b) {
         const jet::PageNumber p = s.MiddlePage();
         const auto rows = s.RowsOn(p);
         EXPECT_GE(rows.size(), 3u);
         // Rows are listed from slot 0 up, so this also shows that slot 0 is live, which the next
         // step builds on.
         EXPECT_EQ(rows[1].row, 1);
         // Row 2 ends where row 1 starts: a deleted row 1 said to start
         // inside row 0 stretches row 2 over row 0's first bytes.
         const uint16_t row0 = static_cast<uint16_t>(jet::Le16(std::span<const uint8_t>(b), SlotAt(s, p, 0)) & 0x1FFF);
         // Say row 0 starts at 2000, row 1 at 1950 and row 2 at 1900. Slot 1 becomes 2008, so row
         // 2 now runs from 1900 to 2008 and covers the first 8 bytes of row 0. The mask 0x1FFF
         // keeps the 13 offset bits and drops the flags above them. Marking row 1 deleted leaves
         // rows 0 and 2 as the live pair that overlaps.
         Put16(b, SlotAt(s, p, 1), static_cast<uint16_t>(jet::data_page::kRowDeleted | (row0 + 8)));
         return p;
     }},
    {"a row whose offset leaves the page", FindingKind::RowUnreadable,
     [](Source& s, std::vector<uint8_t>& b) {
         const jet::PageNumber p = s.MiddlePage();
         // 0x1FF0 is 8176 with no flag bit set, so the slot reads as a live row starting beyond
         // the end of a 2048-byte or 4096-byte page.
         Put16(b, SlotAt(s, p, s.RowsOn(p).front().row), 0x1FF0);
         return p;
     }},
    // Long values.
    {"a long-value chain that goes on after its length, back to its start", FindingKind::LongValueBroken,
     [](Source& s, std::vector<uint8_t>& b) {
         const ChainValue v = FindChainValue(s);
         // The length is left alone, so all the bytes it promises have been read by the time the
         // link back to the start is met. The later case that loops before its length raises the
         // length first.
         Put32(b, LastChunk(s, v.first), v.first.Stored());
         return Expected(v.table, v.row.page);
     },
     "成环"},
    {"a long-value chain holding more bytes than its length", FindingKind::LongValueBroken,
     [](Source& s, std::vector<uint8_t>& b) {
         const ChainValue v = FindChainValue(s);
         const uint32_t stored = jet::Le32(std::span<const uint8_t>(b), v.descriptor);
         // The chunks are untouched, so together they now hold two bytes more than the descriptor
         // says.
         Put32(b, v.descriptor, stored - 2);
         return Expected(v.table, v.row.page);
     },
     "字节"},
    // Index entries against the rows.
    {"an index entry naming a row that is not there", FindingKind::IndexMissingRow,
     [](Source& s, std::vector<uint8_t>& b) {
         const IndexAt at = FindIndex(s, false);
         const jet::PageNumber leaf = LeafWith(at, 2);
         const LeafEntries e = Decode(s, at, leaf);
         // Only the row number changes, not the data page. The row the entry named before is left
         // without an entry in this index, and that is the consequence looked for.
         b[e.area + e.layout[1].end - 1] = 0xEE;  // the entry's row byte
         return jet::PageNumber{0};
     }},
    {"two index entries for one row", FindingKind::IndexEntryWithoutRow,
     [](Source& s, std::vector<uint8_t>& b) {
         const IndexAt at = FindIndex(s, false);
         const jet::PageNumber leaf = LeafWith(at, 2);
         const LeafEntries e = Decode(s, at, leaf);
         for (size_t i = 1; i < e.page.entries.size(); ++i) {
             // Just the row byte is copied, so both entries must already name the same data page
             // to end up naming the same row: (40, 3) and (40, 7) become (40, 3) twice.
             if (e.page.entries[i].row.page != e.page.entries[i - 1].row.page) continue;
             b[e.area + e.layout[i].end - 1] = e.page.entries[i - 1].row.row;  // the entry's row byte
             return leaf;
         }
         ADD_FAILURE() << "no two entries of one data page side by side";
         return leaf;
     },
     "第二个条目"},
    {"a long-value chain that ends before its length", FindingKind::LongValueBroken,
     [](Source& s, std::vector<uint8_t>& b) {
         const ChainValue v = FindChainValue(s);
         Put32(b, v.descriptor, jet::Le32(std::span<const uint8_t>(b), v.descriptor) + 100);
         return Expected(v.table, v.row.page);
     },
     "提前结束"},
    {"a long-value chain that loops before its length", FindingKind::LongValueBroken,
     [](Source& s, std::vector<uint8_t>& b) {
         const ChainValue v = FindChainValue(s);
         // The length has to grow as well: with 100 more bytes still wanted after the last chunk,
         // the reader must follow the link back to the first one.
         Put32(b, v.descriptor, jet::Le32(std::span<const uint8_t>(b), v.descriptor) + 100);
         Put32(b, LastChunk(s, v.first), v.first.Stored());
         return Expected(v.table, v.row.page);
     },
     "循环"},
    {"index entries out of key order", FindingKind::IndexOutOfOrder,
     [](Source& s, std::vector<uint8_t>& b) {
         const IndexAt at = FindIndex(s, false);
         const jet::PageNumber leaf = LeafWith(at, 3);
         const LeafEntries e = Decode(s, at, leaf);
         const size_t prefix = e.page.prefixLength;
         for (size_t i = 1; i < e.page.entries.size(); ++i) {
             const auto& key = e.page.entries[i].key;
             const auto& before = e.page.entries[i - 1].key;
             // Entries are stored without the key bytes the page shares, so the first stored byte
             // of entry i is key[prefix]. Both keys agree before it, and the earlier key must hold
             // something above 0 there: if it holds 0x61, writing 0x00 sorts this entry strictly
             // below its predecessor. Were it 0 already, the order might survive.
             if (key.size() > prefix && before.size() > prefix && before[prefix] != 0) {
                 b[e.area + e.layout[i].start] = 0x00;  // the first byte after the shared prefix
                 return leaf;
             }
         }
         ADD_FAILURE() << "no entry to move out of order";
         return leaf;
     }},
    {"a stored key that differs from the row's", FindingKind::IndexKeyDiffers,
     [](Source& s, std::vector<uint8_t>& b) {
         const IndexAt at = FindIndex(s, false);
         // The last leaf is needed and not merely a large one: only the last entry of the whole
         // index can grow without passing a following entry.
         const jet::PageNumber leaf = at.tree.levels.back().back().number;
         const LeafEntries e = Decode(s, at, leaf);
         // The index's last entry made larger still: the order holds.
         const size_t lastKeyByte = e.area + e.layout.back().end - 5;
         EXPECT_GE(e.layout.back().end - 5, e.layout.back().start);
         EXPECT_NE(b[lastKeyByte], 0xFF);
         b[lastKeyByte] = 0xFF;
         return jet::PageNumber{0};
     }},
    // Index trees.
    {"a node entry smaller than its child's entries", FindingKind::IndexUnreadable,
     [](Source& s, std::vector<uint8_t>& b) {
         const IndexAt at = FindIndex(s, true);
         const jet::PageNumber root = at.tree.levels.front().front().number;
         // The first entry of the root begins right at the entry area. With its leading byte 0 its
         // key falls below the keys in the child it stands for.
         b[PageOffset(s, root) + jet::index_page::LayoutFor(s.db->Version()).entries] = 0x00;  // its key's flag byte
         return Expected(at.table.name, root);
     }},
    {"a leaf that says it stands above the leaves", FindingKind::IndexUnreadable,
     [](Source& s, std::vector<uint8_t>& b) {
         const jet::PageNumber leaf = LeafWith(FindIndex(s, false), 1);
         b[PageOffset(s, leaf) + jet::index_page::LayoutFor(s.db->Version()).level] = 2;
         return leaf;
     }},
    {"a node page whose level byte disagrees with its height", FindingKind::IndexUnreadable,
     [](Source& s, std::vector<uint8_t>& b) {
         const IndexAt at = FindIndex(s, true);
         const jet::PageNumber root = at.tree.levels.front().front().number;
         b[PageOffset(s, root) + jet::index_page::LayoutFor(s.db->Version()).level] = 7;
         return Expected(at.table.name, root);
     }},
    {"a node page linked to a leaf as its sibling", FindingKind::IndexUnreadable,
     [](Source& s, std::vector<uint8_t>& b) {
         const IndexAt at = FindIndex(s, true);
         const jet::PageNumber root = at.tree.levels.front().front().number;
         // The sibling link should stay on one level; here it leads from the root down to the
         // first leaf, a page the tree also reaches through its entries.
         Put32(b, PageOffset(s, root) + jet::index_page::LayoutFor(s.db->Version()).nextPage,
               at.tree.levels.back().front().number);
         return Expected(at.table.name, root);
     }},
    {"a second index whose root is the first one's", FindingKind::PageClaimedTwice,
     [](Source& s, std::vector<uint8_t>& b) {
         const std::vector<jet::RealIndexDef>& indexes = s.table.realIndexes;
         EXPECT_GE(indexes.size(), 2u);
         // The definition keeps each real index's map pointer and then its root page.
         std::array<uint8_t, 8> stored{};
         indexes[1].usedPagesMap.EncodeTo(stored, 0);
         jet::PutLe32(stored, 4, indexes[1].firstPage);
         const auto begin = b.begin() + static_cast<std::ptrdiff_t>(PageOffset(s, s.table.tdefPage));
         const auto end = begin + static_cast<std::ptrdiff_t>(s.db->GetFormat().pageSize);
         // The map pointer and the root are searched for together, since four bytes of page number
         // alone could match elsewhere in the definition. The root is the second half of the
         // match, hence the + 4 when it is overwritten.
         const auto found = std::search(begin, end, stored.begin(), stored.end());
         EXPECT_NE(found, end) << "the second index's root is not on the definition's first page";
         if (found != end) Put32(b, static_cast<size_t>(found - b.begin()) + 4, indexes[0].firstPage);
         return indexes[0].firstPage;
     }},
    {"an index page its index's map left out", FindingKind::IndexUnreadable,
     [](Source& s, std::vector<uint8_t>& b) {
         const IndexAt at = FindIndex(s, false);
         const jet::PageNumber leaf = LeafWith(at, 1);
         // The page stays linked in the tree; only the index's own map stops listing it.
         SetMapBit(b, *s.db, at.index.usedPagesMap, leaf, false);
         return leaf;
     }},
    // Stored counts and the catalog.
    {"a next AutoNumber behind the rows", FindingKind::AutoNumberStale,
     [](Source& s, std::vector<uint8_t>& b) {
         const jet::Catalog catalog = jet::Catalog::Read(*s.db);
         for (const jet::CatalogObject* o : catalog.Tables(false)) {
             const jet::TableDef def = s.db->ReadTableDef(o->TdefPage(), o->name);
             // Restricted to Long columns because an AutoNumber of another type does not draw on
             // the stored counter.
             const bool counts = std::any_of(def.columns.begin(), def.columns.end(), [](const jet::ColumnDef& c) {
                 return c.IsAutoNumber() && c.type == jet::ColumnType::Long;
             });
             // Writing 1 must lower the counter, so a value below 2 is of no use, and a table
             // without rows has no number for the counter to fall behind.
             if (!counts || def.autoNumber < 2 || def.rowCount == 0) continue;
             Put32(b, PageOffset(s, def.tdefPage) + jet::tdef::LayoutFor(s.db->Version()).autoNumber, 1);
             return Expected(o->name, def.tdefPage);
         }
         ADD_FAILURE() << "no table with an AutoNumber in use";
         return Expected(0);
     },
     nullptr, true},
    {"a catalog row whose definition is gone", FindingKind::DefinitionUnreadable,
     [](Source& s, std::vector<uint8_t>& b) {
         malformed::ZeroPage(b, s.db->GetFormat().pageSize, s.table.tdefPage);
         return s.table.tdefPage;
     }},
    {"a definition no catalog row names", FindingKind::DefinitionUnnamed,
     [](Source& s, std::vector<uint8_t>& b) {
         const jet::Catalog catalog = jet::Catalog::Read(*s.db);
         // Only the catalog row goes; the definition page and its rows stay. The name was held in
         // that row, so the finding is expected without a table name.
         malformed::MarkRowDeleted(b, *s.db, catalog.FindTable(kTable)->row);
         return Expected(u"", s.table.tdefPage);
     },
     nullptr, true},
};

TEST(IntegrityCheck, NamesEachKindOfDamageWithItsTableAndPage) {
    for (const DamageCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Source s = LoadSource();
        std::vector<uint8_t> bytes = s.bytes;
        const Expected expected = c.damage(s, bytes);
        const jet::check::CheckReport report = CheckBytes(bytes);
        EXPECT_TRUE(Has(c.notice ? report.notices : report.findings, c.kind, expected.table, expected.page, c.seen))
            << Listing(report);
        EXPECT_FALSE(Has(c.notice ? report.findings : report.notices, c.kind, expected.table, expected.page, c.seen))
            << Listing(report);
        EXPECT_TRUE(report.Usable());
    }
}

// A file on disk is checked on several threads (a large table's index
// walks and rows, runs of small tables read two at a time), a file in
// memory on one. Whatever the damage, both list the same findings and
// notices in the same order: repair decides from that list.
TEST(IntegrityCheck, ReadOnSeveralThreadsItListsWhatOneThreadLists) {
    const test_support::ScratchFolder folder;
    const auto onDisk = [&](const std::vector<uint8_t>& bytes) {
        const std::filesystem::path path = folder.File("damaged.mdb");
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        try {
            return jet::check::CheckDatabaseFile(path.string());
        } catch (const jet::Error& e) {
            jet::check::CheckReport report;
            report.findings.push_back({FindingKind::FileUnreadable, {}, {}, 0, -1, {}, e.what()});
            return report;
        }
    };
    // Named as the file is, since messages name it.
    const auto inMemory = [](const std::vector<uint8_t>& bytes) {
        const auto db = jet::Database::OpenMemory(bytes, "damaged.mdb");
        return jet::check::CheckDatabase(*db);
    };
    size_t damaged = 0;
    for (const DamageCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Source s = LoadSource();
        std::vector<uint8_t> bytes = s.bytes;
        c.damage(s, bytes);
        const jet::check::CheckReport alone = inMemory(bytes);
        EXPECT_EQ(Listing(onDisk(bytes)), Listing(alone));
        if (!alone.Clean()) ++damaged;
    }
    EXPECT_GT(damaged, std::size(kCases) / 2);  // the cases damage the file, or the comparison shows little
    for (const char* name : {"cn/1eez+clothingSale/data__shopdata.asp", "cn/oudream+wwwroot/100asp__91__BBS.MDB"}) {
        SCOPED_TRACE(name);
        const auto bytes = ReadFile(std::string(AC_SHARED_DIR) + "/corpus/" + name);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(Listing(onDisk(bytes)), Listing(inMemory(bytes)));
    }
}

// Access leaves pages that nothing holds and that the free map does not
// list (released pages of dropped tables, zero-filled pages, long-value
// pages of deleted values): the check tells of them without calling the
// file damaged.
TEST(IntegrityCheck, APageOwnedByNobodyIsANoticeNotDamage) {
    Source s = LoadSource();
    // A zero-filled page past the last one, in no map (the global map may
    // call pages past the end free already).
    std::vector<uint8_t> bytes = s.bytes;
    const jet::PageNumber leaked = s.db->Pages().PageCount();
    bytes.resize(bytes.size() + s.db->GetFormat().pageSize);
    uint8_t mask = 0;
    if (uint8_t* bit = malformed::MapBit(bytes, *s.db, {1, 0}, leaked, mask)) *bit = static_cast<uint8_t>(*bit & ~mask);
    const jet::check::CheckReport report = CheckBytes(bytes);
    EXPECT_TRUE(report.Clean()) << Listing(report);
    EXPECT_TRUE(Has(report.notices, FindingKind::PageUnowned, u"", leaked)) << Listing(report);
    EXPECT_EQ(report.notices.size(), 1u) << Listing(report);
}

// The engine's own output holds every page it writes where it belongs and
// nothing else: no finding, and not even a page owned by nobody.
TEST(IntegrityCheck, OurCompactedCopyIsCleanWithoutNotices) {
    Source s = LoadSource();
    const malformed::CompactionOutcome out = malformed::CompactInMemory(s.bytes);
    ASSERT_FALSE(out.refusal);
    // Both lists are checked, since Clean() alone would let an unowned page in the copy go by.
    const jet::check::CheckReport report = CheckBytes(out.copy);
    EXPECT_TRUE(report.Clean()) << Listing(report);
    EXPECT_TRUE(report.notices.empty()) << Listing(report);
}

TEST(IntegrityCheck, FilesWithNothingUsableSaySo) {
    Source s = LoadSource();
    std::vector<uint8_t> notJet = s.bytes;
    std::fill(notJet.begin(), notJet.begin() + 64, uint8_t{0x5A});
    EXPECT_FALSE(CheckBytes(notJet).Usable());
    // MSysObjects' own definition zeroed: the catalog cannot be read at all.
    std::vector<uint8_t> noCatalog = s.bytes;
    const size_t pageSize = s.db->GetFormat().pageSize;
    malformed::ZeroPage(noCatalog, pageSize, s.db->Header().systemTablePages[0]);
    const jet::check::CheckReport report = CheckBytes(noCatalog);
    EXPECT_FALSE(report.Usable()) << Listing(report);
    EXPECT_FALSE(report.findings.front().seen.empty()) << "the reason is the reader's";
}

// Every page of MSysObjects' rows zeroed: the tables' definitions and rows
// are still there to rebuild the catalog from, so the file is damaged, not
// lost, and the check names what readers would miss (MSysObjects' own row,
// the root containers) besides the lost pages and the unnamed definitions.
TEST(IntegrityCheck, LostCatalogRowsAreDamageReadersWouldMeet) {
    Source s = LoadSource();
    std::vector<uint8_t> bytes = s.bytes;
    const size_t pageSize = s.db->GetFormat().pageSize;
    for (size_t p = 1; p < bytes.size() / pageSize; ++p) {
        const uint8_t* page = bytes.data() + p * pageSize;
        if (page[0] == 0x01 && page[4] == 2 && page[5] == 0 && page[6] == 0 && page[7] == 0)
            malformed::ZeroPage(bytes, pageSize, static_cast<jet::PageNumber>(p));
    }
    const jet::check::CheckReport report = CheckBytes(bytes);
    EXPECT_TRUE(report.Usable()) << Listing(report);
    std::set<std::string> missing;
    size_t unnamed = 0, notData = 0;
    for (const jet::check::Finding& f : report.findings) {
        if (f.kind == FindingKind::CatalogRowMissing) missing.insert(f.expected);
        notData += f.kind == FindingKind::PageNotData && f.table == u"MSysObjects";
    }
    // A definition no catalog row names is only a notice on its own (a
    // dropped table's); here every table's is one.
    for (const jet::check::Finding& f : report.notices) unnamed += f.kind == FindingKind::DefinitionUnnamed;
    EXPECT_EQ(missing, (std::set<std::string>{"MSysObjects", "Tables", "Databases", "Relationships"})) << Listing(report);
    EXPECT_GE(unnamed, jet::Catalog::Read(*s.db).Tables(false).size()) << Listing(report);
    EXPECT_GT(notData, 0u) << Listing(report);
}

}  // namespace
}  // namespace repair_test

namespace repair_test {
namespace {

// Readers look the Tables container up by its name under the root and list
// the tables under its Id: a changed letter of its name or a changed byte of
// its Id hides every table, as a lost row does, and the check says so.
TEST(IntegrityCheck, ARootContainerUnderAnotherNameOrIdIsMissingForReaders) {
    Source s = LoadSource();
    const jet::TableDef objects = s.db->ReadTableDef(s.db->Header().systemTablePages[0], u"MSysObjects");
    const int nameColumn = objects.FindColumn(u"Name");
    std::optional<jet::RowPointer> tables;
    for (jet::RowCursor c = s.db->Rows(objects); c.Next();)
        if (c.Values()[static_cast<size_t>(nameColumn)] == jet::Value(std::u16string(u"Tables"))) tables = c.Pointer();
    ASSERT_TRUE(tables);
    const auto missing = [](const jet::check::CheckReport& report) {
        return std::count_if(report.findings.begin(), report.findings.end(), [](const jet::check::Finding& f) {
            return f.kind == FindingKind::CatalogRowMissing && f.expected == "Tables";
        });
    };
    ASSERT_EQ(missing(CheckBytes(s.bytes)), 0) << "the fixture's Tables container is sound";
    const size_t pageSize = s.db->GetFormat().pageSize;
    const size_t pageAt = size_t{tables->page} * pageSize;
    const auto page = std::span<const uint8_t>(s.bytes).subspan(pageAt, pageSize);
    const jet::RowSlot slot = jet::ReadRowSlot(page, s.db->GetFormat(), tables->row, "", "", tables->page);
    const auto row = page.subspan(slot.start, slot.end - slot.start);

    for (const bool nameChanged : {true, false}) {
        SCOPED_TRACE(nameChanged ? "name changed" : "id changed");
        std::vector<uint8_t> bytes = s.bytes;
        if (nameChanged) {
            // "ables", one byte a character or two: the letter before it changes.
            const std::string narrow = "ables";
            const std::u16string wide = u"ables";
            const auto* w = reinterpret_cast<const uint8_t*>(wide.data());
            auto at = std::search(row.begin(), row.end(), w, w + 2 * wide.size());
            size_t step = 2;
            if (at == row.end()) {
                at = std::search(row.begin(), row.end(), narrow.begin(), narrow.end());
                step = 1;
            }
            ASSERT_NE(at, row.end());
            bytes[pageAt + slot.start + static_cast<size_t>(at - row.begin()) - step] = 'X';
        } else {
            const jet::ColumnDef& id = objects.columns[static_cast<size_t>(objects.FindColumn(u"Id"))];
            const size_t fixedStart = s.db->Version() == jet::JetVersion::Jet3 ? 1 : 2;
            const size_t at = pageAt + slot.start + fixedStart + id.fixedOffset + 1;
            ASSERT_EQ(bytes[at], 0x00) << "not the Id of Tables (0x0F000001)";
            bytes[at] = 0x7B;
        }
        const jet::check::CheckReport report = CheckBytes(bytes);
        EXPECT_EQ(missing(report), 1) << Listing(report);
    }
}

}  // namespace
}  // namespace repair_test
