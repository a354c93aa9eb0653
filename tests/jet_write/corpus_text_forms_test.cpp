// The text writer held to what Access wrote: every Text and Memo value of
// every readable Jet 4 corpus file, decoded and encoded again by the writer's
// rules, must give back the stored bytes exactly, compressed or plain, and a
// memo must take the place Access gave it (in the row, one LVAL row, chain).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "jet/core/error.h"
#include "jet/rows/long_value_reader.h"
#include "jet/rows/row_decoder.h"
#include "jet/rows/row_writer.h"
#include "jet/coding/text_codec.h"
#include "jet/coding/text_writer.h"
#include "tests/jet_read/corpus_support.h"

namespace jet::testing {
namespace {

std::string Hex(std::span<const uint8_t> bytes) {
    std::string out;
    // Two hex digits, the space and the terminating zero fill the four bytes exactly.
    char buffer[4];
    for (uint8_t b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x ", b);
        out += buffer;
    }
    return out;
}

const char* FormName(LongValueForm form) {
    switch (form) {
        case LongValueForm::Inline: return "in the row";
        case LongValueForm::SinglePage: return "one LVAL row";
        case LongValueForm::Chain: return "page chain";
    }
    return "?";
}

// Counts values by the form Access stored, not by the form the writer chose. Mismatches are
// gathered instead of asserted one by one, so a single failure can report on the whole file.
struct Tally {
    size_t compressed = 0;
    size_t plain = 0;
    std::vector<std::string> mismatches;
};

// Records a mismatch when the bytes differ or when formNote is not empty. A memo with the right
// bytes in the wrong place therefore still counts as one.
void CheckValue(Tally& tally, const std::string& where, const std::u16string& text, const Bytes& stored,
                const Bytes& ours, const std::string& formNote = {}) {
    // Compressed text starts with FF FE. The size test comes first because an empty or one-byte
    // value has no such pair to read; it counts as plain.
    const bool compressed = stored.size() >= 2 && stored[0] == 0xFF && stored[1] == 0xFE;
    ++(compressed ? tally.compressed : tally.plain);
    if (ours == stored && formNote.empty()) return;
    tally.mismatches.push_back(where + " \"" + ToUtf8(text) + "\"" + formNote + "\n    stored: " + Hex(stored) +
                               "\n    ours:   " + Hex(ours));
}

// Files the corpus expects to be rejected are left out, since they have no rows to compare.
std::vector<CorpusEntry> ReadableJet4Files() {
    std::vector<CorpusEntry> files;
    for (const CorpusEntry& e : LoadExpectations())
        if (e.format == "Jet4" && e.expectation != "reject") files.push_back(e);
    return files;
}

class CorpusTextForms : public ::testing::TestWithParam<CorpusEntry> {};

// Walks every present Text and Memo field of the listed tables, decodes it, encodes it again and
// hands both byte strings to CheckValue. A password skips the file; other errors are thrown on and
// fail the test.
TEST_P(CorpusTextForms, EncodingTheDecodedTextGivesBackTheStoredBytes) {
    const CorpusEntry& entry = GetParam();
    std::unique_ptr<Database> db;
    try {
        db = Database::Open(CorpusDir() + "/" + entry.file);
    } catch (const Error& e) {
        if (e.Kind() == ErrorKind::Password) GTEST_SKIP() << "a database password hides the rows";
        throw;
    }
    Tally tally;
    for (const CatalogTable& listed : ListTables(*db)) {
        const TableDef table = db->ReadTableDef(listed.tdefPage, listed.name);
        for (RowCursor rows = db->Rows(table); rows.Next();) {
            const auto raw = rows.RawRow();
            const auto spans = SplitRow(table, db->GetFormat(), raw, rows.Pointer().page);
            for (size_t i = 0; i < table.columns.size(); ++i) {
                const ColumnDef& column = table.columns[i];
                // A null column has no stored bytes, so there is nothing to encode and it is not
                // counted.
                if (!spans[i].present) continue;
                const auto field = raw.subspan(spans[i].start, spans[i].length);
                const std::string where = ToUtf8(table.name) + "." + ToUtf8(column.name) + " page " +
                                          std::to_string(rows.Pointer().page) + " row " +
                                          std::to_string(rows.Pointer().row);
                if (column.type == ColumnType::Text) {
                    // A Text value lies wholly in the row, so the field itself is what the encoder
                    // must reproduce. Compression is allowed only when the column permits it and
                    // is not fixed-length.
                    const Bytes stored(field.begin(), field.end());
                    const std::u16string text = DecodeJet4Text(stored);
                    CheckValue(tally, where, text, stored,
                               EncodeJet4Text(text, column.AllowsCompressedUnicode() && !column.IsFixed()
                                                         ? TextCompression::TextColumn
                                                         : TextCompression::Never));
                } else if (column.type == ColumnType::Memo && field.size() >= 12) {
                    // ReadLongValue gathers the whole value from wherever the field says it is
                    // kept. The comparison is thus on the full text bytes, while the place is
                    // compared separately through the form.
                    const Bytes stored = db->ReadLongValue(field, where);
                    const std::u16string text = DecodeJet4Text(stored);
                    const LongValueForm form = LongValueFormOf(field);
                    const MemoStorage ours = PlanMemoStorage(column, text, SIZE_MAX);
                    const std::string formNote = ours.form == form ? ""
                        : std::string(" stored ") + FormName(form) + ", ours " + FormName(ours.form);
                    CheckValue(tally, where, text, stored, ours.bytes, formNote);
                }
            }
        }
    }
    std::string shown;
    // At most ten mismatches are printed to keep the message readable; with 12 of them the count
    // still says 12.
    for (size_t i = 0; i < tally.mismatches.size() && i < 10; ++i) shown += "\n  " + tally.mismatches[i];
    EXPECT_TRUE(tally.mismatches.empty()) << tally.mismatches.size() << " of " << tally.compressed + tally.plain
                                          << " values differ from what Access stored:" << shown;
    RecordProperty("compressed_values", std::to_string(tally.compressed));
    RecordProperty("plain_values", std::to_string(tally.plain));
}

// One test per corpus file, so a skip or a failure in one does not stop the others.
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTextForms, ::testing::ValuesIn(ReadableJet4Files()), CorpusTestName);

}  // namespace
}  // namespace jet::testing
