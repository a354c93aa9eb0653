#pragma once
// Walks every index entry of a real database together with the values of the
// row it points at, for checking recomputed keys against the stored ones.
#include <functional>
#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/keys/index_key.h"

namespace jet::keys::test {

struct CorpusFile {
    std::string path;      // absolute
    std::string name;      // relative to the corpus folder
    std::string sortOrder; // "2052/936" etc., from expect.tsv
};

// The Jet 4 files of the corpus that the tool must be able to read (not the
// ones it must refuse), from corpus/expect.tsv.
std::vector<CorpusFile> ReadableJet4Files(const std::string& corpusDir);

struct IndexEntry {
    const std::string& table;          // UTF-8
    uint32_t realIndex;
    const std::vector<KeyColumn>& columns;
    const std::vector<Value>& values;  // of the index's columns, in index order
    const std::vector<MemoStorage>& memo;  // how each of those values is stored
    const Bytes& storedKey;
    uint32_t rowPage;
    uint8_t row;
};

// Calls visit for every leaf entry of every index of every table (user and
// system) whose row can be found. Returns the number of entries whose row
// pointer matches no live row (reported, not visited).
std::size_t ForEachIndexEntry(const std::string& path, const std::function<void(const IndexEntry&)>& visit);

// True when some key column is text under the given sort order.
bool HasTextUnder(const std::vector<KeyColumn>& columns, SortOrder sort);

}  // namespace jet::keys::test
