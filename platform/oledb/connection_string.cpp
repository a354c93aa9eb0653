/*
 * Splits a connection string into keys and values in one left-to-right pass, and writes single
 * values in a form that this pass reads back unchanged. Parse hands the text to a Parser, whose
 * Run loop alternates ReadKey and ReadValue; they share the cursor pos_, and each leaves it just
 * past the separator it consumed. The first broken rule ends the parse through Malformed, so no
 * partial list comes back. Keys keep their written case in the list, and letter case is ignored
 * only when Find compares them.
 */
#include "platform/oledb/connection_string.h"

#include "platform/exception.h"

namespace platform::oledb {
namespace {

bool IsBlank(char16_t c) { return c <= u' '; }

std::u16string_view Trim(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

bool SameKey(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// The position counts UTF-16 code units from the start of the whole string and is shown one-based:
// offset 0 prints as 1.
[[noreturn]] void Malformed(std::u16string_view what, size_t position) {
    std::u16string message = u"连接字符串格式错误：";
    message += what;
    message += u"（位置 ";
    for (char c : std::to_string(position + 1)) message += static_cast<char16_t>(c);
    message += u"）";
    throw Exception(std::move(message));
}

class Parser {
public:
    explicit Parser(std::u16string_view text) : text_(text) {}

    std::vector<Property> Run() {
        std::vector<Property> properties;
        while (true) {
            SkipBlanks();
            if (AtEnd()) break;
            if (Peek() == u';') {  // an empty part, as in "a=1;;b=2"
                ++pos_;
                continue;
            }
            Property property;
            property.key = ReadKey();
            property.value = ReadValue();
            properties.push_back(std::move(property));
        }
        return properties;
    }

private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    char16_t Peek() const { return text_[pos_]; }
    void SkipBlanks() {
        while (!AtEnd() && IsBlank(Peek())) ++pos_;
    }

    // Reads up to the "=" that ends the key; "==" is a literal "=".
    std::u16string ReadKey() {
        const size_t start = pos_;
        std::u16string key;
        while (true) {
            // The "=" must come before the next ";": "a;b=1" fails here with the position of "a",
            // where the part began.
            if (AtEnd() || Peek() == u';') Malformed(u"缺少“=”", start);
            if (Peek() == u'=') {
                // Pairs are taken from the left, so "a===b" gives the key "a=" and the value "b".
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'=') {
                    key += u'=';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            key += Peek();
            ++pos_;
        }
        const std::u16string_view trimmed = Trim(key);
        if (trimmed.empty()) Malformed(u"键名为空", start);
        return std::u16string(trimmed);
    }

    std::u16string ReadValue() {
        SkipBlanks();
        if (AtEnd()) return {};
        // Only a quote in first place encloses the value; in a=b"c it is an ordinary character.
        if (Peek() == u'"' || Peek() == u'\'') return ReadQuotedValue();
        const size_t start = pos_;
        while (!AtEnd() && Peek() != u';') ++pos_;
        std::u16string value(Trim(text_.substr(start, pos_ - start)));
        if (!AtEnd()) ++pos_;  // the ";"
        return value;
    }

    // Blanks inside the quotes are kept, since this path never trims; "x""y" in double quotes
    // yields x"y.
    std::u16string ReadQuotedValue() {
        const size_t start = pos_;
        const char16_t quote = Peek();
        ++pos_;
        std::u16string value;
        while (true) {
            if (AtEnd()) Malformed(u"引号未闭合", start);
            const char16_t c = Peek();
            ++pos_;
            if (c != quote) {
                value += c;
                continue;
            }
            if (!AtEnd() && Peek() == quote) {  // a doubled quote stands for one
                value += quote;
                ++pos_;
                continue;
            }
            break;
        }
        SkipBlanks();
        if (!AtEnd()) {
            if (Peek() != u';') Malformed(u"引号后有多余的字符", pos_);
            ++pos_;
        }
        return value;
    }

    // A view, not a copy: the characters must outlive the parser, though the returned properties
    // own their strings.
    std::u16string_view text_;
    size_t pos_ = 0;
};

bool NeedsQuotes(std::u16string_view value) {
    // Unquoted, a blank at either end would be trimmed away on reading, and a leading "=" would
    // merge with the key's own into a literal "==".
    if (value.empty() || IsBlank(value.front()) || IsBlank(value.back())) return true;
    return value.find_first_of(u";=\"'") != std::u16string_view::npos;
}

}  // namespace

std::u16string QuoteValue(std::u16string_view value) {
    if (!NeedsQuotes(value)) return std::u16string(value);
    std::u16string quoted;
    quoted.reserve(value.size() + 2);
    quoted += u'"';
    for (char16_t c : value) {
        if (c == u'"') quoted += u'"';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

std::vector<Property> Parse(std::u16string_view connection) { return Parser(connection).Run(); }

std::optional<std::u16string> Find(const std::vector<Property>& properties, std::u16string_view key) {
    // Searching from the end makes the last duplicate win: for "a=1;A=2", the key "a" finds "2".
    for (auto it = properties.rbegin(); it != properties.rend(); ++it) {
        if (SameKey(it->key, key)) return it->value;
    }
    return std::nullopt;
}

}  // namespace platform::oledb
