/*
 * Turns a JSON text into a tree of values that tests query by type and key. Parsing is a single
 * pass by recursive descent: one shared position moves forward through the text, the first
 * character of a value decides its kind, and arrays and objects parse their members through the
 * same function. Text that does not parse, and a request for a type or key a node does not have,
 * end in an exception, so a test can chain lookups without checking each step.
 */
#pragma once
// A small JSON reader for the output of the independent readers' dump tool.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "jet/core/utf8.h"

namespace jet::test {

struct Json {
    using Array = std::vector<Json>;
    using Object = std::map<std::string, Json>;
    // Arrays and objects sit behind shared_ptr because Json is still incomplete here; copying a
    // Json therefore shares its children. A default Json holds the first alternative, null.
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<Array>, std::shared_ptr<Object>> v;

    bool IsNull() const { return std::holds_alternative<std::nullptr_t>(v); }
    const std::string& Str() const { return std::get<std::string>(v); }
    double Num() const { return std::get<double>(v); }
    bool Bool() const { return std::get<bool>(v); }
    const Array& Arr() const { return *std::get<std::shared_ptr<Array>>(v); }
    const Object& Obj() const { return *std::get<std::shared_ptr<Object>>(v); }
    // A missing key throws std::out_of_range and a node that is no object throws
    // std::bad_variant_access, so optional keys are tested with Obj().count first.
    const Json& operator[](const std::string& key) const { return Obj().at(key); }
};

class JsonParser {
public:
    // Only a reference is kept: the text must outlive the parser, though not the returned tree,
    // which owns its strings.
    explicit JsonParser(const std::string& text) : s_(text) {}
    Json Parse() {
        Json j = Value();
        Skip();
        if (i_ != s_.size()) throw std::runtime_error("trailing JSON text");
        return j;
    }

private:
    void Skip() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    char Peek() {
        Skip();
        if (i_ >= s_.size()) throw std::runtime_error("JSON ends early");
        return s_[i_];
    }
    void Expect(const char* word) {
        for (const char* p = word; *p; ++p, ++i_)
            if (i_ >= s_.size() || s_[i_] != *p) throw std::runtime_error("bad JSON literal");
    }
    uint32_t Hex4() {
        const uint32_t cp = static_cast<uint32_t>(std::stoul(s_.substr(i_, 4), nullptr, 16));
        i_ += 4;
        return cp;
    }
    std::string String() {
        ++i_;  // opening quote
        std::string out;
        while (true) {
            if (i_ >= s_.size()) throw std::runtime_error("unterminated JSON string");
            const char c = s_[i_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = s_[i_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    uint32_t cp = Hex4();
                    if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(i_, 2, "\\u") == 0) {
                        i_ += 2;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4() - 0xDC00);
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                default: out += e;
            }
        }
    }
    Json Value() {
        const char c = Peek();
        Json j;
        if (c == '{') {
            ++i_;
            auto obj = std::make_shared<Json::Object>();
            if (Peek() == '}') ++i_;
            else
                while (true) {
                    // String() starts at the opening quote, so whitespace before the key has to be
                    // skipped first.
                    Peek();
                    std::string key = String();
                    if (Peek() != ':') throw std::runtime_error("JSON ':' expected");
                    ++i_;
                    (*obj)[key] = Value();
                    const char d = Peek();
                    ++i_;
                    if (d == '}') break;
                    if (d != ',') throw std::runtime_error("JSON ',' expected");
                }
            j.v = obj;
        } else if (c == '[') {
            ++i_;
            auto arr = std::make_shared<Json::Array>();
            // The empty array is settled before the loop, which expects a value at the start of
            // each round; "[1,]" therefore throws.
            if (Peek() == ']') ++i_;
            else
                while (true) {
                    arr->push_back(Value());
                    const char d = Peek();
                    ++i_;
                    if (d == ']') break;
                    if (d != ',') throw std::runtime_error("JSON ',' expected");
                }
            j.v = arr;
        } else if (c == '"') {
            j.v = String();
        } else if (c == 't') {
            Expect("true");
            j.v = true;
        } else if (c == 'f') {
            Expect("false");
            j.v = false;
        } else if (c == 'n') {
            Expect("null");
            j.v = nullptr;
        } else {
            size_t used = 0;
            // The 40-character slice keeps each number from copying the rest of the text; stod
            // reports how much of it belonged to the number.
            j.v = std::stod(s_.substr(i_, 40), &used);
            i_ += used;
        }
        return j;
    }

    const std::string& s_;
    size_t i_ = 0;
};

}  // namespace jet::test
