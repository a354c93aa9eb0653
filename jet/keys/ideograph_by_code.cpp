#include "jet/keys/ideograph_by_code.h"

#include <map>

#include "jet/core/error.h"
#include "jet/keys/prc_builtin_codes.h"

namespace jet::keys {

std::optional<char16_t> BuiltinPrcIdeograph(uint16_t code) {
    static const std::vector<char16_t> owners = [] {
        std::vector<char16_t> byCode(0x10000, 0);
        for (std::size_t i = 0; i < detail::kPrcBuiltinCodeCount; ++i)
            byCode[detail::kPrcBuiltinCodes[i].code] = static_cast<char16_t>(detail::kPrcBuiltinCodes[i].ch);
        return byCode;
    }();
    if (owners[code] == 0) return std::nullopt;
    return owners[code];
}

std::optional<std::vector<Value>> ValuesAsKeyed(std::span<const KeyColumn> columns, std::span<const Value> values,
                                                std::span<const uint8_t> stored_key,
                                                std::span<const IdeographLearner::Reading> readings) {
    std::map<char16_t, char16_t> keyedAs;
    for (const auto& r : readings) {
        if (BuiltinPrcCode(r.ch) == r.code) continue;
        const auto owner = BuiltinPrcIdeograph(r.code);
        if (!owner || *owner == r.ch) continue;
        // One character read with two other characters' codes: the change
        // is not one character for another.
        if (const auto [at, fresh] = keyedAs.emplace(r.ch, *owner); !fresh && at->second != *owner) return std::nullopt;
    }
    if (keyedAs.empty()) return std::nullopt;
    std::vector<Value> mended(values.begin(), values.end());
    for (Value& v : mended)
        if (auto* text = std::get_if<std::u16string>(&v))
            for (char16_t& c : *text)
                if (const auto to = keyedAs.find(c); to != keyedAs.end()) c = to->second;
    // The mended values against the key: a known ideograph must find its
    // built-in code there (else the learner throws), any other takes the
    // code the key has, unless that is still a known one's.
    IdeographCodes known(IdeographCodes::Start::BuiltIn);
    IdeographLearner check(known);
    try {
        if (!check.Learn(columns, mended, stored_key)) return std::nullopt;
    } catch (const Error& e) {
        if (e.Kind() != ErrorKind::Damaged) throw;
        return std::nullopt;
    }
    for (const auto& r : check.LastReadings())
        if (BuiltinPrcCode(r.ch) != r.code && BuiltinPrcIdeograph(r.code)) return std::nullopt;
    return mended;
}

}  // namespace jet::keys
