#pragma once
// Little- and big-endian field access on byte spans, each read beside its
// write (Le32 / PutLe32 / AppendLe32 ...). Callers check bounds first; these
// helpers only assemble the bytes.
#include <cstddef>
#include <cstdint>
#include <span>

namespace jet {

inline uint16_t Le16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
inline uint32_t Le32(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}
inline uint64_t Le64(std::span<const uint8_t> b, size_t at) {
    return uint64_t{Le32(b, at)} | (uint64_t{Le32(b, at + 4)} << 32);
}
inline uint32_t Be24(std::span<const uint8_t> b, size_t at) {
    return (uint32_t{b[at]} << 16) | (uint32_t{b[at + 1]} << 8) | uint32_t{b[at + 2]};
}
inline uint32_t Be32(std::span<const uint8_t> b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | uint32_t{b[at + 3]};
}

// Writes the low `width` bytes of v, least significant first.
inline void PutLe(std::span<uint8_t> b, size_t at, uint64_t v, size_t width) {
    for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutLe16(std::span<uint8_t> b, size_t at, uint16_t v) { PutLe(b, at, v, 2); }
inline void PutLe32(std::span<uint8_t> b, size_t at, uint32_t v) { PutLe(b, at, v, 4); }
inline void PutLe64(std::span<uint8_t> b, size_t at, uint64_t v) { PutLe(b, at, v, 8); }

// Writes the low `width` bytes of v, most significant first.
inline void PutBe(std::span<uint8_t> b, size_t at, uint64_t v, size_t width) {
    for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
}
inline void PutBe24(std::span<uint8_t> b, size_t at, uint32_t v) { PutBe(b, at, v, 3); }
inline void PutBe32(std::span<uint8_t> b, size_t at, uint32_t v) { PutBe(b, at, v, 4); }

// The same little-endian forms appended to a growing buffer (any container
// of bytes with push_back, such as jet::Bytes).
template <typename Buffer>
void AppendLe(Buffer& out, uint64_t v, size_t width) {
    for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
template <typename Buffer>
void AppendLe16(Buffer& out, uint16_t v) { AppendLe(out, v, 2); }
template <typename Buffer>
void AppendLe32(Buffer& out, uint32_t v) { AppendLe(out, v, 4); }
template <typename Buffer>
void AppendLe64(Buffer& out, uint64_t v) { AppendLe(out, v, 8); }

// A row pointer as stored in definitions, maps and long-value descriptors:
// low byte = row number, upper three bytes = page number. (Index entries
// hold it in another byte order: index_page.h.)
struct RowPointer {
    uint32_t page = 0;
    uint8_t row = 0;

    static RowPointer FromStored(uint32_t v) { return {v >> 8, static_cast<uint8_t>(v & 0xFF)}; }
    uint32_t Stored() const { return (page << 8) | row; }
    // The stored form as a little-endian u32 at `at`.
    static RowPointer DecodeFrom(std::span<const uint8_t> b, size_t at) { return FromStored(Le32(b, at)); }
    void EncodeTo(std::span<uint8_t> b, size_t at) const { PutLe32(b, at, Stored()); }
    bool IsZero() const { return page == 0 && row == 0; }
    bool operator==(const RowPointer&) const = default;
    auto operator<=>(const RowPointer&) const = default;
};

}  // namespace jet
