#include "jet/check/long_value_audit.h"

#include <algorithm>
#include <set>

#include "jet/coding/text_codec.h"
#include "jet/core/error.h"
#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/format/long_value_page.h"
#include "jet/rows/long_value_reader.h"
#include "jet/rows/overflow_chain.h"
#include "jet/rows/row_decoder.h"
#include "jet/table/data_page_rows.h"

namespace jet::check {
namespace {

namespace lv = long_value;

class Auditor {
public:
    Auditor(Database& db, const TableDef& def, LongValueAudit& out) : db_(db), def_(def), out_(out) {}

    void Row(RowPointer at) {
        Bytes row;
        if (!RowBytes(at, row)) return;
        std::vector<ColumnSpan> spans;
        try {
            spans = SplitRow(def_, db_.GetFormat(), row, at.page, db_.FileName());
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            return;  // the salvage reports the row
        }
        for (size_t k = 0; k < def_.columns.size() && k < spans.size(); ++k) {
            const ColumnDef& c = def_.columns[k];
            const ColumnSpan& span = spans[k];
            if (!c.IsLongValue() || !span.present || span.length < lv::kDescriptorSize) continue;
            Value(c, at, std::span<const uint8_t>(row).subspan(span.start, span.length));
        }
    }

private:
    // The row's bytes, overflow pointers followed as the table's reader
    // follows them; false when they cannot be had (the salvage reports why).
    bool RowBytes(RowPointer at, Bytes& out) {
        PageSource& pages = db_.Pages();
        if (at.page == 0 || at.page >= pages.PageCount()) return false;
        const auto page = pages.Page(at.page);
        if (page[0] != data_page::kPageType) return false;
        try {
            const RowSlot slot = ReadRowSlot(page, db_.GetFormat(), at.row, file_, object_, at.page);
            if (!slot.extentValid) return false;
            ReadOverflowedRow(RowOwner{pages, db_.GetFormat(), def_.tdefPage, file_, object_}, at, page, slot, out);
            return true;
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            return false;
        }
    }

    // The chunk row at `at`, or nothing when it is no row of a data page.
    bool Chunk(RowPointer at, Bytes& out) {
        PageSource& pages = db_.Pages();
        if (at.page == 0 || at.page >= pages.PageCount()) return false;
        const auto page = pages.Page(at.page);
        if (page[0] != data_page::kPageType) return false;
        try {
            const RowSlot slot = ReadRowSlotForContent(page, db_.GetFormat(), at.row, {}, {}, at.page);
            out.assign(page.begin() + slot.start, page.begin() + slot.end);
            return true;
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            return false;
        }
    }

    void Value(const ColumnDef& column, RowPointer row, std::span<const uint8_t> field) {
        // Read before the form is known, and left unused for an inline value.
        const RowPointer first = RowPointer::FromStored(Le32(field, lv::kPointer));
        switch (LongValueFormOf(field)) {
            case LongValueForm::Inline: return;
            // No next pointer is followed for this form, so the page is only noted as in use.
            case LongValueForm::SinglePage:
                if (first.page != 0 && first.page < db_.Pages().PageCount()) out_.pages.push_back(first.page);
                return;
            case LongValueForm::Chain: break;
        }
        const uint64_t length = LongValueLength(field);
        uint64_t held = 0;
        std::set<RowPointer> visited;
        Bytes chunk;
        RowPointer at = first;
        // Each chunk is taken once, so the walk ends. A chain that ends, loops
        // or leaves the data pages before its length is the salvage's to report.
        while (held < length) {
            if (at.IsZero() || !visited.insert(at).second || !Chunk(at, chunk)) return;
            // Noted before the header test, so a page whose chunk is too short to use still counts
            // as held by this value.
            out_.pages.push_back(at.page);
            if (chunk.size() < lv::kChunkHeader) return;
            // Only the bytes after the chunk header belong to the value.
            held += chunk.size() - lv::kChunkHeader;
            at = RowPointer::FromStored(Le32(chunk, 0));
        }
        // With a length of 5000 and payloads of 2000, 2000 and 1000, the walk stops at 5000 and
        // the third chunk's pointer must be zero. Had the third held 1200, the total of 5200 would
        // be reported instead. A length of 0 skips the walk, leaving the field's own pointer to be
        // tested.
        const std::string expected = "长值链在其长度 " + std::to_string(length) + " 字节处结束";
        // Tested before the byte count, so a chain gives at most one finding. This last pointer
        // was never put into the set by the loop; finding it there means it leads back to a chunk
        // of this same value.
        if (!at.IsZero()) {
            Add(column, row, expected,
                "链在此之后仍指向第 " + std::to_string(at.page) + " 页第 " + std::to_string(at.row) + " 行" +
                    (visited.count(at) ? "（成环）" : ""));
        } else if (held > length) {
            // Jet fills the last chunk with the value's last bytes only.
            Add(column, row, expected, "链中的块共有 " + std::to_string(held) + " 字节");
        }
    }

    // The finding is placed at the row that owns the value, not at the chunk where the chain went
    // wrong.
    void Add(const ColumnDef& column, RowPointer row, std::string expected, std::string seen) {
        out_.findings.push_back({FindingKind::LongValueBroken, def_.name, {}, row.page, row.row, std::move(expected),
                                 "列“" + ToUtf8(column.name) + "”的" + seen});
    }

    Database& db_;
    const TableDef& def_;
    LongValueAudit& out_;
    // The audit's reads name nothing: a row they cannot read is the salvage's to report.
    const std::string file_;
    const std::string object_;
};

}  // namespace

void AuditLongValues(Database& db, const TableDef& def, const std::vector<RowPointer>& rows, LongValueAudit& out) {
    if (std::none_of(def.columns.begin(), def.columns.end(), [](const ColumnDef& c) { return c.IsLongValue(); })) return;
    Auditor auditor(db, def, out);
    for (const RowPointer& at : rows) auditor.Row(at);
}

}  // namespace jet::check
