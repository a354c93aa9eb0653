#pragma once
// Typed views of catalog rows held as values (the rows a rebuild or repair
// rewrites): a definition's columns are looked up once, by the names the
// catalog schema gives them, and each row is then read and written through
// named accessors instead of column-name strings. A column the definition
// lacks (a damaged or a Jet 3 catalog) reads as absent and takes no writes,
// as does a cell past a short row, so callers check once what they need.
#include <array>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "jet/catalog/catalog_schema.h"
#include "jet/core/value.h"
#include "jet/table/table_def.h"

namespace jet::catalog {

// The cell of `row` at `column` as a T, or null when the column is absent
// (negative), the row too short or the value of another type.
template <typename T, typename Row>
auto CellAs(Row& row, int column) -> decltype(std::get_if<T>(&row.front())) {
    if (column < 0 || static_cast<size_t>(column) >= row.size()) return nullptr;
    return std::get_if<T>(&row[static_cast<size_t>(column)]);
}

// Stores `v` in the cell; an absent column or a short row is left alone.
inline void SetCell(std::vector<Value>& row, int column, Value v) {
    if (column >= 0 && static_cast<size_t>(column) < row.size()) row[static_cast<size_t>(column)] = std::move(v);
}

// Where one definition keeps the columns of a catalog table, by ordinal
// (-1 where it has no column of that name).
template <SystemTable Table>
class ColumnsOf {
public:
    explicit ColumnsOf(const TableDef& def) {
        at_.fill(-1);
        const auto columns = SystemColumns(Table);
        for (size_t o = 0; o < columns.size() && o < at_.size(); ++o) at_[o] = def.FindColumn(columns[o].name);
    }
    int operator[](uint16_t ordinal) const { return ordinal < at_.size() ? at_[ordinal] : -1; }
    bool Has(std::initializer_list<uint16_t> ordinals) const {
        for (uint16_t o : ordinals)
            if ((*this)[o] < 0) return false;
        return true;
    }

private:
    std::array<int, kObjColumnCount> at_{};  // MSysObjects has the most columns
};
using ObjectColumns = ColumnsOf<SystemTable::Objects>;
using AceColumns = ColumnsOf<SystemTable::Aces>;

// The setters of a view exist only over a row that may change.
template <typename Row>
inline constexpr bool kWritableRow = !std::is_const_v<Row>;
template <typename Row>
using CellOf = std::conditional_t<std::is_const_v<Row>, const Value, Value>;

// One MSysObjects row. `Row` is std::vector<Value> or its const.
template <typename Row>
class ObjectRowOf {
public:
    ObjectRowOf(Row& row, const ObjectColumns& at) : row_(row), at_(at) {}

    auto id() const { return CellAs<int32_t>(row_, at_[kObjId]); }
    auto parentId() const { return CellAs<int32_t>(row_, at_[kObjParentId]); }
    auto name() const { return CellAs<std::u16string>(row_, at_[kObjName]); }
    auto type() const { return CellAs<int16_t>(row_, at_[kObjType]); }
    auto flags() const { return CellAs<int32_t>(row_, at_[kObjFlags]); }
    auto owner() const { return CellAs<Bytes>(row_, at_[kObjOwner]); }
    auto lvProp() const { return CellAs<Bytes>(row_, at_[kObjLvProp]); }
    // Any column's value, or null where the definition has none.
    CellOf<Row>* value(ObjectsColumn column) const {
        const int c = at_[column];
        return c < 0 || static_cast<size_t>(c) >= row_.size() ? nullptr : &row_[static_cast<size_t>(c)];
    }
    bool IsOfType(ObjectType t) const { return type() && *type() == static_cast<int16_t>(t); }

    void set(ObjectsColumn column, Value v) const
        requires kWritableRow<Row>
    {
        SetCell(row_, at_[column], std::move(v));
    }
    void setId(int32_t v) const requires kWritableRow<Row> { set(kObjId, v); }
    void setParentId(int32_t v) const requires kWritableRow<Row> { set(kObjParentId, v); }
    void setName(std::u16string v) const requires kWritableRow<Row> { set(kObjName, std::move(v)); }
    void setType(ObjectType v) const requires kWritableRow<Row> { set(kObjType, static_cast<int16_t>(v)); }
    void setFlags(int32_t v) const requires kWritableRow<Row> { set(kObjFlags, v); }

private:
    Row& row_;
    const ObjectColumns& at_;
};
using ObjectRow = ObjectRowOf<std::vector<Value>>;
using ConstObjectRow = ObjectRowOf<const std::vector<Value>>;

// One MSysACEs row: a grant of rights on an object to a SID.
template <typename Row>
class AceRowOf {
public:
    AceRowOf(Row& row, const AceColumns& at) : row_(row), at_(at) {}

    auto objectId() const { return CellAs<int32_t>(row_, at_[kAceObjectId]); }
    auto sid() const { return CellAs<Bytes>(row_, at_[kAceSid]); }
    void setObjectId(int32_t v) const requires kWritableRow<Row> { SetCell(row_, at_[kAceObjectId], v); }

private:
    Row& row_;
    const AceColumns& at_;
};
using AceRow = AceRowOf<std::vector<Value>>;
using ConstAceRow = AceRowOf<const std::vector<Value>>;

// A row the catalog writer made (its values in ordinal order) laid out in
// the columns of `def`, which may order, lack or add columns: each column
// of `def` takes the value of the schema column of its name, else Null.
std::vector<Value> InColumnsOf(SystemTable table, const std::vector<Value>& schemaRow, const TableDef& def);

}  // namespace jet::catalog
