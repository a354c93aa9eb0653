#include "jet/rows/overflow_chain.h"

#include <set>

#include "jet/format/data_page.h"
#include "jet/io/damage.h"

namespace jet {

void ReadOverflowedRow(const RowOwner& owner, RowPointer self, std::span<const uint8_t> page, RowSlot slot,
                       Bytes& out) {
    std::span<const uint8_t> onPage = page;
    PageNumber at = self.page;
    Bytes hop;  // the page a hop landed on: the source's view lasts only until its next read
    std::set<RowPointer> visited{self};
    for (size_t hops = 0; slot.overflow; ++hops) {
        if (slot.end - slot.start < 4) ThrowDamaged(owner.file, owner.object, at, "溢出行太短，无法容纳行指针");
        const RowPointer target = RowPointer::FromStored(Le32(onPage, slot.start));
        if (hops >= kMaxOverflowHops || !visited.insert(target).second)
            ThrowDamaged(owner.file, owner.object, at, "溢出行指针出现循环");
        if (target.page == 0 || target.page >= owner.pages.PageCount())
            ThrowDamaged(owner.file, owner.object, at,
                         "溢出行指向第 " + std::to_string(target.page) + " 页，不在文件中");
        const auto bytes = owner.pages.Page(target.page);
        if (bytes[0] != data_page::kPageType || Le32(bytes, data_page::kOwner) != owner.tdefPage)
            ThrowDamaged(owner.file, owner.object, target.page, "溢出行指向的页不属于该表");
        hop.assign(bytes.begin(), bytes.end());
        onPage = hop;
        at = target.page;
        slot = ReadRowSlotForContent(onPage, owner.format, target.row, owner.file, owner.object, at);
    }
    out.assign(onPage.begin() + slot.start, onPage.begin() + slot.end);
}

}  // namespace jet
