#include "jet/keys/ideograph_learner.h"

#include <algorithm>
#include <string>

#include "jet/core/error.h"
#include "jet/keys/text_key.h"

namespace jet::keys {
namespace {

bool IsPrcText(const KeyColumn& c, const Value& v) {
    return (c.type == ColumnType::Text || c.type == ColumnType::Memo) && c.sort == kChinesePrc &&
           std::holds_alternative<std::u16string>(v);
}

}  // namespace

bool IdeographLearner::Learn(std::span<const KeyColumn> columns, std::span<const Value> values,
                             std::span<const uint8_t> stored_key) {
    if (columns.size() != values.size())
        throw Error(ErrorKind::InvalidArgument, "索引列数与值的个数不符");
    probe_.clear();
    slots_.clear();
    readings_.clear();
    lastBuilt_ = false;
    try {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (IsPrcText(columns[i], values[i])) {
                probe_.push_back(columns[i].ascending ? 0x7F : 0x80);
                AppendTextKeyValue(std::get<std::u16string>(values[i]), columns[i].ascending,
                                   kChinesePrc, codes_, probe_, &slots_);
            } else {
                AppendColumnKey(columns[i], values[i], probe_, codes_);
            }
        }
    } catch (const Error& e) {
        // A value without a key here (a lone surrogate; a column under a
        // sort order the encoder does not build) cannot be aligned.
        if (e.Kind() != ErrorKind::UnknownSortKey && e.Kind() != ErrorKind::Unsupported) throw;
        ++unaligned_;
        return false;
    }

    lastBuilt_ = true;
    // Every byte but the open slots must agree.
    bool aligned = probe_.size() == stored_key.size();
    if (aligned) {
        open_.assign(probe_.size(), 0);
        for (const auto& s : slots_) open_[s.offset] = open_[s.offset + 1] = 1;
        for (std::size_t i = 0; i < probe_.size() && aligned; ++i)
            if (!open_[i] && probe_[i] != stored_key[i]) aligned = false;
    }
    if (!aligned) {
        ++unaligned_;
        return false;
    }
    ++aligned_;
    for (const auto& s : slots_) {
        // An open slot holds 00 00 before inversion, so a descending column's
        // placeholder reads FF FF; undo the inversion the same way.
        const bool inverted = probe_[s.offset] == 0xFF;
        uint8_t hi = stored_key[s.offset];
        uint8_t lo = stored_key[s.offset + 1];
        if (inverted) {
            hi = static_cast<uint8_t>(~hi);
            lo = static_cast<uint8_t>(~lo);
        }
        const auto code = static_cast<uint16_t>(hi << 8 | lo);
        readings_.push_back({s.ch, code});
        if (codes_.Add(s.ch, code)) ++new_codes_;
    }
    return true;
}

bool IdeographLearner::Learn(std::u16string_view text, bool ascending,
                             std::span<const uint8_t> stored_key) {
    const KeyColumn column{ColumnType::Text, ascending, kChinesePrc};
    const Value value{std::u16string(text)};
    return Learn(std::span<const KeyColumn>(&column, 1), std::span<const Value>(&value, 1),
                 stored_key);
}

}  // namespace jet::keys
