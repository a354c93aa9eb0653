#include "jet/repair/catalog_grants.h"

#include <algorithm>

#include "jet/catalog/catalog_rows.h"

namespace jet::repair {

std::vector<std::vector<Value>> GrantsOn(const TableModel& aces, int32_t id) {
    const catalog::AceColumns at(aces.definition);
    std::vector<std::vector<Value>> grants;
    for (const auto& row : aces.rows)
        if (const int32_t* object = catalog::ConstAceRow(row, at).objectId(); object && *object == id) grants.push_back(row);
    return grants;
}

bool HasGrants(const TableModel& aces, int32_t id) {
    const catalog::AceColumns at(aces.definition);
    return std::any_of(aces.rows.begin(), aces.rows.end(), [&](const std::vector<Value>& row) {
        const int32_t* object = catalog::ConstAceRow(row, at).objectId();
        return object && *object == id;
    });
}

void GrantAgain(TableModel& aces, std::vector<std::vector<Value>> grants, int32_t id) {
    const catalog::AceColumns at(aces.definition);
    for (std::vector<Value>& grant : grants) {
        catalog::AceRow(grant, at).setObjectId(id);
        aces.rows.push_back(std::move(grant));
    }
}

}  // namespace jet::repair
