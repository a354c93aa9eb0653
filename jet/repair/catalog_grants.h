#pragma once
// The grants (MSysACEs rows) a catalog entry repair writes takes from
// another object's: a table given a row anew is granted what the table its
// row copies is granted.
#include <cstdint>
#include <vector>

#include "jet/core/value.h"
#include "jet/writer/database_writer.h"

namespace jet::repair {

// Copies of the rows of `aces` that grant rights on object `id`.
std::vector<std::vector<Value>> GrantsOn(const TableModel& aces, int32_t id);

// Whether any row of `aces` grants rights on object `id`.
bool HasGrants(const TableModel& aces, int32_t id);

// Appends each of `grants` to `aces`, granting its rights on object `id`.
void GrantAgain(TableModel& aces, std::vector<std::vector<Value>> grants, int32_t id);

}  // namespace jet::repair
