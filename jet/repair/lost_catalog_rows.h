#pragma once
// The catalog rows lost with the catalog's unreadable pages, as the
// catalog's own indexes still name them: the index on Id gives a lost row's
// object identifier (a table's is its definition page), the index on
// ParentId and Name its container and its name. Repair lists by name the
// tables that went with their catalog rows.
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jet/database/database.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/table/table_def.h"

namespace jet::repair {

struct LostCatalogRow {
    RowPointer at;
    std::optional<int32_t> id;
    std::optional<int32_t> parentId;
    // Read back from the key, which ignores case: the letters' case may
    // differ from the name's.
    std::optional<std::u16string> name;
};

// Jet 3's text keys give each character of a name one byte, ignoring
// case, in a sort order this engine does not encode. Which byte stands for
// which character is learned from keys whose text is known (catalog rows
// and other rows that did read), from texts of letters, digits and
// underscores; a byte seen for two characters is not used, and a name with
// a byte never seen is not read.
class Jet3TextCodes {
public:
    // `text`: the key's bytes after its flag byte, without the final 00.
    void Learn(std::span<const uint8_t> text, const std::u16string& value);
    std::optional<std::u16string> Read(std::span<const uint8_t> text) const;

private:
    std::map<uint8_t, char16_t> chars_;
};

// The rows of `objects` (MSysObjects) that `lost` says are lost (on lost
// pages, or unreadable themselves) that its readable index entries name,
// in row pointer order. Index pages that cannot be read give what was read
// before them. Jet 3 files have their names read with `jet3`, which first
// learns from the entries of the catalog rows that did read (`readNames`).
// Never throws Error(Damaged).
std::vector<LostCatalogRow> FindLostCatalogRows(Database& db, const TableDef& objects,
                                                const std::function<bool(RowPointer)>& lost,
                                                const keys::IdeographCodes& codes,
                                                const std::map<RowPointer, std::u16string>& readNames,
                                                Jet3TextCodes& jet3);

}  // namespace jet::repair
