#pragma once
// Sorting the entries of one index with bounded memory. Entries are collected
// in one flat buffer; when it would outgrow the memory budget they are sorted
// and written as a run to an unnamed scratch file, and Finish() merges the
// runs (and what is still in memory) into one ordered stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "jet/format/byte_order.h"

namespace jet {

// One entry as handed back by IndexEntrySorter::Next. `key` stays valid until
// the next call to Next (or the sorter's destruction).
struct SortedEntry {
    std::span<const uint8_t> key;
    RowPointer row;
    bool flag = false;
};

// Orders (key, row pointer, flag) records as IndexEntryLess does: key bytes
// unsigned, a key that is a prefix of another first, then the row pointer;
// records equal in both come with flag false first. The order is the same
// whether or not anything was spilled to disk.
class IndexEntrySorter {
public:
    // `memoryBudget` bounds the bytes held for records (and, when merging, for
    // read buffers); a budget too small for even one record still works, by
    // spilling every record. Scratch files go to `spillFolder`, created only
    // once the budget is exceeded.
    IndexEntrySorter(size_t memoryBudget, std::string spillFolder);
    // A moved-from sorter may only be destroyed or assigned to.
    ~IndexEntrySorter();
    IndexEntrySorter(IndexEntrySorter&&) noexcept;
    IndexEntrySorter& operator=(IndexEntrySorter&&) noexcept;
    IndexEntrySorter(const IndexEntrySorter&) = delete;
    IndexEntrySorter& operator=(const IndexEntrySorter&) = delete;

    // Throws Error: DiskFull, Io (spilling), InvalidArgument (after Finish,
    // or a key longer than 4 GB).
    void Add(std::span<const uint8_t> key, RowPointer row, bool flag = false);

    // Ends adding and prepares the ordered stream. Throws Error: DiskFull, Io,
    // InvalidArgument (called twice).
    void Finish();

    // The next record in order; false once all have been handed back. Throws
    // Error: Io (reading back a run), InvalidArgument (before a successful
    // Finish).
    bool Next(SortedEntry& out);

    // Records added.
    uint64_t Count() const noexcept;
    // Sorted runs written to disk from memory (0: everything stayed in memory).
    size_t Runs() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace jet
