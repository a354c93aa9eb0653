/*
 * Builds page 0 of a new Jet 4 database in a zeroed buffer. Fields in the masked region are
 * written plain and then masked in one pass; the constants and commit table after it stay
 * unmasked. The creation date is both stored and used for the password pattern, so the two agree
 * when the page is read back.
 */
#include "jet/database/header_page_writer.h"

#include <bit>
#include <cstring>

#include "jet/format/byte_order.h"
#include "jet/format/header_page.h"
#include "jet/database/header_mask.h"

namespace jet {

std::array<uint8_t, 8> CreationDateBytes(double oleDate) {
    std::array<uint8_t, 8> out{};
    PutLe64(out, 0, std::bit_cast<uint64_t>(oleDate));
    return out;
}

// pageSize must be at least 4096, since the commit table's 256 two-byte slots fill 0xE00 to 0xFFF.
Bytes EncodeHeaderPage(const DatabaseSettings& settings, size_t pageSize) {
    namespace h = header_page;
    Bytes page(pageSize, 0);
    page[0] = 0x00;
    page[1] = 0x01;
    // sizeof counts the NUL, so the name fills 0x04 to 0x13, just short of the version byte.
    std::memcpy(page.data() + h::kEngineName, h::kJetEngineName, sizeof h::kJetEngineName);
    page[h::kVersion] = h::kJet4VersionByte;

    // Stored as page << 8 | row, so these two pointers are 0x100 and 0x101.
    PutLe32(page, h::kFreeMapPointer, RowPointer{1, 0}.Stored());
    PutLe32(page, h::kReleasedMapPointer, RowPointer{1, 1}.Stored());
    for (uint32_t i = 0; i < 4; ++i) PutLe32(page, h::kSystemTablePages + 4 * i, 2 + i);
    PutLe16(page, h::kCodePage, settings.codePage);
    PutLe32(page, h::kDatabaseKey, 0);

    // No password: the field holds the date pattern itself (an empty
    // password XORed with the mask).
    const std::array<uint8_t, 4> mask =
        PasswordMask(JetVersion::Jet4, std::bit_cast<double>(Le64(settings.creationDate, 0)));
    for (size_t i = 0; i < h::kPasswordLengthJet4; ++i) page[h::kPassword + i] = mask[i % 4];

    PutLe32(page, h::kEngineBuild, settings.engineBuild);
    PutLe16(page, h::kJet4SortOrder, settings.sortLangId);
    page[h::kJet4SortOrder + 2] = settings.sortId;
    page[h::kJet4SortOrder + 3] = settings.sortVersion;
    std::copy(settings.creationDate.begin(), settings.creationDate.end(), page.begin() + h::kCreationDate);

    // The region ends just before 0x98, where the next constant starts.
    ToggleHeaderMask(page, JetVersion::Jet4);

    PutLe32(page, h::kJet4Constant654, h::kJet4Constant654Value);
    std::memcpy(page.data() + h::kJet4VersionText, h::kJet4VersionTextValue, sizeof h::kJet4VersionTextValue);
    for (size_t s = 0; s < h::kCommitSlots; ++s) {
        page[h::kJet4CommitTable + 2 * s] = h::kIdleCommitSlot[0];
        page[h::kJet4CommitTable + 2 * s + 1] = h::kIdleCommitSlot[1];
    }
    // Replaces the idle value the loop gave slot 0.
    page[h::kJet4CommitTable] = h::kFreshFirstCommitSlot[0];
    page[h::kJet4CommitTable + 1] = h::kFreshFirstCommitSlot[1];
    return page;
}

}  // namespace jet
