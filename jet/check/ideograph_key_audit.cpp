#include "jet/check/ideograph_key_audit.h"

#include "jet/core/error.h"
#include "jet/keys/char_name.h"

namespace jet::check {

void IdeographKeyAudit::Entry(const std::u16string& table, const std::u16string& index, PageNumber page, int row,
                              std::span<const keys::KeyColumn> columns, std::span<const Value> values,
                              std::span<const uint8_t> stored_key, std::vector<Finding>& findings) {
    bool aligned = false;
    try {
        aligned = learner_.Learn(columns, values, stored_key);
    } catch (const Error& e) {
        if (e.Kind() != ErrorKind::Damaged) throw;
        findings.push_back({FindingKind::IndexKeyDiffers, table, index, page, row, {}, e.what()});
        return;
    }
    if (!learner_.LastKeyBuilt()) return;  // a value no key can be built for here
    if (!aligned) {
        findings.push_back({FindingKind::IndexKeyDiffers, table, index, page, row, {}, {}});
        return;
    }
    if (places_.empty() || places_.back().first != table || places_.back().second != index)
        places_.emplace_back(table, index);
    pending_.push_back({static_cast<uint32_t>(places_.size() - 1), page, row, static_cast<uint32_t>(readings_.size())});
    const auto& readings = learner_.LastReadings();
    readings_.insert(readings_.end(), readings.begin(), readings.end());
}

void IdeographKeyAudit::Finish(std::vector<Finding>& findings) const {
    for (size_t i = 0; i < pending_.size(); ++i) {
        const Pending& p = pending_[i];
        const size_t end = i + 1 < pending_.size() ? pending_[i + 1].firstReading : readings_.size();
        for (size_t k = p.firstReading; k < end; ++k) {
            const auto& r = readings_[k];
            if (codes_.Find(r.ch) == r.code) continue;
            const auto& [table, index] = places_[p.where];
            findings.push_back({FindingKind::IndexKeyDiffers, table, index, p.page, p.row, {},
                                "字符" + keys::DescribeChar(r.ch) + "在索引中的排序码 " + keys::DescribeSortCode(r.code) +
                                    " 也被另一个字符占用"});
            break;
        }
    }
}

}  // namespace jet::check
