#pragma once
// Whether the three independent readers (mdb-reader, mdbtools, Jackcess)
// read a database whole: the shared mdbdiff compares the file with itself,
// each reader required (one that is missing is a failure, not a skip).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/jet_write/external_tools.h"

namespace malformed {

inline void ExpectReadersAccept(const std::vector<uint8_t>& copy) {
    jet::test::TempDir dir("readers");
    const std::string path = (dir.Path() / "copy.mdb").string();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(copy.data()), static_cast<std::streamsize>(copy.size()));
    }
    const jet::test::CommandResult r = jet::test::RunCommand(
        "MDB_READER_DIR=" + jet::test::Quote(jet::test::MdbReaderDir()) + " " +
        jet::test::Quote(jet::test::SharedDir() + "/tools/mdbdiff") + " --oracles mdb-reader,mdbtools,jackcess " +
        jet::test::Quote(path) + " " + jet::test::Quote(path));
    EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace malformed
