#include "jet/repair/lost_catalog_rows.h"

#include <algorithm>
#include <map>
#include <memory>

#include "jet/core/error.h"
#include "jet/index/index_reader.h"
#include "jet/keys/index_key.h"
#include "jet/keys/text_key_reader.h"

namespace jet::repair {
namespace {

constexpr size_t kLongKey = 5;  // flag byte and four value bytes
constexpr uint8_t kAscendingValue = 0x7F;

// The Long value whose ascending key starts `key`, when there is one.
std::optional<int32_t> LongAt(const Bytes& key, size_t at) {
    if (key.size() < at + kLongKey || key[at] != kAscendingValue) return std::nullopt;
    const uint32_t stored = uint32_t{key[at + 1]} << 24 | uint32_t{key[at + 2]} << 16 | uint32_t{key[at + 3]} << 8 | key[at + 4];
    // The value is stored big-endian with its sign bit flipped, so that keys compare bytewise in
    // signed order: 7F 80 00 00 05 gives 5, and 7F 7F FF FF FF gives -1.
    const auto value = static_cast<int32_t>(stored ^ 0x80000000u);
    Bytes again;
    keys::AppendColumnKey({ColumnType::Long, true, {}}, value, again);
    // The value counts only if encoding it again yields the same five bytes, which ties this
    // decoder to the key writer's format.
    if (!std::equal(again.begin(), again.end(), key.begin() + static_cast<std::ptrdiff_t>(at),
                    key.begin() + static_cast<std::ptrdiff_t>(at + kLongKey)))
        return std::nullopt;
    return value;
}

// Which catalog column an index column is.
std::u16string ColumnName(const TableDef& def, const IndexColumn& column) {
    const int c = def.FindColumnByNumber(column.columnNumber);
    return c < 0 ? std::u16string{} : def.columns[static_cast<size_t>(c)].name;
}

// Turns a name's key bytes back into text by asking each reader in turn. It keeps a reference to
// the codes, which must outlive it.
class NameReading {
public:
    NameReading(const Database& db, const keys::IdeographCodes& codes) : codes_(codes) {
        // The catalog's text keys follow the file's sort order; General is
        // tried too, as files carry both.
        const keys::SortOrder own{db.Header().sortLangId, 0};
        // Read takes the first text it gets, so the file's own order must come before General. A
        // file of another order is read with General alone.
        if (own == keys::kChinesePrc) readers_.push_back(std::make_unique<keys::TextKeyReader>(own, codes_));
        readers_.push_back(std::make_unique<keys::TextKeyReader>(keys::kGeneralLegacy, codes_));
    }

    std::optional<std::u16string> Read(std::span<const uint8_t> value) const {
        for (const auto& reader : readers_)
            if (auto text = reader->Read(value)) return text;
        return std::nullopt;
    }

private:
    const keys::IdeographCodes& codes_;
    std::vector<std::unique_ptr<keys::TextKeyReader>> readers_;
};

char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// The text of a name key after ParentId, without its final 00.
std::span<const uint8_t> NameText(const Bytes& key) {
    // The shortest key accepted is seven bytes and gives an empty text; a ten-byte key gives the
    // three bytes at 6 to 8. The span points into the key, so the key must outlive it.
    if (key.size() < kLongKey + 2 || key[kLongKey] != kAscendingValue || key.back() != 0) return {};
    return std::span<const uint8_t>(key).subspan(kLongKey + 1, key.size() - kLongKey - 2);
}

}  // namespace

void Jet3TextCodes::Learn(std::span<const uint8_t> text, const std::u16string& value) {
    // Bytes and characters are paired by position, so texts of unequal length teach nothing.
    if (text.empty() || text.size() != value.size()) return;
    // Letters, digits and the underscore only: other characters may take
    // more than one byte, or share one with their accented forms.
    const auto plain = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    };
    if (!std::all_of(value.begin(), value.end(), plain)) return;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = Folded(value[i]);
        auto [at, added] = chars_.emplace(text[i], ch);
        // Zero marks a byte seen for two characters. It is final: no learned character is zero, so
        // later lessons cannot restore the byte.
        if (!added && at->second != ch) at->second = 0;
    }
}

std::optional<std::u16string> Jet3TextCodes::Read(std::span<const uint8_t> text) const {
    std::u16string name;
    for (uint8_t b : text) {
        const auto found = chars_.find(b);
        if (found == chars_.end() || found->second == 0) return std::nullopt;
        name += found->second;
    }
    // An empty span from NameText ends here, so a malformed key gives no name instead of an empty
    // one.
    if (name.empty()) return std::nullopt;
    return name;
}

std::vector<LostCatalogRow> FindLostCatalogRows(Database& db, const TableDef& objects,
                                                const std::function<bool(RowPointer)>& lost,
                                                const keys::IdeographCodes& codes,
                                                const std::map<RowPointer, std::u16string>& readNames,
                                                Jet3TextCodes& learned) {
    std::map<RowPointer, LostCatalogRow> rows;
    std::unique_ptr<NameReading> names;
    const bool jet3 = db.Version() == JetVersion::Jet3;
    std::map<RowPointer, Bytes> jet3Keys;
    for (const RealIndexDef& index : objects.realIndexes) {
        if (index.columns.empty() || !index.columns[0].ascending) continue;
        const bool byId = index.columns.size() == 1 && ColumnName(objects, index.columns[0]) == u"Id";
        const bool byName = index.columns.size() == 2 && ColumnName(objects, index.columns[0]) == u"ParentId" &&
                            ColumnName(objects, index.columns[1]) == u"Name" && index.columns[1].ascending;
        if (!byId && !byName) continue;
        try {
            for (IndexReader r = OpenIndex(db.Pages(), db.GetFormat(), db.FileName(), objects, index); r.Next();) {
                if (!lost(r.Row())) {
                    if (const auto name = readNames.find(r.Row()); jet3 && byName && name != readNames.end())
                        learned.Learn(NameText(r.Key()), name->second);
                    continue;
                }
                LostCatalogRow& row = rows[r.Row()];
                row.at = r.Row();
                const Bytes& key = r.Key();
                if (byId) {
                    row.id = LongAt(key, 0);
                    continue;
                }
                row.parentId = LongAt(key, 0);
                if (!row.parentId || key.size() <= kLongKey + 1 || key[kLongKey] != kAscendingValue) continue;
                if (jet3) {
                    jet3Keys[r.Row()] = key;
                    continue;
                }
                if (!names) names = std::make_unique<NameReading>(db, codes);
                row.name = names->Read(std::span<const uint8_t>(key).subspan(kLongKey + 1));
            }
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
        }
    }
    for (const auto& [at, key] : jet3Keys) rows[at].name = learned.Read(NameText(key));
    std::vector<LostCatalogRow> found;
    for (auto& [at, row] : rows) found.push_back(std::move(row));
    return found;
}

}  // namespace jet::repair
