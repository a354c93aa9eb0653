#pragma once
// OLE DB connection strings: "key=value;key=value;...".
//
// Keys are compared without regard to ASCII letter case, and "==" in a key
// stands for one literal "=". A value either runs to the next ";" or is
// enclosed in double or single quotes, inside which the enclosing quote is
// written twice and ";" and "=" are ordinary characters. Blanks (characters
// of code 32 or less) around keys and values are not part of them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::oledb {

struct Property {
    std::u16string key;
    std::u16string value;
    friend bool operator==(const Property&, const Property&) = default;
};

// The text to put after "key=" so that a parser reads back exactly `value`.
// A value that holds ";", "=", a quote, or blanks at either end, and the empty
// value, comes back enclosed in double quotes with each inner double quote
// doubled; any other value comes back unchanged.
std::u16string QuoteValue(std::u16string_view value);

// The properties in their order of appearance. Raises platform::Exception
// for a string that breaks the rules (a part with no "=", an empty key, a
// quote left open, text after a closing quote).
std::vector<Property> Parse(std::u16string_view connection);

// The value of the last property named `key` (the last one wins, as for a
// provider reading the string), or nullopt.
std::optional<std::u16string> Find(const std::vector<Property>& properties, std::u16string_view key);

}  // namespace platform::oledb
