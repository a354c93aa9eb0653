#pragma once
// A small streaming JSON writer whose output matches what JavaScript's
// JSON.stringify produces for the same data: no spaces, keys in call order,
// the same string escapes (including lone UTF-16 surrogates, written as
// \udxxx) and the same number formatting. That sameness is what lets a dump
// be compared byte for byte with one made by a JavaScript reader.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace jetdump {

// Formats a finite double the way JavaScript's Number.prototype.toString does
// (shortest round-trip digits; exponent form below 1e-6 and from 1e21).
// Non-finite values give "NaN", "Infinity" or "-Infinity".
std::string FormatJsNumber(double value);

// Appends `text` (UTF-16, possibly ill-formed) as a quoted JSON string.
void AppendJsonString(std::string& out, std::u16string_view text);
// Same for UTF-8 input; invalid byte sequences become U+FFFD.
void AppendJsonString(std::string& out, std::string_view utf8);

class JsonWriter {
public:
    // Output goes to `sink` in blocks; nullptr keeps everything in memory
    // (see Text()).
    explicit JsonWriter(std::FILE* sink = nullptr);
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;
    ~JsonWriter();

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // Inside an object, each value is preceded by its key.
    JsonWriter& Key(std::string_view name);

    JsonWriter& Null();
    JsonWriter& Bool(bool value);
    JsonWriter& Number(double value);  // non-finite values are written as strings, as the JS dump does
    JsonWriter& Integer(int64_t value);
    JsonWriter& String(std::u16string_view text);
    JsonWriter& String(std::string_view utf8);
    JsonWriter& String(const char* utf8) { return String(std::string_view(utf8)); }

    // Writes what is buffered to the sink. Returns false when the sink failed.
    bool Flush();
    // Everything written so far (memory mode only).
    const std::string& Text() const { return buffer_; }
    // True when every container opened has been closed.
    bool Complete() const { return open_.empty() && wroteRoot_; }

private:
    void BeforeValue();
    void MaybeFlush();

    std::FILE* sink_;
    std::string buffer_;
    // One entry per open container: true = object. `first_` parallels it.
    std::vector<bool> open_;
    std::vector<bool> first_;
    bool afterKey_ = false;
    bool wroteRoot_ = false;
    bool sinkFailed_ = false;
};

}  // namespace jetdump
