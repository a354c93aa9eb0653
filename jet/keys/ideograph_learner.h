#pragma once
// Learns 2052 ideograph codes from a database's own indexes: each stored key
// is aligned with the key built from its row's values, with every dictionary
// character left open; when all other bytes agree, the open 2-byte slots are
// the characters' codes. A pair that does not align teaches nothing (a stale
// or foreign entry); a code that aligns but contradicts a known one means the
// file is damaged, and one that another character holds is not learned
// (IdeographCodes::Add).
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "jet/core/value.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/keys/index_key.h"
#include "jet/keys/text_key.h"

namespace jet::keys {

class IdeographLearner {
public:
    // Learns into codes, which must outlive the learner.
    explicit IdeographLearner(IdeographCodes& codes) : codes_(codes) {}

    // stored_key: the entry's key bytes, without the row pointer. Returns
    // whether the entry aligned with its values. Throws jet::Error(Damaged)
    // naming the character when an aligned code contradicts a known one.
    bool Learn(std::span<const KeyColumn> columns, std::span<const Value> values,
               std::span<const uint8_t> stored_key);

    // Shorthand for a one-column 2052 text index.
    bool Learn(std::u16string_view text, bool ascending, std::span<const uint8_t> stored_key);

    // What the last entry said, for a caller that judges entries one by one:
    // whether its key could be built from the values at all, and the code it
    // gave each open character when it aligned.
    struct Reading {
        char16_t ch;
        uint16_t code;
    };
    bool LastKeyBuilt() const { return lastBuilt_; }
    const std::vector<Reading>& LastReadings() const { return readings_; }

    std::size_t AlignedEntries() const { return aligned_; }
    std::size_t UnalignedEntries() const { return unaligned_; }
    std::size_t NewCodes() const { return new_codes_; }

private:
    IdeographCodes& codes_;
    std::size_t aligned_ = 0;
    std::size_t unaligned_ = 0;
    std::size_t new_codes_ = 0;
    // Reused across calls: the key built with open slots, where the slots
    // are, and a per-byte mark of them.
    Bytes probe_;
    std::vector<IdeographSlot> slots_;
    std::vector<uint8_t> open_;
    bool lastBuilt_ = false;
    std::vector<Reading> readings_;
};

}  // namespace jet::keys
