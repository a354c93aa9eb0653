#pragma once
// Index entries whose key holds an ideograph the engine has no built-in
// Chinese PRC code for. Their keys cannot be recomputed from the row alone:
// the code can only be read off the entries themselves. A changed character
// under its old entry reads as a new code for the new character, so each such
// entry is judged only once the whole file has been read: its reading stands
// when no other character of the file (built in or read elsewhere) holds the
// same code, and when every other byte of the key matches its row.
#include <span>
#include <vector>

#include "jet/check/finding.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/keys/ideograph_learner.h"

namespace jet::check {

class IdeographKeyAudit {
public:
    IdeographKeyAudit() : learner_(codes_) {}

    // An entry of (table, index) naming the row at (page, row) whose key the
    // built-in codes alone could not recompute. Findings that need no other
    // entry (the rest of the key differs, a character read with two codes)
    // go to `findings` at once.
    void Entry(const std::u16string& table, const std::u16string& index, PageNumber page, int row,
               std::span<const keys::KeyColumn> columns, std::span<const Value> values,
               std::span<const uint8_t> stored_key, std::vector<Finding>& findings);

    // After the last entry: each entry whose reading of a character is not
    // what the whole file says of it.
    void Finish(std::vector<Finding>& findings) const;

private:
    // Held flat, as a large Chinese file may have many such entries.
    struct Pending {
        uint32_t where;  // in places_
        PageNumber page;
        int row;
        uint32_t firstReading;  // in readings_; this entry's run ends where the next one's starts
    };
    keys::IdeographCodes codes_;
    keys::IdeographLearner learner_;
    std::vector<std::pair<std::u16string, std::u16string>> places_;  // (table, index)
    std::vector<Pending> pending_;
    std::vector<keys::IdeographLearner::Reading> readings_;
};

}  // namespace jet::check
