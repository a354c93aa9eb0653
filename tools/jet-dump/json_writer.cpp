/*
 * Builds JSON text in one string buffer and hands it in blocks to an optional FILE sink. Each
 * value passes through BeforeValue, which checks that a value may stand here and writes the comma
 * between array elements; Key does the same for object members. The stacks open_ and first_ grow
 * and shrink together, and afterKey_ ties a Key call to the value that must follow it. Misuse
 * throws std::logic_error before the call appends anything, whereas a failed write is only
 * remembered and shows in the result of Flush.
 */
#include "tools/jet-dump/json_writer.h"

#include "jet/core/utf8.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace jetdump {
namespace {

// Tested only after strings and closing brackets, so a run of numbers or one long string can take
// the buffer past these 64 KiB.
constexpr size_t kFlushThreshold = 1 << 16;
constexpr char kHexDigits[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, uint32_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHexDigits[(unit >> shift) & 0xF]);
}

// One code point (or lone surrogate) with JSON.stringify's escaping.
void AppendEscaped(std::string& out, uint32_t cp) {
    switch (cp) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    // A lone surrogate has no valid UTF-8 form, so it must be escaped. Only the UTF-16 overload
    // can bring one here, as NextUtf8 replaces surrogates with U+FFFD.
    if (cp < 0x20 || (cp >= 0xD800 && cp <= 0xDFFF)) {
        AppendUnicodeEscape(out, cp);
    } else {
        jet::AppendUtf8(out, cp);
    }
}

// Decodes one UTF-8 sequence at text[i]; returns the code point or U+FFFD
// for a malformed, overlong or surrogate sequence, advancing i past it.
uint32_t NextUtf8(std::string_view text, size_t& i) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t extra = 0;
    uint32_t cp = 0;
    // The smallest code point that needs this many bytes. C0 80 decodes to 0, which is below 0x80
    // and so is refused as overlong.
    uint32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    size_t j = i + 1;
    for (size_t k = 0; k < extra; ++k, ++j) {
        if (j >= text.size() || (static_cast<uint8_t>(text[j]) & 0xC0) != 0x80) {
            // Stops at the offending byte without consuming it, so it is decoded afresh: E2 41
            // gives U+FFFD and then "A".
            i = j;
            return 0xFFFD;
        }
        cp = (cp << 6) | (static_cast<uint8_t>(text[j]) & 0x3F);
    }
    i = j;
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

}  // namespace

std::string FormatJsNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return "0";  // also -0, as in JavaScript
    std::string out;
    if (value < 0) {
        out.push_back('-');
        value = -value;
    }
    // Shortest round-trip digits in scientific form: d[.ddd]e[+-]x.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    const size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.') digits.push_back(c);
    const int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // value = 0.digits * 10^n
    // Whole numbers, padded with zeros: 1500 has digits "15" and exponent 3, so k = 2, n = 4 and
    // two zeros follow. 1e21 has n = 22 and goes to the exponent form.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12.5 has digits "125" and n = 2.
        out += digits.substr(0, static_cast<size_t>(n));
        out.push_back('.');
        out += digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 0.00015 has digits "15" and n = -3, so three zeros follow the point. 1e-6 (n = -5) is
        // the last power of ten written this way; 1e-7 goes to the exponent form.
        out += "0.";
        out.append(static_cast<size_t>(-n), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out.push_back(n - 1 >= 0 ? '+' : '-');
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

void AppendJsonString(std::string& out, std::u16string_view text) {
    out.push_back('"');
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t unit = text[i];
        // A high surrogate is joined only with a low one right after it: D83D DE00 gives U+1F600.
        // Otherwise the unit is escaped on its own.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            const uint32_t low = text[++i];
            jet::AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
            AppendEscaped(out, unit);
        }
    }
    out.push_back('"');
}

void AppendJsonString(std::string& out, std::string_view utf8) {
    out.push_back('"');
    // The loop has no step of its own; NextUtf8 moves i on by at least one byte, even for
    // malformed input.
    for (size_t i = 0; i < utf8.size();) AppendEscaped(out, NextUtf8(utf8, i));
    out.push_back('"');
}

JsonWriter::JsonWriter(std::FILE* sink) : sink_(sink) {}

// Still uses the sink, so the FILE must be open until the writer is gone. The result is dropped
// here; a caller who needs it must call Flush first.
JsonWriter::~JsonWriter() { Flush(); }

void JsonWriter::BeforeValue() {
    if (open_.empty()) {
        if (wroteRoot_) throw std::logic_error("JSON: a second top-level value");
        wroteRoot_ = true;
        return;
    }
    // Key has already written the comma, so a value in an object only uses up the pending key.
    if (open_.back()) {
        if (!afterKey_) throw std::logic_error("JSON: object member without a key");
        afterKey_ = false;
        return;
    }
    if (!first_.back()) buffer_.push_back(',');
    first_.back() = false;
}

void JsonWriter::MaybeFlush() {
    if (sink_ != nullptr && buffer_.size() >= kFlushThreshold) Flush();
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    // A pending key also refuses a second one, so two Key calls in a row throw.
    if (open_.empty() || !open_.back() || afterKey_) throw std::logic_error("JSON: key outside an object");
    if (!first_.back()) buffer_.push_back(',');
    first_.back() = false;
    AppendJsonString(buffer_, name);
    buffer_.push_back(':');
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::BeginObject() {
    BeforeValue();
    buffer_.push_back('{');
    open_.push_back(true);
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    if (open_.empty() || !open_.back() || afterKey_) throw std::logic_error("JSON: unbalanced object");
    buffer_.push_back('}');
    open_.pop_back();
    first_.pop_back();
    MaybeFlush();
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    BeforeValue();
    buffer_.push_back('[');
    open_.push_back(false);
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    if (open_.empty() || open_.back()) throw std::logic_error("JSON: unbalanced array");
    buffer_.push_back(']');
    open_.pop_back();
    first_.pop_back();
    MaybeFlush();
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    buffer_ += "null";
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    buffer_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Number(double value) {
    // String makes its own BeforeValue call. Calling it here as well would use up the key twice
    // and throw inside an object.
    if (!std::isfinite(value)) return String(FormatJsNumber(value));
    BeforeValue();
    buffer_ += FormatJsNumber(value);
    return *this;
}

JsonWriter& JsonWriter::Integer(int64_t value) {
    BeforeValue();
    // Writes the exact digits, even beyond 2^53 where a double would round.
    buffer_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::String(std::u16string_view text) {
    BeforeValue();
    AppendJsonString(buffer_, text);
    MaybeFlush();
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view utf8) {
    BeforeValue();
    AppendJsonString(buffer_, utf8);
    MaybeFlush();
    return *this;
}

// In memory mode this leaves the buffer alone, since Text() returns it. With a sink, the buffer is
// emptied even after a failure, so memory does not pile up, and sinkFailed_ stays set so that
// later calls skip fwrite and return false.
bool JsonWriter::Flush() {
    if (sink_ == nullptr) return true;
    if (!buffer_.empty()) {
        if (!sinkFailed_ && std::fwrite(buffer_.data(), 1, buffer_.size(), sink_) != buffer_.size())
            sinkFailed_ = true;
        buffer_.clear();
    }
    if (std::fflush(sink_) != 0) sinkFailed_ = true;
    return !sinkFailed_;
}

}  // namespace jetdump
