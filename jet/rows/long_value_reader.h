#pragma once
// Reading memo and OLE values from their in-row descriptor.
#include <cstdint>
#include <span>
#include <string>

#include "jet/core/value.h"
#include "jet/format/jet_version.h"
#include "jet/io/page_source.h"

namespace jet {

// Kind of storage named by the descriptor's flags.
enum class LongValueForm : uint8_t { Inline, SinglePage, Chain };

// `field` is the column's whole var-area span: the 12-byte descriptor, plus
// the data for the inline form. Returns the value's bytes. Chains are followed
// with cycle detection and never past the descriptor's length. Throws
// Error(Damaged) naming `objectName` and the page involved.
Bytes ReadLongValue(PageSource& pages, const Format& format, std::span<const uint8_t> field,
                    const std::string& objectName);

// The form and length the descriptor announces (field must be >= 12 bytes).
LongValueForm LongValueFormOf(std::span<const uint8_t> field);
uint32_t LongValueLength(std::span<const uint8_t> field);

}  // namespace jet
