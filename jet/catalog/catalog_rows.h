#pragma once
// Typed views of catalog rows held as values (the rows the catalog reader
// reads, and those a rebuild or repair rewrites): a definition's columns are looked up once, by the names the
// catalog schema gives them, and each row is then read and written through
// named accessors instead of column-name strings. A column the definition
// lacks (a damaged or a Jet 3 catalog) reads as absent and takes no writes,
// as does a cell past a short row, so callers check once what they need.
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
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
static_assert(size_t{kAceColumnCount} <= kObjColumnCount && size_t{kQryColumnCount} <= kObjColumnCount &&
              size_t{kRelColumnCountOfTable} <= kObjColumnCount);
using ObjectColumns = ColumnsOf<SystemTable::Objects>;
using AceColumns = ColumnsOf<SystemTable::Aces>;

// The setters of a view exist only over a row that may change.
template <typename Row>
inline constexpr bool kWritableRow = !std::is_const_v<Row>;
template <typename Row>
using CellOf = std::conditional_t<std::is_const_v<Row>, const Value, Value>;

// A row seen through the positions of its table's columns; the typed views
// below name its cells.
template <typename Row, typename Columns>
class RowViewOf {
public:
    RowViewOf(Row& row, const Columns& at) : row_(row), at_(at) {}

    // A column's value, or null where the definition (or the row) has none.
    CellOf<Row>* value(uint16_t ordinal) const {
        const int c = at_[ordinal];
        return c < 0 || static_cast<size_t>(c) >= row_.size() ? nullptr : &row_[static_cast<size_t>(c)];
    }
    void set(uint16_t ordinal, Value v) const
        requires kWritableRow<Row>
    {
        SetCell(row_, at_[ordinal], std::move(v));
    }

    // Read as the catalog reader takes a row, tolerant of the widths Jet 3
    // and Jet 4 give a column (an INT in one is a LONG in the other):
    // integers and booleans widened, nullopt (or no bytes) for Null, an
    // absent column or a value of another type.
    std::optional<int64_t> integer(uint16_t ordinal) const {
        const Value* v = value(ordinal);
        if (!v) return std::nullopt;
        return std::visit(
            [](const auto& x) -> std::optional<int64_t> {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, bool>) return x ? 1 : 0;
                if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t>)
                    return int64_t{x};
                return std::nullopt;
            },
            *v);
    }
    std::optional<std::u16string> text(uint16_t ordinal) const {
        if (const std::u16string* t = as<std::u16string>(ordinal)) return *t;
        return std::nullopt;
    }
    Bytes binary(uint16_t ordinal) const {
        const Bytes* b = as<Bytes>(ordinal);
        return b ? *b : Bytes{};
    }
    std::optional<DateTime> date(uint16_t ordinal) const {
        if (const DateTime* d = as<DateTime>(ordinal)) return *d;
        return std::nullopt;
    }

protected:
    template <typename T>
    auto as(uint16_t ordinal) const {
        return CellAs<T>(row_, at_[ordinal]);
    }

private:
    Row& row_;
    const Columns& at_;
};

// One MSysObjects row. `Row` is std::vector<Value> or its const.
template <typename Row>
class ObjectRowOf : public RowViewOf<Row, ObjectColumns> {
public:
    using RowViewOf<Row, ObjectColumns>::RowViewOf;

    auto id() const { return this->template as<int32_t>(kObjId); }
    auto parentId() const { return this->template as<int32_t>(kObjParentId); }
    auto name() const { return this->template as<std::u16string>(kObjName); }
    auto type() const { return this->template as<int16_t>(kObjType); }
    auto flags() const { return this->template as<int32_t>(kObjFlags); }
    auto owner() const { return this->template as<Bytes>(kObjOwner); }
    auto lvProp() const { return this->template as<Bytes>(kObjLvProp); }
    bool IsOfType(ObjectType t) const { return type() && *type() == static_cast<int16_t>(t); }

    void setId(int32_t v) const requires kWritableRow<Row> { this->set(kObjId, v); }
    void setParentId(int32_t v) const requires kWritableRow<Row> { this->set(kObjParentId, v); }
    void setName(std::u16string v) const requires kWritableRow<Row> { this->set(kObjName, std::move(v)); }
    void setType(ObjectType v) const requires kWritableRow<Row> { this->set(kObjType, static_cast<int16_t>(v)); }
    void setFlags(int32_t v) const requires kWritableRow<Row> { this->set(kObjFlags, v); }
};
using ObjectRow = ObjectRowOf<std::vector<Value>>;
using ConstObjectRow = ObjectRowOf<const std::vector<Value>>;

// One MSysACEs row: a grant of rights on an object to a SID.
template <typename Row>
class AceRowOf : public RowViewOf<Row, AceColumns> {
public:
    using RowViewOf<Row, AceColumns>::RowViewOf;

    auto objectId() const { return this->template as<int32_t>(kAceObjectId); }
    auto sid() const { return this->template as<Bytes>(kAceSid); }
    void setObjectId(int32_t v) const requires kWritableRow<Row> { this->set(kAceObjectId, v); }
};
using AceRow = AceRowOf<std::vector<Value>>;
using ConstAceRow = AceRowOf<const std::vector<Value>>;

// A row the catalog writer made (its values in ordinal order) laid out in
// the columns of `def`, which may order, lack or add columns: each column
// of `def` takes the value of the schema column of its name, else Null.
std::vector<Value> InColumnsOf(SystemTable table, const std::vector<Value>& schemaRow, const TableDef& def);

}  // namespace jet::catalog
