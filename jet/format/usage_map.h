#pragma once
// Layout of usage-map records (rows on map host pages) and bitmap pages.
#include <cstddef>
#include <cstdint>

namespace jet::usage_map {

inline constexpr uint8_t kInline = 0x00;     // [0x00][start page:4][bitmap...]
inline constexpr uint8_t kReference = 0x01;  // [0x01][bitmap page:4] x k

inline constexpr size_t kInlineStartPage = 1;
inline constexpr size_t kInlineBitmap = 5;
inline constexpr size_t kReferenceFirstPointer = 1;

// Inline bitmap length Access writes by default (it may grow): 3980 of the
// 3988 Jet 4 table maps of the corpus are inline with this length, 6 longer.
inline constexpr size_t kDefaultBitmapJet3 = 128;
inline constexpr size_t kDefaultBitmapJet4 = 64;

// A reference map's bitmap page: header 05 01 00 00, bitmap from offset 4.
inline constexpr uint8_t kBitmapPageType = 0x05;
inline constexpr size_t kBitmapPageData = 4;
// A reference record holds this many bitmap-page pointers (Jet 4).
inline constexpr size_t kReferencePointersJet4 = 17;

}  // namespace jet::usage_map
