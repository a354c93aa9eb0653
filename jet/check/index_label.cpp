#include "jet/check/index_label.h"

namespace jet::check {

std::u16string IndexLabel(const TableDef& def, const RealIndexDef& index) {
    for (const LogicalIndexDef& l : def.logicalIndexes)
        if (l.realIndex == index.number) return l.name;
    const std::string digits = std::to_string(index.number);
    return u"#" + std::u16string(digits.begin(), digits.end());
}

}  // namespace jet::check
