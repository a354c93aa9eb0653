#pragma once
// Layout of page 0, the database header.
#include <array>
#include <cstddef>
#include <cstdint>

namespace jet::header_page {

inline constexpr size_t kPageType = 0x00;          // 0x00
inline constexpr size_t kEngineName = 0x04;        // "Standard Jet DB\0" (or "Standard ACE DB")
inline constexpr size_t kEngineNameLength = 16;
inline constexpr size_t kVersion = 0x14;           // 0 Jet 3, 1 Jet 4, 2+ ACE

// Bytes [kMaskStart, kMaskStart + MaskLength) are XORed with the RC4 keystream of kMaskKey.
inline constexpr size_t kMaskStart = 0x18;
inline constexpr size_t kMaskLengthJet3 = 126;
inline constexpr size_t kMaskLengthJet4 = 128;
inline constexpr std::array<uint8_t, 4> kMaskKey{0xC7, 0xDA, 0x39, 0x6B};

inline constexpr size_t kFreeMapPointer = 0x18;      // row pointer of the global free-page map
inline constexpr size_t kReleasedMapPointer = 0x1C;  // row pointer of the released-page map
inline constexpr size_t kSystemTablePages = 0x20;    // 4 x u32: MSysObjects first, then the other system tables
inline constexpr size_t kJet3SortOrder = 0x3A;       // u16 LCID (Jet 3)
inline constexpr size_t kCodePage = 0x3C;            // u16
inline constexpr size_t kDatabaseKey = 0x3E;         // u32; nonzero = pages encoded
inline constexpr size_t kPassword = 0x42;
inline constexpr size_t kPasswordLengthJet3 = 20;    // code-page bytes
inline constexpr size_t kPasswordLengthJet4 = 40;    // UTF-16 XOR LE32(int(creation date)) repeated
inline constexpr size_t kEngineBuild = 0x6A;         // u32, Jet 4
inline constexpr size_t kJet4SortOrder = 0x6E;       // u16 LANGID, u8 sort id, u8 sort version
inline constexpr size_t kCreationDate = 0x72;        // f64, Jet 4
inline constexpr size_t kJet4Constant654 = 0x98;     // u32 0x654, Jet 4
inline constexpr size_t kJet4VersionText = 0x9C;     // "4.0\0", Jet 4

// Values a Jet 4 header holds.
inline constexpr char kJetEngineName[] = "Standard Jet DB";
inline constexpr uint8_t kJet4VersionByte = 0x01;    // at kVersion
inline constexpr uint32_t kJet4Constant654Value = 0x654;
inline constexpr char kJet4VersionTextValue[] = "4.0";
// Commit-byte table: 256 two-byte slots; an idle slot reads 00 01.
inline constexpr size_t kJet4CommitTable = 0xE00;
inline constexpr size_t kCommitSlots = 256;
inline constexpr std::array<uint8_t, 2> kIdleCommitSlot{0x00, 0x01};
// Slot 0 of a file Jet has just created (or compacted): 01 01, as in
// jackcess/empty.mdb and emptyJet4.mdb (and 71 of the 129 Jet 4 corpus files).
inline constexpr std::array<uint8_t, 2> kFreshFirstCommitSlot{0x01, 0x01};

}  // namespace jet::header_page
