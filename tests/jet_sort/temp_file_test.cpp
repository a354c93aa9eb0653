// The unnamed scratch file: nothing visible in its folder at any time, exact
// reads of what was appended, and refusals that name the folder.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "jet/core/error.h"
#include "jet/io/temp_file.h"
#include "scratch_folder.h"

namespace jet::test {
namespace {

// The byte at i is seed + i * 31 + (i >> 9), cut to 8 bits. The product alone repeats every 256
// bytes; the shift moves the pattern by one every 512, so a read from the wrong block shows up.
// With seed 1, bytes 0, 1 and 512 are 1, 32 and 2.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 9));
    return bytes;
}

// The size of out is the length of the request, so it has to be set before ReadAt fills it.
std::vector<uint8_t> Read(const TempFile& file, uint64_t offset, size_t size) {
    std::vector<uint8_t> out(size);
    file.ReadAt(offset, out);
    return out;
}

TEST(TempFile, LeavesNoNameInItsFolderWhileOpenOrAfter) {
    ScratchFolder folder;
    {
        TempFile file = TempFile::Create(folder.Path());
        file.Append(Pattern(100000, 1));
        EXPECT_TRUE(folder.Names().empty());
        // A second file in the same folder, while the first is still open and holds data, must not
        // collide with it.
        TempFile second = TempFile::Create(folder.Path());
        second.Append(Pattern(10, 2));
        EXPECT_TRUE(folder.Names().empty());
    }
    EXPECT_TRUE(folder.Names().empty());
}

TEST(TempFile, ReadsBackWhatWasAppendedAcrossChunks) {
    ScratchFolder folder;
    TempFile file = TempFile::Create(folder.Path());
    EXPECT_EQ(file.Size(), 0u);
    std::vector<uint8_t> all;
    // The chunks start at offsets 0, 0, 1, 4096 and 3149824, for 3149841 bytes in all. The empty
    // one must leave the size unchanged.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{3 << 20}, size_t{17}}) {
        const std::vector<uint8_t> chunk = Pattern(size, static_cast<uint8_t>(size));
        file.Append(chunk);
        all.insert(all.end(), chunk.begin(), chunk.end());
        EXPECT_EQ(file.Size(), all.size());
    }
    EXPECT_EQ(Read(file, 0, all.size()), all);
    // Reads that start and end inside different chunks.
    for (const uint64_t at : {uint64_t{1}, uint64_t{4000}, uint64_t{(3 << 20) + 4000}}) {
        // The last start, 3149728, has only 113 bytes after it: 96 of the 3 MiB chunk and the 17
        // of the final one.
        const size_t size = std::min<size_t>(9000, all.size() - at);
        EXPECT_EQ(Read(file, at, size), std::vector<uint8_t>(all.begin() + static_cast<long>(at),
                                                             all.begin() + static_cast<long>(at + size)))
            << "at " << at;
    }
    // An empty read exactly at the end is allowed; one byte further it is an error, as the next
    // test checks.
    EXPECT_TRUE(Read(file, all.size(), 0).empty());

    // A moved file keeps its contents and its place.
    TempFile moved = std::move(file);
    EXPECT_EQ(moved.Size(), all.size());
    moved.Append(Pattern(5, 9));
    EXPECT_EQ(Read(moved, all.size(), 5), Pattern(5, 9));
    TempFile assigned = TempFile::Create(folder.Path());
    assigned = std::move(moved);
    EXPECT_EQ(Read(assigned, 0, 4), std::vector<uint8_t>(all.begin(), all.begin() + 4));
}

TEST(TempFile, ReadingPastTheEndIsAnIoError) {
    ScratchFolder folder;
    TempFile file = TempFile::Create(folder.Path());
    file.Append(Pattern(100, 3));
    struct Case {
        uint64_t offset;
        size_t size;
    };
    // The file holds 100 bytes. The cases start at the end, cross it, ask for one byte too many,
    // and read nothing from beyond it. In the last, offset plus size wraps round to 1, so a bounds
    // check on the plain sum would let it through.
    for (const Case c : {Case{100, 1}, Case{99, 2}, Case{0, 101}, Case{101, 0}, Case{~uint64_t{0}, 2}}) {
        std::vector<uint8_t> out(c.size);
        try {
            file.ReadAt(c.offset, out);
            ADD_FAILURE() << "no error reading " << c.size << " bytes at " << c.offset;
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Io) << e.what();
        }
    }
}

TEST(TempFile, RefusesAFolderItCannotUseNamingIt) {
    ScratchFolder folder;
    const std::string plainFile = folder.Path().string() + "/not-a-folder";
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // loop uses it as a folder.
    std::ofstream(plainFile) << "x";
    for (const std::string& bad : {folder.Path().string() + "/missing", folder.Path().string() + "/missing/deeper", plainFile}) {
        try {
            TempFile::Create(bad);
            ADD_FAILURE() << "created a file in " << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Io) << e.what();
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
    // The refusals leave nothing behind, not even the missing folders; only the plain file made
    // above remains.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"not-a-folder"});
}

}  // namespace
}  // namespace jet::test
