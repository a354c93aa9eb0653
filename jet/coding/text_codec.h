#pragma once
// Decoding stored text to UTF-16; the encodings are in text_writer.h.
#include <cstdint>
#include <span>
#include <string>

#include "jet/format/jet_version.h"

namespace jet {

// Plain UTF-16LE (names, properties, uncompressed values); an odd trailing
// byte holds no whole character and is left out. EncodeUtf16Le
// (text_writer.h) is its inverse.
std::u16string DecodeUtf16Le(std::span<const uint8_t> stored);

// Jet 4 text: UTF-16LE, or the compressed form (starts FF FE, then runs of
// one-byte characters and UTF-16LE pairs, each 00 byte switching between them).
std::u16string DecodeJet4Text(std::span<const uint8_t> stored);

// Single-byte / DBCS text in a Windows code page (e.g. 936, 1252), decoded
// with the system's iconv. Throws Error(Unsupported) for a code page iconv
// does not know; a byte sequence invalid in the code page becomes U+FFFD.
std::u16string DecodeCodePageText(std::span<const uint8_t> stored, uint16_t codePage);

// Text of a column or name in this database's format: Jet 4 forms, or the
// code page (codePage 0 = the database's).
std::u16string DecodeText(std::span<const uint8_t> stored, const Format& format, uint16_t codePage = 0);

// UTF-16 to UTF-8, for messages and tools.
std::string ToUtf8(const std::u16string& text);

}  // namespace jet
