#pragma once
// Reading a text back from the value part of its index key, where that can
// be told: repair learns the names of catalog rows lost with their pages
// from the entries the catalog's indexes still hold. Jet's text keys ignore
// case, so the text found is one of those that have the key (lower-case
// ASCII letters where the key cannot tell); every text returned encodes to
// exactly the key given.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "jet/keys/ideograph_codes.h"
#include "jet/keys/sort_order.h"

namespace jet::keys {

class TextKeyReader {
public:
    // `codes` must outlive the reader. Another sort order than General
    // legacy and Chinese PRC reads nothing.
    TextKeyReader(SortOrder sort, const IdeographCodes& codes);
    ~TextKeyReader();

    // `value`: an ascending text key value as AppendTextKeyValue writes it
    // (its final 00 included). Nothing when no text built from characters
    // with inline codes has exactly this key.
    std::optional<std::u16string> Read(std::span<const uint8_t> value) const;

private:
    struct Readings;
    SortOrder sort_;
    const IdeographCodes& codes_;
    std::unique_ptr<Readings> readings_;
};

}  // namespace jet::keys
