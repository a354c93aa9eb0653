#pragma once
// The tests' one reader of the corpus's expect.tsv: one row a corpus file,
// its tab-separated fields in order (file, expectation, why, format,
// sort/codepage, KB, rows, notes, sha256); comment and empty lines left
// out. A missing file gives no rows. Each suite picks its files from these.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::vector<std::string>> ReadCorpusExpectations(const std::string& corpusDir) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(corpusDir + "/expect.tsv");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        for (std::string field; std::getline(ss, field, '\t');) fields.push_back(field);
        rows.push_back(std::move(fields));
    }
    return rows;
}

}  // namespace test_support
